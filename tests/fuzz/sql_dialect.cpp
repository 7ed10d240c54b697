// Any text either translates into SQLite statements or is refused with EADOError.
#include "platform/ado/Provider.h"
#include "platform/ado/SqlDialect.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    std::vector<ado::TSQLiteStatement> statements;
    try {
        statements = ado::TranslateToSQLite(sql);
    } catch (const ado::EADOError&) {
        return 0;
    }
    if (statements.empty()) Fail("a translation holds at least one statement");
    (void)ado::TranslatedText(statements);
    return 0;
}
