#pragma once
// What the embedded provider tells of result columns and tables: the description of a statement's result
// and a table's key columns, with what a table's declaration says kept while its schema's cookie stays.
#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ado/Provider.h"
#include "platform/ado/SQLiteSchemaFreshness.h"

namespace ado::sqlite {

// The kind of a column from its declared type, the way SQLite's affinity rules read it, with the names SQL
// Server schemas use for dates and flags; the ODBC provider reads SQLite's declared types the same way.
TDataType TypeOfDeclared(const std::string& declared);
// The size in brackets of a declared type ("varchar(40)" gives 40); 0 without one.
int SizeOfDeclared(const std::string& declared);

class TColumnFacts {
public:
    // The result columns of a statement that has just run. Table, base column and declared type are the
    // statement's own as SQLite prepared it (again, after a schema change), never another statement's.
    // `schemas` receives the schemas the columns come from; each is looked at first.
    std::vector<TColumnInfo> Describe(sqlite3* db, sqlite3_stmt* stmt, std::vector<std::string>& schemas,
                                      TSchemaFreshness& freshness);
    // The key columns of the table a plain name reaches, or of schema.table, in key order. Kept: the caller
    // has the schemas looked at first.
    const std::vector<std::string>& KeyColumns(sqlite3* db, const std::string& table);
    // Every kept answer on the schemas.
    void Forget() {
        FKeys.clear();
        FTables.clear();
    }
    // The kinds of declared types too.
    void Clear() {
        Forget();
        FTypes.clear();
    }

private:
    // What a table's own declaration says of one of its columns.
    struct TFacts {
        bool Found = false;  // the table and column were found
        bool NotNull = false;
        bool Key = false;
        bool AutoIncrement = false;
    };
    struct TTableFacts {
        int SingleKey = -1;  // whether the key has one column; -1 until asked
        std::unordered_map<std::string, TFacts> Columns;
    };

    static TFacts& FactsOf(sqlite3* db, TTableFacts& table, const char* schema, const char* name, const char* column);
    static bool SingleKey(sqlite3* db, TTableFacts& table, const char* schema, const char* name);
    const std::pair<TDataType, int>& TypeOf(const std::string& declared);

    static constexpr size_t MaxTypes = 256;
    static constexpr size_t MaxTables = 256;
    std::unordered_map<std::string, std::vector<std::string>> FKeys;    // lower-case table -> key columns
    std::unordered_map<std::string, TTableFacts> FTables;               // schema, NUL, table -> its facts
    std::unordered_map<std::string, std::pair<TDataType, int>> FTypes;  // declared type -> kind, size
};

}  // namespace ado::sqlite
