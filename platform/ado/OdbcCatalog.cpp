// The ODBC provider's reading of the catalogue: key columns, declared types and the source
// tables of result columns.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ado/OdbcProvider.h"
#include "platform/ado/OdbcSupport.h"
#include "platform/ado/OdbcTypes.h"
#include "platform/ado/SQLiteColumnFacts.h"
#include "platform/ado/SqlNames.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

using namespace odbc;

// Column details that need the table's catalogue, asked after the statement is done (a SQL Server
// connection without MARS runs one statement at a time).
void TOdbcProvider::Complete(TResultSet& result, const std::string& sql, const std::vector<TValue>& params,
                             bool describe) {
    if (FDialect == TDialect::SQLite && FGenericReading) return;
    // Kept answers are taken only after a look at the catalogue, once for the statement.
    bool looked = false;
    auto look = [&] {
        if (!looked) LookAtCatalogue();
        looked = true;
    };
    if (FDialect == TDialect::SQLite) {
        for (size_t i = 0; i < result.Columns.size(); ++i) {
            TColumnInfo& c = result.Columns[i];
            if (!c.Table.empty()) {
                look();
                const auto& columns = SQLiteTableColumns(c.Schema.empty() ? c.Table : c.Schema + "." + c.Table);
                auto it = std::find_if(columns.begin(), columns.end(), [&](const TTableColumn& t) {
                    return rtl::LowerCase(t.Name) == rtl::LowerCase(c.BaseColumn);
                });
                if (it == columns.end()) {
                    // The driver names the alias, not the column, for an aliased column.
                    c.Table.clear();
                    c.Schema.clear();
                    c.BaseColumn.clear();
                    c.DeclaredType.clear();
                } else {
                    // Writes name the schema unless the plain name reaches this table: main's, with no temp
                    // table over it.
                    if (rtl::LowerCase(c.Schema) == "main" && SQLiteTableColumns("temp." + c.Table).empty())
                        c.Schema.clear();
                    const size_t keys = std::count_if(columns.begin(), columns.end(),
                                                      [](const TTableColumn& t) { return t.KeyPosition > 0; });
                    c.BaseColumn = it->Name;
                    c.DeclaredType = it->DeclaredType;
                    c.Key = it->KeyPosition > 0;
                    c.Nullable = !it->NotNull && !c.Key;
                    // An INTEGER PRIMARY KEY is the row id: the database fills it on insert.
                    c.Identity = c.Key && rtl::LowerCase(it->DeclaredType) == "integer" && keys == 1;
                }
            }
            c.Type = sqlite::TypeOfDeclared(c.DeclaredType);
            c.Size = sqlite::SizeOfDeclared(c.DeclaredType);
            const TAffinity affinity = c.DeclaredType.empty() ? TAffinity::Numeric : AffinityOf(c.DeclaredType);
            for (auto& row : result.Rows) {
                TValue& v = row[i];
                if (auto s = std::get_if<std::string>(&v); s && affinity == TAffinity::Numeric) v = NumberOrText(*s);
            }
            // Expression columns have no declared type: take it from the first value.
            if (c.Type == TDataType::Unknown && !result.Rows.empty()) c.Type = TypeOfValue(result.Rows.front()[i]);
        }
        return;
    }
    if (describe && std::any_of(result.Columns.begin(), result.Columns.end(),
                                [](const TColumnInfo& c) { return c.Table.empty(); })) {
        look();
        DescribeSources(result, sql, params);
    }
    for (auto& c : result.Columns) {
        if (c.Table.empty() || c.BaseColumn.empty()) continue;
        look();
        const auto keys = KeptKeyColumns(c.Table);
        c.Key = std::any_of(keys.begin(), keys.end(),
                            [&](const std::string& k) { return rtl::LowerCase(k) == rtl::LowerCase(c.BaseColumn); });
    }
}

