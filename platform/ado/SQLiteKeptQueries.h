#pragma once
// The embedded provider's kept statements: queries that differ only in the literals they compare with share
// one prepared statement (see TakeOutLiterals).
#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado::sqlite {

// A kept statement, and the description of its result as it was last prepared. SQLite prepares it again
// inside its first step after a schema change of a database it reads (by this connection or another one),
// so the description holds while its count of new preparations stays.
struct TKeptQuery {
    sqlite3_stmt* Stmt = nullptr;
    int Prepared = -1;
    std::vector<TColumnInfo> Columns;
    std::vector<std::string> Schemas;  // those its columns come from
};

class TKeptQueries {
public:
    TKeptQueries() = default;
    ~TKeptQueries() { Forget(); }
    TKeptQueries(const TKeptQueries&) = delete;
    TKeptQueries& operator=(const TKeptQueries&) = delete;

    // The kept statement of a query text with its literals taken out (`text`; `sql` as written), its
    // values bound; null when the query cannot use one: it does not parse so, may write, or its result
    // columns would not be named as those of the text as written (a literal among them).
    TKeptQuery* Reusable(sqlite3* db, const std::string& sql, const std::string& text,
                         const std::vector<TValue>& values);
    void Forget();

private:
    static constexpr size_t MaxQueries = 64;
    std::unordered_map<std::string, TKeptQuery> FQueries;  // query without literals -> kept statement
};

}  // namespace ado::sqlite
