/*
 * Describes SQLite result columns and finds a table's key columns, keeping what it learns so that
 * repeated statements do not ask SQLite again. Describe maps each declared type through TypeOf.
 * For columns that come from a table, it fills nullability, key and identity from FactsOf and
 * SingleKey, whose answers are kept in FTables per schema and table. KeyColumns keeps its answers
 * in FKeys. Forget drops both table caches but leaves FTypes, which depends only on the type text.
 */
#include "platform/ado/SQLiteColumnFacts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ado/SQLiteStatement.h"
#include "platform/ado/SqlNames.h"
#include "platform/rtl/SysUtils.h"

namespace ado::sqlite {

namespace {

bool ContainsWord(const std::string& lowerText, const char* word) { return lowerText.find(word) != std::string::npos; }

}  // namespace

TDataType TypeOfDeclared(const std::string& declared) {
    const std::string t = rtl::LowerCase(declared);
    if (t.empty()) return TDataType::Unknown;
    // Traced through the checks: "bit" gives Boolean, "bigint" gives Integer, "nvarchar(40)" gives
    // String, "varbinary(16)" gives Blob because none of the earlier words occur in it, and
    // "decimal(10,2)" gives Float.
    if (ContainsWord(t, "bit") || ContainsWord(t, "bool")) return TDataType::Boolean;
    if (ContainsWord(t, "date") || ContainsWord(t, "time")) return TDataType::DateTime;
    if (ContainsWord(t, "int")) return TDataType::Integer;
    if (ContainsWord(t, "char") || ContainsWord(t, "clob")) return TDataType::String;
    // A bracketed size makes a text column a bounded String: "text(100)" is String, while plain
    // "text" is Memo.
    if (ContainsWord(t, "text")) return t.find('(') != std::string::npos ? TDataType::String : TDataType::Memo;
    if (ContainsWord(t, "blob") || ContainsWord(t, "binary") || ContainsWord(t, "image")) return TDataType::Blob;
    if (ContainsWord(t, "real") || ContainsWord(t, "floa") || ContainsWord(t, "doub") || ContainsWord(t, "num") ||
        ContainsWord(t, "dec") || ContainsWord(t, "money"))
        return TDataType::Float;
    return TDataType::String;
}

int SizeOfDeclared(const std::string& declared) {
    size_t open = declared.find('(');
    if (open == std::string::npos) return 0;
    // atoi reads the leading digits after the bracket, so "decimal(10,2)" gives 10 and
    // "varchar(max)" gives 0.
    return std::atoi(declared.c_str() + open + 1);
}

const std::vector<std::string>& TColumnFacts::KeyColumns(sqlite3* db, const std::string& table) {
    // Answers are kept by the lower-cased text as given, so "Orders" and "orders" share one answer
    // while "main.orders" is kept apart; an empty list is kept too.
    const std::string key = rtl::LowerCase(table);
    auto it = FKeys.find(key);
    if (it != FKeys.end()) return it->second;
    std::vector<std::string> schemas;
    for (int i = 0; sqlite3_db_name(db, i); ++i) schemas.emplace_back(sqlite3_db_name(db, i));
    const auto [schema, name] = SplitSchema(table, schemas);
    // pk is a column's position in the key and 0 outside it, so ordering by pk yields the key
    // order; without a schema the second argument stays unbound.
    TStatement stmt(db, "select name from pragma_table_info(?, ?) where pk > 0 order by pk");
    sqlite3_bind_text(stmt.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (!schema.empty())
        sqlite3_bind_text(stmt.get(), 2, schema.c_str(), static_cast<int>(schema.size()), SQLITE_TRANSIENT);
    std::vector<std::string> keys;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    return FKeys.emplace(key, std::move(keys)).first->second;
}

TColumnFacts::TFacts& TColumnFacts::FactsOf(sqlite3* db, TTableFacts& table, const char* schema, const char* name,
                                            const char* column) {
    // Each column is asked of SQLite once per kept table; a column that was not found is kept with
    // Found false and is not asked again.
    auto it = table.Columns.find(column);
    if (it != table.Columns.end()) return it->second;
    TFacts f;
    int notNull = 0, primaryKey = 0, autoInc = 0;
    f.Found = sqlite3_table_column_metadata(db, schema, name, column, nullptr, nullptr, &notNull, &primaryKey,
                                            &autoInc) == SQLITE_OK;
    f.NotNull = notNull != 0;
    f.Key = primaryKey != 0;
    f.AutoIncrement = autoInc != 0;
    return table.Columns.emplace(column, f).first->second;
}

bool TColumnFacts::SingleKey(sqlite3* db, TTableFacts& table, const char* schema, const char* name) {
    // -1 means not yet counted; after the count it holds 1 for a one-column key and 0 otherwise,
    // which includes a table without a key.
    if (table.SingleKey < 0) {
        TStatement stmt(db, "select count(*) from pragma_table_info(?, ?) where pk > 0");
        sqlite3_bind_text(stmt.get(), 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt.get(), 2, schema, -1, SQLITE_TRANSIENT);
        table.SingleKey = sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int(stmt.get(), 0) == 1;
    }
    return table.SingleKey != 0;
}

// The kind and size of a declared type: the same text always means the same.
const std::pair<TDataType, int>& TColumnFacts::TypeOf(const std::string& declared) {
    auto it = FTypes.find(declared);
    if (it != FTypes.end()) return it->second;
    // Past MaxTypes entries the whole map is dropped rather than trimmed, which ends the validity
    // of any reference returned earlier, so callers must copy the pair at once.
    if (FTypes.size() >= MaxTypes) FTypes.clear();
    return FTypes.emplace(declared, std::make_pair(TypeOfDeclared(declared), SizeOfDeclared(declared))).first->second;
}

std::vector<TColumnInfo> TColumnFacts::Describe(sqlite3* db, sqlite3_stmt* stmt, std::vector<std::string>& schemas,
                                                TSchemaFreshness& freshness) {
    schemas.clear();
    const int columns = sqlite3_column_count(stmt);
    std::vector<TColumnInfo> described(static_cast<size_t>(columns));
    TTableFacts* table = nullptr;
    const char* tableSchema = nullptr;
    const char* tableName = nullptr;
    bool named = false;  // writes to the table name its schema
    for (int i = 0; i < columns; ++i) {
        TColumnInfo& c = described[static_cast<size_t>(i)];
        c.Name = sqlite3_column_name(stmt, i);
        const char* name = sqlite3_column_table_name(stmt, i);
        const char* column = sqlite3_column_origin_name(stmt, i);
        if (name) c.Table = name;
        if (column) c.BaseColumn = column;
        if (const char* d = sqlite3_column_decltype(stmt, i)) c.DeclaredType = d;
        const auto& type = TypeOf(c.DeclaredType);
        c.Type = type.first;
        c.Size = type.second;
        // An expression column keeps only its name and declared type; Nullable stays true, and Key
        // and Identity stay false.
        if (!name || !column || !*name || !*column) continue;
        const char* schema = sqlite3_column_database_name(stmt, i);
        if (!schema) continue;
        // When a column comes from a different schema or table than the previous column, the
        // schema is looked at, recorded once in schemas, and table switches to that table's kept
        // facts.
        if (!table || std::strcmp(schema, tableSchema) != 0 || std::strcmp(name, tableName) != 0) {
            freshness.LookAt(db, schema);
            if (std::find(schemas.begin(), schemas.end(), schema) == schemas.end()) schemas.emplace_back(schema);
            if (FTables.size() >= MaxTables) FTables.clear();
            // The NUL keeps the two names apart: schema "main" and table "t" give the key
            // "main\0t".
            std::string key = schema;
            key += '\0';
            key += name;
            table = &FTables[key];
            tableSchema = schema;
            tableName = name;
            // Main's table under a temp table of its name, or any other schema's: the plain name could
            // reach another table. Not kept: it hangs on another schema than the table's own.
            named = sqlite3_stricmp(schema, "main") != 0 ||
                    sqlite3_table_column_metadata(db, "temp", name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr) == SQLITE_OK;
        }
        if (named) c.Schema = schema;
        const TFacts& f = FactsOf(db, *table, schema, name, column);
        if (!f.Found) continue;
        // A key column is reported as not nullable even when its declaration has no NOT NULL.
        c.Nullable = !f.NotNull && !f.Key;
        // For Identity, only a declared type of exactly "integer" (in any case) on a one-column
        // key counts: "int primary key" does not, and neither does a two-column integer key.
        c.Key = f.Key;
        // An INTEGER PRIMARY KEY is the row id: the database fills it on insert.
        c.Identity = f.AutoIncrement || (f.Key && sqlite3_stricmp(c.DeclaredType.c_str(), "integer") == 0 &&
                                         SingleKey(db, *table, schema, name));
    }
    return described;
}

}  // namespace ado::sqlite
