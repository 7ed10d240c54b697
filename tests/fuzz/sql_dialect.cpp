// Any text either translates into SQLite statements, which translate again to themselves, or is refused
// with EADOError.
#include "platform/ado/Provider.h"
#include "platform/ado/SqlDialect.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <vector>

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
    // A translated statement is SQLite already: translating it again changes nothing.
    for (const ado::TSQLiteStatement& st : statements) {
        if (st.Text.empty()) continue;
        std::vector<ado::TSQLiteStatement> again;
        try {
            again = ado::TranslateToSQLite(st.Text);
        } catch (const ado::EADOError& e) {
            Fail("the translation " + st.Text + " of " + sql + " is refused: " + e.what());
        }
        if (again.size() != 1 || again[0].Text != st.Text || !again[0].IfTableExists.empty())
            Fail("the translation " + st.Text + " of " + sql + " translates again to " + ado::TranslatedText(again));
    }
    return 0;
}
