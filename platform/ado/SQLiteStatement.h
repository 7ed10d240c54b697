#pragma once
// The parts of the embedded provider share this: a statement prepared on a connection and finalized when
// it goes out of scope.
#include <sqlite3.h>

#include <string>

#include "platform/ado/Provider.h"

namespace ado::sqlite {

class TStatement {
public:
    // The first statement of the text; `tail` receives where the rest begins. Raises SQLite's message.
    TStatement(sqlite3* db, const std::string& sql, const char** tail = nullptr) {
        const char* t = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStmt, &t) != SQLITE_OK)
            throw EADOError(std::string(sqlite3_errmsg(db)) + " in statement: " + sql);
        if (tail) *tail = t;
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt = nullptr;
};

}  // namespace ado::sqlite