// SQL Server drivers leave the base table of a result column empty (the wire carries it only in
// browse mode), yet a dataset needs it to write its rows back. The server describes a statement's
// result, source tables and identity columns included; the answer is kept per statement text.
void TOdbcProvider::DescribeSources(TResultSet& result, const std::string& sql, const std::vector<TValue>& params) {
    auto cached = FSourceCache.find(sql);
    if (cached == FSourceCache.end()) {
        std::vector<TSource> sources;
        try {
            std::string declarations;
            for (size_t i = 0; i < params.size(); ++i) {
                const TValue& v = params[i];
                const char* type = std::holds_alternative<std::int64_t>(v) ? "bigint"
                                   : std::holds_alternative<double>(v)     ? "float"
                                                                           : "nvarchar(4000)";
                declarations += (i ? "," : "") + std::string("@P") + std::to_string(i + 1) + " " + type;
            }
            TResultSet d =
                Run("SELECT source_table, source_column, is_identity_column, is_hidden "
                    "FROM sys.dm_exec_describe_first_result_set(CAST(? AS nvarchar(max)), CAST(? AS nvarchar(max)), 1) "
                    "ORDER BY column_ordinal",
                    {TValue{SqlWithNamedParameters(sql)}, declarations.empty() ? TValue{} : TValue{declarations}},
                    false, false);
            for (const auto& row : d.Rows) {
                if (row.size() < 4 || (std::holds_alternative<std::int64_t>(row[3]) && std::get<std::int64_t>(row[3])))
                    continue;  // a key column the server added for browse mode
                TSource source;
                if (auto t = std::get_if<std::string>(&row[0])) source.Table = *t;
                if (auto c = std::get_if<std::string>(&row[1])) source.Column = *c;
                if (auto i = std::get_if<std::int64_t>(&row[2])) source.Identity = *i != 0;
                sources.push_back(std::move(source));
            }
        } catch (const EADOError&) {
            sources.clear();  // an older server, or a statement it cannot describe: no sources
        }
        if (FSourceCache.size() >= 512) FSourceCache.clear();
        cached = FSourceCache.emplace(sql, std::move(sources)).first;
    }
    const auto& sources = cached->second;
    if (sources.size() != result.Columns.size()) return;
    for (size_t i = 0; i < sources.size(); ++i) {
        TColumnInfo& c = result.Columns[i];
        if (!c.Table.empty() || sources[i].Table.empty() || sources[i].Column.empty()) continue;
        c.Table = sources[i].Table;
        c.BaseColumn = sources[i].Column;
        c.Identity = c.Identity || sources[i].Identity;
    }
}

// Of the table a plain name reaches, or of schema.table.
const std::vector<TOdbcProvider::TTableColumn>& TOdbcProvider::SQLiteTableColumns(const std::string& table) {
    // The schemas of the last look; main and temp when it failed.
    std::vector<std::string> schemas;
    for (const auto& s : FSchemaVersions) schemas.push_back(s.first);
    if (schemas.empty()) schemas = {"main", "temp"};
    const auto [schema, name] = SplitSchema(table, schemas);
    const std::string key = rtl::LowerCase(schema) + '\0' + rtl::LowerCase(name);
    auto found = FSQLiteColumns.find(key);
    if (found != FSQLiteColumns.end()) return found->second;
    std::vector<TTableColumn> columns;
    TStatementHandle st(FImpl->Dbc);
    const std::string sql =
        "PRAGMA " + (schema.empty() ? "" : QuotedName(schema) + ".") + "table_info(" + QuotedName(name) + ")";
    if (!SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
        Fail(SQL_HANDLE_STMT, st.get(), "Cannot read the columns of " + table);
    while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
        TTableColumn col;
        std::string text, error;
        if (GetLong(st.get(), 2, SQL_C_CHAR, text, error)) col.Name = text;
        if (GetLong(st.get(), 3, SQL_C_CHAR, text, error)) col.DeclaredType = text;
        if (GetLong(st.get(), 4, SQL_C_CHAR, text, error)) col.NotNull = std::atoi(text.c_str()) != 0;
        if (GetLong(st.get(), 6, SQL_C_CHAR, text, error)) col.KeyPosition = std::atoi(text.c_str());
        columns.push_back(std::move(col));
    }
    return FSQLiteColumns[key] = std::move(columns);
}

std::vector<std::string> TOdbcProvider::KeyColumns(const std::string& table) {
    CheckOpen();
    LookAtCatalogue();
    return KeptKeyColumns(table);
}

// The key of a table, from the kept answers when the catalogue has just been looked at.
std::vector<std::string> TOdbcProvider::KeptKeyColumns(const std::string& table) {
    if (FDialect == TDialect::SQLite) {
        std::vector<std::pair<int, std::string>> keys;
        for (const auto& c : SQLiteTableColumns(table))
            if (c.KeyPosition > 0) keys.emplace_back(c.KeyPosition, c.Name);
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> out;
        for (auto& k : keys) out.push_back(std::move(k.second));
        return out;
    }
    const std::string cacheKey = rtl::LowerCase(table);
    if (auto it = FKeyCache.find(cacheKey); it != FKeyCache.end()) return it->second;
    auto [schema, name] = SplitTableName(table);
    TStatementHandle st(FImpl->Dbc);
    SQLRETURN rc =
        SQLPrimaryKeys(st.get(), nullptr, 0, schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                       schema.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get(), "Cannot read the key of " + table);
    std::vector<std::pair<int, std::string>> keys;
    while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
        std::string column, error;
        SQLSMALLINT seq = 0;
        SQLLEN ind = 0;
        GetLong(st.get(), 4, SQL_C_CHAR, column, error);
        SQLGetData(st.get(), 5, SQL_C_SSHORT, &seq, sizeof seq, &ind);
        keys.emplace_back(seq, column);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> out;
    for (auto& k : keys) out.push_back(std::move(k.second));
    FKeyCache[cacheKey] = out;
    return out;
}

