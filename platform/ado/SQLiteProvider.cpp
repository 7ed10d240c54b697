// The embedded provider: one SQLite connection. Its parts are named for what they do: the literals of a
// query taken out (SQLiteLiterals), the statements kept for queries that differ only in them
// (SQLiteKeptQueries), when kept answers on the schemas still hold (SQLiteSchemaFreshness), the
// description of results and keys (SQLiteColumnFacts), and the stored procedures (SQLiteProcedures).
#include "platform/ado/SQLiteProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/SQLiteColumnFacts.h"
#include "platform/ado/SQLiteKeptQueries.h"
#include "platform/ado/SQLiteLiterals.h"
#include "platform/ado/SQLiteProcedures.h"
#include "platform/ado/SQLiteSchemaFreshness.h"
#include "platform/ado/SQLiteStatement.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

using sqlite::TStatement;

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
        FFreshness.Forget();
        FFacts.Clear();
        FQueries.Forget();
        if (FDb) {
            sqlite3_close_v2(FDb);
            FDb = nullptr;
        }
    }

    bool IsOpen() const override { return FDb != nullptr; }
    TDialect Dialect() const override { return TDialect::SQLite; }

    TResultSet Execute(const std::string& sql, const std::vector<TValue>& params) override {
        CheckOpen();
        FFreshness.JustRead().clear();
        TDeadline deadline(*this);
        if (params.empty()) {
            std::string text;
            std::vector<TValue> values;
            if (TakeOutLiterals(sql, text, values)) {
                if (sqlite::TKeptQuery* kept = FQueries.Reusable(FDb, sql, text, values)) {
                    struct TReset {
                        sqlite3_stmt* Stmt;
                        ~TReset() { sqlite3_reset(Stmt); }
                    } reset{kept->Stmt};
                    FFailedCode = SQLITE_OK;
                    try {
                        return Step(kept->Stmt, sql, kept);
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
        FFreshness.JustRead().clear();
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
        FFreshness.JustRead().clear();
        TDeadline deadline(*this);
        THost host{*this};
        return sqlite::RunProcedure(host, name, params);
    }

    TValue LastIdentity() override {
        CheckOpen();
        sqlite3_int64 id = sqlite3_last_insert_rowid(FDb);
        return id == 0 ? TValue{} : TValue{static_cast<std::int64_t>(id)};
    }

    std::vector<std::string> KeyColumns(const std::string& table) override {
        CheckOpen();
        FFreshness.LookAtAll(FDb);
        return FFacts.KeyColumns(FDb, table);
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
    // The procedures' way to the connection.
    struct THost : sqlite::TProcedureHost {
        TSQLiteProvider& Provider;
        explicit THost(TSQLiteProvider& provider) : Provider(provider) {}
        sqlite3* Connection() override { return Provider.FDb; }
        TResultSet Run(sqlite3_stmt* stmt, const std::string& sql) override { return Provider.Step(stmt, sql); }
        void Control(const std::string& sql) override { Provider.Exec(sql); }
        std::vector<std::string> KeyColumns(const std::string& table) override { return Provider.KeyColumns(table); }
    };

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

    TResultSet Step(sqlite3_stmt* stmt, const std::string& sql, sqlite::TKeptQuery* kept = nullptr) {
        TResultSet r;
        std::vector<std::string>& justRead = FFreshness.JustRead();
        justRead.clear();
        FFreshness.ForgetWhatItMayChange(stmt);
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
            r.Columns = FFacts.Describe(FDb, stmt, justRead, FFreshness);
        } else {
            const int prepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
            if (prepared != kept->Prepared) {
                kept->Columns = FFacts.Describe(FDb, stmt, kept->Schemas, FFreshness);
                kept->Prepared = prepared;
            }
            r.Columns = kept->Columns;
            justRead = kept->Schemas;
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

    [[noreturn]] void FailStep(int rc, const std::string& sql) {
        // The failure in SQLite's words, read before anything else runs on the connection and replaces it.
        FFailedCode = sqlite3_errcode(FDb);
        const std::string message = sqlite3_errmsg(FDb);
        // A failed statement may have taken its own changes back, or the whole transaction's.
        FFreshness.Forget();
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
        FFreshness.JustRead().clear();
        // Transaction control: a rollback may bring back a schema seen before.
        if (sql.compare(0, 8, "rollback") == 0) FFreshness.Forget();
        FFreshness.NoteChange();
        if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            FFreshness.Forget();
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

    sqlite3* FDb = nullptr;
    sqlite::TColumnFacts FFacts;  // before the freshness, which forgets its answers
    sqlite::TSchemaFreshness FFreshness{[this] { FFacts.Forget(); }};
    sqlite::TKeptQueries FQueries;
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
