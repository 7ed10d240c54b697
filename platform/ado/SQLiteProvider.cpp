#include "platform/ado/SQLiteProvider.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ado {

namespace {

bool ContainsWord(const std::string& lowerText, const char* word) { return lowerText.find(word) != std::string::npos; }

// The kind of a column from its declared type, the way SQLite's affinity rules read it, with the
// names SQL Server schemas use for dates and flags.
TDataType TypeOfDeclared(const std::string& declared) {
    const std::string t = rtl::LowerCase(declared);
    if (t.empty()) return TDataType::Unknown;
    if (ContainsWord(t, "bit") || ContainsWord(t, "bool")) return TDataType::Boolean;
    if (ContainsWord(t, "date") || ContainsWord(t, "time")) return TDataType::DateTime;
    if (ContainsWord(t, "int")) return TDataType::Integer;
    if (ContainsWord(t, "char") || ContainsWord(t, "clob")) return TDataType::String;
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
    return std::atoi(declared.c_str() + open + 1);
}

std::string StripAt(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }

bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// A query's text with the literals it compares with taken out as parameters, so that queries that differ
// only in them share one prepared statement. False for a text this is not sure of: one with parameters or
// comments of its own, a literal glued to a word (a blob), an unterminated quote.
bool TakeOutLiterals(const std::string& sql, std::string& text, std::vector<TValue>& values) {
    text.clear();
    values.clear();
    text.reserve(sql.size());
    const size_t n = sql.size();
    auto previousSymbol = [&](size_t i) {
        while (i > 0 && std::isspace(static_cast<unsigned char>(sql[i - 1]))) --i;
        return i > 0 ? sql[i - 1] : '\0';
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            if (i > 0 && IsWordChar(static_cast<unsigned char>(sql[i - 1]))) return false;
            std::string value;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n) return false;
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        value += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                value += sql[j];
            }
            text += '?';
            values.emplace_back(std::move(value));
            i = j + 1;
        } else if (c == '"' || c == '[' || c == '`') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            size_t j = sql.find(close, i + 1);
            if (j == std::string::npos) return false;
            text.append(sql, i, j + 1 - i);
            i = j + 1;
        } else if (std::isdigit(c) && (i == 0 || !IsWordChar(static_cast<unsigned char>(sql[i - 1])))) {
            size_t j = i;
            while (j < n && (IsWordChar(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
            const std::string token = sql.substr(i, j - i);
            const char before = previousSymbol(i);
            // Only a plain integer compared with: elsewhere a number may name a result column (order by 1).
            if (token.size() <= 18 &&
                std::all_of(token.begin(), token.end(), [](unsigned char d) { return std::isdigit(d); }) &&
                (before == '=' || before == '<' || before == '>')) {
                text += '?';
                values.emplace_back(static_cast<std::int64_t>(std::stoll(token)));
            } else {
                text += token;
            }
            i = j;
        } else {
            if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') return false;
            if ((c == '-' && i + 1 < n && sql[i + 1] == '-') || (c == '/' && i + 1 < n && sql[i + 1] == '*'))
                return false;
            text += static_cast<char>(c);
            ++i;
        }
    }
    return !values.empty();
}

class TStatement {
public:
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

class TSQLiteProvider : public TProvider {
public:
    ~TSQLiteProvider() override { Close(); }

    void Open(const std::string& connectionString) override {
        Close();
        TConnectionString cs(connectionString);
        std::string path = cs.Value("Data Source");
        if (path.empty()) throw EADOError("The connection string names no Data Source");
        // An existing file only: a mistyped path must not silently create an empty database.
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            throw EADOError("Cannot open the database \"" + path + "\": " + msg);
        }
        FDb = db;
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, 10000);
    }

    void Close() override {
        ForgetSchemas();
        FTypes.clear();
        ForgetQueries();
        if (FDb) {
            sqlite3_close_v2(FDb);
            FDb = nullptr;
        }
    }

    bool IsOpen() const override { return FDb != nullptr; }
    TDialect Dialect() const override { return TDialect::SQLite; }

    TResultSet Execute(const std::string& sql, const std::vector<TValue>& params) override {
        CheckOpen();
        FJustRead.clear();
        TDeadline deadline(*this);
        if (params.empty()) {
            std::string text;
            std::vector<TValue> values;
            if (TakeOutLiterals(sql, text, values)) {
                if (TKeptQuery* kept = Reusable(sql, text)) {
                    sqlite3_stmt* stmt = kept->Stmt;
                    struct TReset {
                        sqlite3_stmt* Stmt;
                        ~TReset() { sqlite3_reset(Stmt); }
                    } reset{stmt};
                    for (size_t i = 0; i < values.size(); ++i) {
                        const int at = static_cast<int>(i) + 1;
                        if (auto v = std::get_if<std::int64_t>(&values[i]))
                            sqlite3_bind_int64(stmt, at, *v);
                        else if (auto t = std::get_if<std::string>(&values[i]))
                            sqlite3_bind_text(stmt, at, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
                    }
                    FFailedCode = SQLITE_OK;
                    try {
                        return Step(stmt, sql, kept);
                    } catch (const EADOError&) {
                        // A stopped or locked-out query is not run twice; any other failure is the text's own
                        // to report.
                        const int code = FFailedCode & 0xff;
                        if (FTimedOut || code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT)
                            throw;
                    }
                }
            }
        }
        const char* tail = nullptr;
        TStatement stmt(FDb, sql, &tail);
        if (tail &&
            std::any_of(tail, sql.c_str() + sql.size(), [](unsigned char c) { return !std::isspace(c) && c != ';'; })) {
            if (!params.empty()) throw EADOError("Parameters are not supported in a statement batch: " + sql);
            return ExecuteBatch(sql);
        }
        if (!stmt.get()) return TResultSet{};  // empty text
        Bind(stmt.get(), params, sql);
        return Step(stmt.get(), sql);
    }

    TResultSet ExecuteBatch(const std::string& sql) override {
        CheckOpen();
        FJustRead.clear();
        TDeadline deadline(*this);
        TResultSet last;
        std::int64_t changed = 0;
        bool anyChanged = false;
        const char* start = sql.c_str();
        const char* end = start + sql.size();
        while (start < end) {
            const char* tail = nullptr;
            std::string rest(start, end);
            TStatement stmt(FDb, rest, &tail);
            if (!stmt.get()) break;
            TResultSet r = Step(stmt.get(), rest);
            if (r.RowsAffected >= 0) {
                changed += r.RowsAffected;
                anyChanged = true;
            }
            if (!r.Columns.empty()) last = std::move(r);
            start += (tail - rest.c_str());
        }
        if (last.Columns.empty()) last.RowsAffected = anyChanged ? changed : -1;
        return last;
    }

    TResultSet ExecuteProc(const std::string& name, std::vector<TProcParameter>& params) override {
        CheckOpen();
        FJustRead.clear();
        TDeadline deadline(*this);
        const std::string proc = rtl::LowerCase(StripAt(name));
        if (proc == "vt_insert_region") return InsertChild(params, "vt_region", "CompanyId");
        if (proc == "vt_insert_terminal") return InsertChild(params, "vt_terminal", "RegionId");
        if (proc == "deletecompany") return DeleteCompany(params);
        throw EADOError("Could not find stored procedure '" + name + "'");
    }

    TValue LastIdentity() override {
        CheckOpen();
        sqlite3_int64 id = sqlite3_last_insert_rowid(FDb);
        return id == 0 ? TValue{} : TValue{static_cast<std::int64_t>(id)};
    }

    std::vector<std::string> KeyColumns(const std::string& table) override {
        CheckOpen();
        LookAtSchemas();
        const std::string name = rtl::LowerCase(table);
        auto it = FKeys.find(name);
        if (it == FKeys.end()) it = FKeys.emplace(name, ReadKeyColumns(table)).first;
        return it->second;
    }

    void BeginTransaction() override {
        Exec("begin immediate");
        FInTransaction = true;
        FTransactionLost = false;
    }
    void Commit() override {
        if (FTransactionLost) {
            Rollback();
            throw EADOError("The transaction was rolled back: a statement of it was stopped");
        }
        Exec("commit");
        FInTransaction = false;
    }
    void Rollback() override {
        FInTransaction = FTransactionLost = false;
        // A write stopped at its time limit has already rolled the whole transaction back.
        if (FDb && sqlite3_get_autocommit(FDb)) return;
        Exec("rollback");
    }

    void SetCommandTimeout(int seconds) override { FCommandTimeout = seconds; }

private:
    // A kept statement, and the description of its result as it was last prepared. SQLite prepares it
    // again before it runs after a schema change of a database it reads (by this connection or another
    // one), so the description holds while its count of new preparations stays.
    struct TKeptQuery {
        sqlite3_stmt* Stmt = nullptr;
        int Prepared = -1;
        std::vector<TColumnInfo> Columns;
        std::vector<std::string> Schemas;  // those its columns come from
    };

    // The kept statement of a query text with its literals taken out; null when the query cannot use one:
    // it does not parse so, may write, or its result columns would not be named as those of the text as
    // written (a literal among them).
    TKeptQuery* Reusable(const std::string& sql, const std::string& text) {
        auto it = FQueries.find(text);
        if (it != FQueries.end()) return it->second.Stmt ? &it->second : nullptr;
        if (FQueries.size() >= MaxQueries) ForgetQueries();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        bool usable =
            sqlite3_prepare_v3(FDb, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               &tail) == SQLITE_OK &&
            stmt && sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0 &&
            std::all_of(tail, text.c_str() + text.size(), [](unsigned char c) { return std::isspace(c) || c == ';'; });
        if (usable) {
            sqlite3_stmt* written = nullptr;
            usable =
                sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &written, nullptr) == SQLITE_OK &&
                written && sqlite3_column_count(written) == sqlite3_column_count(stmt);
            for (int i = 0; usable && i < sqlite3_column_count(stmt); ++i)
                usable = std::string(sqlite3_column_name(written, i)) == sqlite3_column_name(stmt, i);
            sqlite3_finalize(written);
        }
        if (!usable) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        TKeptQuery& kept = FQueries[text];
        kept.Stmt = stmt;
        return stmt ? &kept : nullptr;
    }

    void ForgetQueries() {
        for (auto& q : FQueries) sqlite3_finalize(q.second.Stmt);
        FQueries.clear();
    }

    // Of the table a plain name reaches, or of schema.table.
    std::vector<std::string> ReadKeyColumns(const std::string& table) {
        std::string schema, name = table;
        const size_t dot = table.find('.');
        for (int i = 0; dot != std::string::npos && sqlite3_db_name(FDb, i); ++i)
            if (sqlite3_strnicmp(sqlite3_db_name(FDb, i), table.c_str(), static_cast<int>(dot)) == 0 &&
                sqlite3_db_name(FDb, i)[dot] == 0) {
                schema = sqlite3_db_name(FDb, i);
                name = table.substr(dot + 1);
            }
        TStatement stmt(FDb, "select name from pragma_table_info(?, ?) where pk > 0 order by pk");
        sqlite3_bind_text(stmt.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (!schema.empty())
            sqlite3_bind_text(stmt.get(), 2, schema.c_str(), static_cast<int>(schema.size()), SQLITE_TRANSIENT);
        std::vector<std::string> keys;
        while (sqlite3_step(stmt.get()) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
        return keys;
    }

    // What is kept of the schemas (key columns, what a table declares of a column) is only ever an answer
    // a fresh look would give: it is dropped when the cookie of a schema moves, and whatever may take a
    // cookie back to a value seen before (a rollback, a failed statement, an attach or detach) drops it too.
    struct TSchemaMark {
        std::string Name;
        sqlite3_stmt* Cookie = nullptr;  // pragma "<name>".schema_version, kept
        int SchemaCookie = 0;
        int DataVersion = 0;
        std::uint64_t Changes = 0;  // FChanges when the cookie was read
    };

    int DataVersion(const char* schema) {
        int version = -1;
        if (sqlite3_file_control(FDb, schema, SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) version = -1;
        return version;
    }

    // Reads a schema's cookie; a moved one drops every kept answer.
    void Look(TSchemaMark& mark, bool known) {
        if (!mark.Cookie) {
            std::string quoted;
            for (char ch : mark.Name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            const std::string sql = "pragma \"" + quoted + "\".schema_version";
            if (sqlite3_prepare_v3(FDb, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &mark.Cookie, nullptr) != SQLITE_OK)
                throw EADOError(std::string(sqlite3_errmsg(FDb)) + " in statement: " + sql);
        }
        const int rc = sqlite3_step(mark.Cookie);
        const int cookie = rc == SQLITE_ROW ? sqlite3_column_int(mark.Cookie, 0) : 0;
        sqlite3_reset(mark.Cookie);
        if (rc != SQLITE_ROW)
            throw EADOError(std::string(sqlite3_errmsg(FDb)) + " in statement: " + sqlite3_sql(mark.Cookie));
        if (known && cookie != mark.SchemaCookie) ForgetAnswers();
        mark.SchemaCookie = cookie;
        // Read after the cookie: the look itself may have moved it.
        mark.DataVersion = DataVersion(mark.Name.c_str());
        mark.Changes = FChanges;
    }

    // Before an answer kept for no statement in particular: the cookie of main, temp and every attached
    // schema, read now; only a schema the statement that has just run read from may be taken as it saw it.
    // A schema attached or detached since drops every kept answer.
    void LookAtSchemas() {
        int count = 0;
        bool same = true;
        for (const char* name; (name = sqlite3_db_name(FDb, count)) != nullptr; ++count)
            same = same && static_cast<size_t>(count) < FSchemas.size() &&
                   FSchemas[static_cast<size_t>(count)].Name == name;
        if (!same || static_cast<size_t>(count) != FSchemas.size()) {
            ForgetSchemas();
            for (int i = 0; i < count; ++i) FSchemas.push_back(TSchemaMark{sqlite3_db_name(FDb, i)});
            for (auto& mark : FSchemas) Look(mark, false);
            return;
        }
        for (auto& mark : FSchemas) {
            if (std::find(FJustRead.begin(), FJustRead.end(), mark.Name) == FJustRead.end() ||
                mark.Changes != FChanges || mark.DataVersion != DataVersion(mark.Name.c_str()))
                Look(mark, true);
        }
    }

    // Right after a statement ran on a schema: its cookie is read again only when something may have
    // changed it since the last read. Another connection's change moves the data version once this
    // connection has started a read of the file, which the statement just did; this connection's own
    // statements count in FChanges.
    void LookAtSchema(const char* schema) {
        for (auto& mark : FSchemas) {
            if (mark.Name != schema) continue;
            if (mark.Changes != FChanges || mark.DataVersion != DataVersion(schema)) Look(mark, true);
            return;
        }
        LookAtSchemas();
    }

    void ForgetAnswers() {
        FKeys.clear();
        FTables.clear();
    }

    void ForgetSchemas() {
        ForgetAnswers();
        for (auto& mark : FSchemas) sqlite3_finalize(mark.Cookie);
        FSchemas.clear();
    }

    // A statement of this connection that may change a schema: the next answer reads the cookies. One
    // that ends a transaction or a savepoint, attaches or detaches (no result, yet "read-only") may
    // bring back a schema whose cookie was seen before, so nothing kept survives it.
    void Wrote(sqlite3_stmt* stmt) {
        if (!sqlite3_stmt_readonly(stmt))
            ++FChanges;
        else if (sqlite3_column_count(stmt) == 0)
            ForgetSchemas();
    }

    // The time limit of one call: from its start, SQLite's progress handler stops the running
    // statement (SQLITE_INTERRUPT) once the limit has passed. Calls within the call share it.
    class TDeadline {
    public:
        explicit TDeadline(TSQLiteProvider& provider) : FProvider(provider) {
            if (provider.FDeadlineArmed || provider.FCommandTimeout <= 0) return;
            provider.FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(provider.FCommandTimeout);
            provider.FTimedOut = false;
            sqlite3_progress_handler(provider.FDb, 1000, &TSQLiteProvider::PastDeadline, &provider);
            provider.FDeadlineArmed = FArmed = true;
        }
        ~TDeadline() {
            if (!FArmed) return;
            sqlite3_progress_handler(FProvider.FDb, 0, nullptr, nullptr);
            FProvider.FDeadlineArmed = false;
        }
        TDeadline(const TDeadline&) = delete;
        TDeadline& operator=(const TDeadline&) = delete;

    private:
        TSQLiteProvider& FProvider;
        bool FArmed = false;
    };

    static int PastDeadline(void* self) {
        auto* provider = static_cast<TSQLiteProvider*>(self);
        if (std::chrono::steady_clock::now() < provider->FDeadline) return 0;
        provider->FTimedOut = true;
        return 1;
    }

    [[noreturn]] void FailStep(int rc, const std::string& sql) {
        // The failure in SQLite's words, read before anything else runs on the connection and replaces it.
        FFailedCode = sqlite3_errcode(FDb);
        const std::string message = sqlite3_errmsg(FDb);
        // A failed statement may have taken its own changes back, or the whole transaction's.
        ForgetSchemas();
        // SQLite ends the whole transaction when it stops a write (an interrupt, a full disk). The owner's
        // later statements must not run in autocommit and stay: they go into a new transaction that only
        // a rollback ends, and the owner's commit raises.
        if (FInTransaction && sqlite3_get_autocommit(FDb)) {
            FTransactionLost = true;
            sqlite3_exec(FDb, "begin immediate", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_INTERRUPT && FTimedOut) throw EADOError(CommandTimeoutMessage(FCommandTimeout, sql));
        throw EADOError(message + " in statement: " + sql);
    }

    void CheckOpen() const {
        if (!FDb) throw EADOError("The connection is closed");
    }

    void Exec(const std::string& sql) {
        CheckOpen();
        char* err = nullptr;
        FJustRead.clear();
        // Transaction control: a rollback may bring back a schema seen before.
        if (sql.compare(0, 8, "rollback") == 0) ForgetSchemas();
        ++FChanges;
        if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ForgetSchemas();
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw EADOError(msg + " in statement: " + sql);
        }
    }

    static void Bind(sqlite3_stmt* stmt, const std::vector<TValue>& params, const std::string& sql) {
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != static_cast<int>(params.size()))
            throw EADOError("The statement takes " + std::to_string(expected) + " parameter(s), " +
                            std::to_string(params.size()) + " given: " + sql);
        for (int i = 0; i < expected; ++i) {
            const TValue& v = params[static_cast<size_t>(i)];
            if (auto p = std::get_if<std::int64_t>(&v))
                sqlite3_bind_int64(stmt, i + 1, *p);
            else if (auto d = std::get_if<double>(&v))
                sqlite3_bind_double(stmt, i + 1, *d);
            else if (auto s = std::get_if<std::string>(&v))
                sqlite3_bind_text(stmt, i + 1, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, i + 1);
        }
    }

    // What a table's own declaration says of one of its columns.
    struct TColumnFacts {
        bool Found = false;  // the table and column were found
        bool NotNull = false;
        bool Key = false;
        bool AutoIncrement = false;
    };
    struct TTableFacts {
        int SingleKey = -1;  // whether the key has one column; -1 until asked
        std::unordered_map<std::string, TColumnFacts> Columns;
    };

    TColumnFacts& FactsOf(TTableFacts& table, const char* schema, const char* name, const char* column) {
        auto it = table.Columns.find(column);
        if (it != table.Columns.end()) return it->second;
        TColumnFacts f;
        int notNull = 0, primaryKey = 0, autoInc = 0;
        f.Found = sqlite3_table_column_metadata(FDb, schema, name, column, nullptr, nullptr, &notNull, &primaryKey,
                                                &autoInc) == SQLITE_OK;
        f.NotNull = notNull != 0;
        f.Key = primaryKey != 0;
        f.AutoIncrement = autoInc != 0;
        return table.Columns.emplace(column, f).first->second;
    }

    bool SingleKey(TTableFacts& table, const char* schema, const char* name) {
        if (table.SingleKey < 0) {
            TStatement stmt(FDb, "select count(*) from pragma_table_info(?, ?) where pk > 0");
            sqlite3_bind_text(stmt.get(), 1, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 2, schema, -1, SQLITE_TRANSIENT);
            table.SingleKey = sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int(stmt.get(), 0) == 1;
        }
        return table.SingleKey != 0;
    }

    // The kind and size of a declared type: the same text always means the same.
    const std::pair<TDataType, int>& TypeOf(const std::string& declared) {
        auto it = FTypes.find(declared);
        if (it != FTypes.end()) return it->second;
        if (FTypes.size() >= MaxTypes) FTypes.clear();
        return FTypes.emplace(declared, std::make_pair(TypeOfDeclared(declared), SizeOfDeclared(declared)))
            .first->second;
    }

    // The result columns of a statement that has just run. Table, base column and declared type are the
    // statement's own as SQLite prepared it (again, after a schema change), never another statement's;
    // only what a table's declaration says of a column is kept, per schema, table and column, while the
    // schema's cookie stays.
    std::vector<TColumnInfo> DescribeAll(sqlite3_stmt* stmt, std::vector<std::string>& schemas) {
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
            if (!name || !column || !*name || !*column) continue;
            const char* schema = sqlite3_column_database_name(stmt, i);
            if (!schema) continue;
            if (!table || std::strcmp(schema, tableSchema) != 0 || std::strcmp(name, tableName) != 0) {
                LookAtSchema(schema);
                if (std::find(schemas.begin(), schemas.end(), schema) == schemas.end()) schemas.emplace_back(schema);
                if (FTables.size() >= MaxTables) FTables.clear();
                std::string key = schema;
                key += '\0';
                key += name;
                table = &FTables[key];
                tableSchema = schema;
                tableName = name;
                // Main's table under a temp table of its name, or any other schema's: the plain name could
                // reach another table. Not kept: it hangs on another schema than the table's own.
                named = sqlite3_stricmp(schema, "main") != 0 ||
                        sqlite3_table_column_metadata(FDb, "temp", name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr) == SQLITE_OK;
            }
            if (named) c.Schema = schema;
            const TColumnFacts& f = FactsOf(*table, schema, name, column);
            if (!f.Found) continue;
            c.Nullable = !f.NotNull && !f.Key;
            c.Key = f.Key;
            // An INTEGER PRIMARY KEY is the row id: the database fills it on insert.
            c.Identity = f.AutoIncrement || (f.Key && sqlite3_stricmp(c.DeclaredType.c_str(), "integer") == 0 &&
                                             SingleKey(*table, schema, name));
        }
        return described;
    }

    TResultSet Step(sqlite3_stmt* stmt, const std::string& sql, TKeptQuery* kept = nullptr) {
        TResultSet r;
        FJustRead.clear();
        Wrote(stmt);
        const int before = sqlite3_total_changes(FDb);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) FailStep(rc, sql);
            // Counted after the step: SQLite prepares the statement again inside it after a schema change,
            // and the row is as wide as the statement it was prepared into.
            const int columns = sqlite3_column_count(stmt);
            std::vector<TValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt, i)); break;
                case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
                default: {
                    const void* p = sqlite3_column_blob(stmt, i);
                    int n = sqlite3_column_bytes(stmt, i);
                    row.emplace_back(std::string(static_cast<const char*>(p), static_cast<size_t>(n)));
                }
                }
            }
            r.Rows.push_back(std::move(row));
        }
        // Described after the run: it saw the schema the statement ran on.
        if (!kept) {
            r.Columns = DescribeAll(stmt, FJustRead);
        } else {
            const int prepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
            if (prepared != kept->Prepared) {
                kept->Columns = DescribeAll(stmt, kept->Schemas);
                kept->Prepared = prepared;
            }
            r.Columns = kept->Columns;
            FJustRead = kept->Schemas;
        }
        // Expression columns have no declared type: take it from the first value.
        for (size_t i = 0; i < r.Columns.size(); ++i) {
            auto& c = r.Columns[i];
            if (c.Type == TDataType::Unknown && !r.Rows.empty() && i < r.Rows.front().size())
                c.Type = TypeOfValue(r.Rows.front()[i]);
        }
        if (!sqlite3_stmt_readonly(stmt) && r.Columns.empty())
            r.RowsAffected = sqlite3_total_changes(FDb) - before > 0 ? sqlite3_changes(FDb) : 0;
        return r;
    }

    static TProcParameter* Find(std::vector<TProcParameter>& params, const std::string& name) {
        const std::string n = rtl::LowerCase(name);
        for (auto& p : params)
            if (rtl::LowerCase(StripAt(p.Name)) == n) return &p;
        return nullptr;
    }

    static std::int64_t IntegerInput(std::vector<TProcParameter>& params, const std::string& name,
                                     const std::string& proc) {
        TProcParameter* p = Find(params, name);
        if (!p)
            throw EADOError("Procedure or function '" + proc + "' expects parameter '@" + name +
                            "', which was not supplied.");
        if (auto i = std::get_if<std::int64_t>(&p->Value)) return *i;
        if (auto d = std::get_if<double>(&p->Value)) return static_cast<std::int64_t>(*d);
        if (auto s = std::get_if<std::string>(&p->Value)) {
            char* end = nullptr;
            long long v = std::strtoll(s->c_str(), &end, 10);
            if (!s->empty() && end && *end == 0) return v;
        }
        throw EADOError("Procedure '" + proc + "': parameter '@" + name + "' needs an integer value");
    }

    // vt_insert_region / vt_insert_terminal: a new row under its parent; its id goes to "Identity".
    TResultSet InsertChild(std::vector<TProcParameter>& params, const std::string& table, const std::string& parent) {
        const std::string proc = table == "vt_region" ? "vt_insert_region" : "vt_insert_terminal";
        std::int64_t parentId = IntegerInput(params, parent, proc);
        TStatement stmt(FDb, "insert into " + table + " (" + parent + ") values (?)");
        sqlite3_bind_int64(stmt.get(), 1, parentId);
        Step(stmt.get(), proc);
        const std::int64_t id = sqlite3_last_insert_rowid(FDb);
        for (auto& p : params) {
            if (rtl::LowerCase(StripAt(p.Name)) == "identity")
                p.Value = id;
            else if (p.Direction == TParameterDirection::ReturnValue)
                p.Value = std::int64_t{0};
        }
        return {};
    }

    // DeleteCompany: the rows of the company's drivers in every table that carries DriverId, then every
    // row the company owns in every table that carries CompanyId (the templates and the company list
    // aside), its terminals, and finally its company row. All or nothing: a savepoint, which also nests
    // inside a transaction of the caller.
    TResultSet DeleteCompany(std::vector<TProcParameter>& params) {
        TProcParameter* code = Find(params, "CompanyCode");
        if (!code)
            throw EADOError(
                "Procedure or function 'DeleteCompany' expects parameter '@CompanyCode', which was not supplied.");
        std::string text =
            std::holds_alternative<std::string>(code->Value) ? std::get<std::string>(code->Value) : std::string();
        std::vector<std::int64_t> ids;
        {
            TStatement find(FDb, "select CompanyId from vt_company where CompanyCode = ?");
            sqlite3_bind_text(find.get(), 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(find.get()) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(find.get(), 0));
        }
        auto tablesWith = [this](const char* column, const char* except) {
            std::vector<std::string> tables;
            TStatement list(FDb,
                            "select m.name from sqlite_schema m where m.type = 'table' "
                            "and lower(m.name) not like 'vt\\_initial%' escape '\\' and lower(m.name) <> ? "
                            "and exists (select 1 from pragma_table_info(m.name) c where lower(c.name) = ?)");
            sqlite3_bind_text(list.get(), 1, except, -1, SQLITE_STATIC);
            sqlite3_bind_text(list.get(), 2, column, -1, SQLITE_STATIC);
            while (sqlite3_step(list.get()) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
            return tables;
        };
        const std::vector<std::string> driverTables = tablesWith("driverid", "vt_driver");
        const std::vector<std::string> tables = tablesWith("companyid", "vt_company");
        const bool hasTerminal = !KeyColumns("vt_terminal").empty();
        Exec("savepoint DeleteCompany");
        try {
            for (std::int64_t id : ids) {
                std::vector<std::string> statements;
                for (const auto& t : driverTables)
                    statements.push_back("delete from \"" + t +
                                         "\" where DriverId in (select DriverId from vt_driver where CompanyId = ?)");
                if (hasTerminal)
                    statements.push_back(
                        "delete from vt_terminal where RegionId in (select RegionId from vt_region where CompanyId = "
                        "?)");
                for (const auto& t : tables) statements.push_back("delete from \"" + t + "\" where CompanyId = ?");
                statements.push_back("delete from vt_company where CompanyId = ?");
                for (const auto& s : statements) {
                    TStatement stmt(FDb, s);
                    sqlite3_bind_int64(stmt.get(), 1, id);
                    Step(stmt.get(), s);
                }
            }
            Exec("release DeleteCompany");
        } catch (...) {
            try {
                Exec("rollback to DeleteCompany");
                Exec("release DeleteCompany");
            } catch (...) {
            }
            throw;
        }
        for (auto& p : params)
            if (p.Direction == TParameterDirection::ReturnValue) p.Value = std::int64_t{0};
        return {};
    }

    static constexpr size_t MaxTypes = 256;
    static constexpr size_t MaxTables = 256;
    static constexpr size_t MaxQueries = 64;

    sqlite3* FDb = nullptr;
    std::vector<TSchemaMark> FSchemas;  // main, temp, attached ones, in the connection's order
    std::uint64_t FChanges = 1;         // statements of this connection that may have changed a schema
    // The schemas the statement that has just run read its result columns from: it began a read of each,
    // so their data versions show what other connections did until then. Empty after anything else.
    std::vector<std::string> FJustRead;
    std::unordered_map<std::string, std::vector<std::string>> FKeys;    // lower-case table -> key columns
    std::unordered_map<std::string, TTableFacts> FTables;               // schema, NUL, table -> its facts
    std::unordered_map<std::string, std::pair<TDataType, int>> FTypes;  // declared type -> kind, size
    std::unordered_map<std::string, TKeptQuery> FQueries;               // query without literals -> kept statement
    int FCommandTimeout = 30;
    bool FDeadlineArmed = false;
    bool FTimedOut = false;
    bool FInTransaction = false;
    bool FTransactionLost = false;  // SQLite rolled the open transaction back on a stopped statement
    int FFailedCode = SQLITE_OK;    // the extended code of the last statement that failed in its run
    std::chrono::steady_clock::time_point FDeadline;
};

}  // namespace

std::unique_ptr<TProvider> CreateSQLiteProvider() { return std::make_unique<TSQLiteProvider>(); }

bool IsSQLiteConnectionString(const std::string& connectionString) {
    return rtl::LowerCase(TConnectionString(connectionString).Value("Provider")) == "sqlite";
}

}  // namespace ado