// The rows of a catalogue statement as texts (NULL as empty).
std::vector<std::vector<std::string>> TOdbcProvider::CatalogueRows(const std::string& sql) {
    TStatementHandle st(FImpl->Dbc, FImpl->CommandTimeout);
    if (!SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
        Fail(SQL_HANDLE_STMT, st.get(), "Error in statement " + sql);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st.get(), &columns);
    std::vector<std::vector<std::string>> rows;
    for (SQLRETURN rc; (rc = SQLFetch(st.get())) != SQL_NO_DATA;) {
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get(), "Error reading the rows of " + sql);
        std::vector<std::string> row;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            std::string text, error;
            if (!GetLong(st.get(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, text, error) && !error.empty())
                throw EADOError("Error reading the rows of " + sql + ": " + error);
            row.push_back(std::move(text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Another program may change a table at any time, and this connection's own rollback may take a schema
// back to a version seen before: kept answers are used only right after a look at the catalogue shows no
// change since they were read, and whatever may bring back an earlier version drops them (ForgetCatalogue).
// A look that fails keeps nothing.
void TOdbcProvider::LookAtCatalogue() {
    if (FDialect == TDialect::SQLite) {
        std::vector<std::pair<std::string, std::string>> now;
        try {
            // An attach or a detach drops the list (it passes through Run); otherwise the schemas stay.
            // Temp is listed from the start, though PRAGMA database_list leaves it out until this connection
            // first uses it: the list is read once, and a temp table made later must show as a change of
            // temp's version.
            if (FSchemaVersions.empty()) {
                now.emplace_back("temp", std::string());
                for (auto& row : CatalogueRows("PRAGMA database_list"))
                    if (row.size() >= 2 && rtl::LowerCase(row[1]) != "temp")
                        now.emplace_back(std::move(row[1]), std::string());
            } else {
                now = FSchemaVersions;
            }
            for (auto& [schema, version] : now) {
                const auto rows = CatalogueRows("PRAGMA " + QuotedName(schema) + ".schema_version");
                if (rows.empty() || rows.front().empty()) throw EADOError("No schema version of " + schema);
                version = rows.front().front();
            }
        } catch (const EADOError&) {
            ForgetCatalogue();
            return;
        }
        if (now != FSchemaVersions) {
            FSQLiteColumns.clear();
            FSchemaVersions = std::move(now);
        }
        return;
    }
    if (FNoCatalogueStamp) {
        ForgetCatalogue();
        return;
    }
    // Every change of a table's columns or key (ALTER, a new or dropped constraint, a table made again)
    // moves a modification time or the set of objects. A change within the clock's tick of the last one
    // could leave the stamp as it was: while the last change is that young, nothing is kept.
    std::string stamp;
    try {
        const auto rows = CatalogueRows(
            "SELECT DB_ID(), COUNT_BIG(*), CHECKSUM_AGG(CHECKSUM(object_id, modify_date)), "
            "CONVERT(varchar(30), MAX(modify_date), 126), "
            "CASE WHEN MAX(modify_date) < DATEADD(second, -2, GETDATE()) THEN 1 ELSE 0 END FROM sys.objects");
        if (rows.size() != 1 || rows.front().size() != 5) throw EADOError("The catalogue stamp has no row");
        for (const auto& part : rows.front()) stamp += part + '\x1f';
        if (rows.front().back() != "1") stamp.clear();
    } catch (const EADOError&) {
        FNoCatalogueStamp = true;
        ForgetCatalogue();
        return;
    }
    if (stamp.empty() || stamp != FCatalogueStamp) {
        FKeyCache.clear();
        FSourceCache.clear();
    }
    FCatalogueStamp = std::move(stamp);
}

void TOdbcProvider::ForgetCatalogue() {
    FKeyCache.clear();
    FSourceCache.clear();
    FSQLiteColumns.clear();
    FSchemaVersions.clear();
    FCatalogueStamp.clear();
}

}  // namespace ado
