/*
 * Runs SQL over an ODBC connection to SQL Server or SQLite. Open converts the connection string,
 * connects without prompting, picks the dialect from the DBMS name and sets the SQL Server date
 * format; Close rolls back and frees the handle. Execute and ExecuteBatch go through Run, which
 * prepares or executes directly, binds inputs with TOdbcParameterBinder, drains every result with
 * ReadResults and merges them with CombineResults. On SQL Server an insert reads SCOPE_IDENTITY in
 * its own text so LastIdentity can answer from FInsertIdentity; errors go through Fail, which adds
 * diagnostics, masks the password and throws EADOError.
 */
#include "platform/ado/OdbcProvider.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <exception>
#include <iterator>

#include "platform/ado/OdbcConnectionString.h"
#include "platform/ado/OdbcParameterBinder.h"
#include "platform/ado/OdbcRowReader.h"
#include "platform/ado/OdbcSupport.h"
#include "platform/ado/OdbcTypes.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

using namespace odbc;

namespace {

// Alias of the SCOPE_IDENTITY column appended to inserts; TakeInsertIdentity finds that result by
// this name.
const char* const IdentityColumn = "qd_identity";

}  // namespace

// The statement with its '?' markers named @P1, @P2, ... (the server's describe call needs names);
// markers inside literals, quoted names and comments are left alone.
std::string SqlWithNamedParameters(const std::string& sql) {
    std::string out;
    // Markers are numbered from 1 in order of appearance, so "a=? and b=?" becomes "a=@P1 and
    // b=@P2".
    int next = 1;
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        const char ch = sql[i];
        auto copyUntil = [&](size_t end) {
            end = std::min(end, n);
            out.append(sql, i, end - i);
            i = end;
        };
        // Literals and quoted or bracketed names are copied whole, a doubled closer staying
        // inside, so 'it''s ?' keeps its '?'; an unclosed one is copied to the end.
        if (ch == '\'' || ch == '"' || ch == '[') {
            const char close = ch == '[' ? ']' : ch;
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(j + 1);
        } else if (sql.compare(i, 2, "--") == 0) {
            // The line comment is copied up to its newline, which the plain-character branch
            // copies next.
            const size_t end = sql.find('\n', i);
            copyUntil(end == std::string::npos ? n : end);
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t end = sql.find("*/", i + 2);
            // An unclosed block comment takes the rest of the text.
            copyUntil(end == std::string::npos ? n : end + 2);
        } else if (ch == '?') {
            out += "@P" + std::to_string(next++);
            ++i;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

TOdbcProvider::TOdbcProvider() : FImpl(std::make_unique<TImpl>()) {}

TOdbcProvider::~TOdbcProvider() {
    try {
        Close();
    } catch (...) {
        // A destructor never throws; the driver releases the connection with the process at worst.
    }
}

void TOdbcProvider::Fail(short handleType, void* handle, const std::string& context) const {
    std::string message = context + ": " + Diagnostics(handleType, handle);
    // Only the first diagnostic record's SQLSTATE is checked; HYT00, the ODBC timeout state, gets
    // the command timeout wording.
    SQLCHAR state[6] = {0};
    if (SQL_SUCCEEDED(SQLGetDiagField(handleType, handle, 1, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr)) &&
        std::string(reinterpret_cast<char*>(state)) == "HYT00")
        message = CommandTimeoutMessage(FImpl->CommandTimeout, message);
    // Drivers may quote the connection string back; a password must never reach a message.
    if (FPassword.size() >= 3) ReplaceAll(message, FPassword, "***");
    throw EADOError(message);
}

void TOdbcProvider::CheckOpen() const {
    if (!FImpl->Connected) throw EADOError("The connection is closed");
}

bool TOdbcProvider::IsOpen() const { return FImpl->Connected; }

void TOdbcProvider::Open(const std::string& connectionString) {
    // Closing first means reopening drops the old connection and its cached state.
    Close();
    // A string this provider does not take raises EADOError before any handle is allocated.
    const std::string odbc = OdbcConnectionStringFor(connectionString);
    FMaskedOdbcString = MaskPasswords(odbc);
    // Kept so that failure messages can have the password replaced.
    FPassword = PasswordOf(odbc);
    SQLHENV env = Environment();
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        throw EADOError("Cannot make an ODBC connection: " + Diagnostics(SQL_HANDLE_ENV, env));
    // Login timeout of 30 seconds, passed as a pointer-sized integer as ODBC expects; its result
    // is not checked.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    // A writable zero-terminated copy for SQLDriverConnect, zeroed right after the call because it
    // holds the password.
    std::vector<SQLCHAR> in(odbc.begin(), odbc.end());
    in.push_back(0);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(in.begin(), in.end(), 0);
    if (!SQL_SUCCEEDED(rc)) {
        std::string message =
            "Cannot connect to the database (" + FMaskedOdbcString + "): " + Diagnostics(SQL_HANDLE_DBC, dbc);
        if (FPassword.size() >= 3) ReplaceAll(message, FPassword, "***");
        // The handle is freed before throwing, so a failed Open leaves Dbc null and Connected
        // false.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw EADOError(message);
    }
    FImpl->Dbc = dbc;
    FImpl->Connected = true;

    SQLCHAR name[256] = {0};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        FDbmsName = reinterpret_cast<char*>(name);
    // Any DBMS name without "sqlite", including an empty one when SQLGetInfo fails, gets the
    // SqlServer dialect.
    FDialect = rtl::LowerCase(FDbmsName).find("sqlite") != std::string::npos ? TDialect::SQLite : TDialect::SqlServer;
    if (IsSqlServerDbms(FDbmsName)) {
        std::string failure;
        {
            TStatementHandle st(dbc);
            // Only DBMS names containing "sql server" get this; the statement makes the session
            // read dates year-month-day.
            SQLCHAR set[] = "SET DATEFORMAT ymd";
            const SQLRETURN src = SQLExecDirect(st.get(), set, SQL_NTS);
            if (!SQL_SUCCEEDED(src) && src != SQL_NO_DATA) failure = Diagnostics(SQL_HANDLE_STMT, st.get());
        }
        // The statement handle is released in the inner block before Close frees the connection.
        if (!failure.empty()) {
            Close();
            throw EADOError("Cannot set the date format of the connection: " + failure);
        }
    }
}

bool IsSqlServerDbms(const std::string& dbmsName) {
    return rtl::LowerCase(dbmsName).find("sql server") != std::string::npos;
}

void TOdbcProvider::SetCommandTimeout(int seconds) { FImpl->CommandTimeout = seconds; }

void TOdbcProvider::Close() {
    // Cached state is reset even with no connection held, so a second Close only resets it and
    // returns.
    ForgetCatalogue();
    FNoCatalogueStamp = false;
    FHasInsertIdentity = false;
    FInsertIdentity = TValue{};
    if (FImpl->Dbc == SQL_NULL_HDBC) return;
    SQLHDBC dbc = FImpl->Dbc;
    // Dbc is cleared before the driver calls, so any later Close returns at the check above.
    FImpl->Dbc = SQL_NULL_HDBC;
    if (FImpl->Connected) {
        // An open transaction is not committed by closing.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
    }
    FImpl->Connected = false;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

TResultSet TOdbcProvider::Execute(const std::string& sql, const std::vector<TValue>& params) {
    CheckOpen();
    // SQLite text is split first: several statements run as a batch, which takes no parameters,
    // and a text with no statements returns an empty result.
    if (FDialect == TDialect::SQLite) {
        const auto statements = SplitSQLite(sql);
        if (statements.size() > 1) {
            if (!params.empty()) throw EADOError("Parameters are not supported in a statement batch: " + sql);
            return ExecuteBatch(sql);
        }
        if (statements.empty()) return TResultSet{};
        return Run(statements.front(), params, false);
    }
    return Run(sql, params, false);
}

TResultSet TOdbcProvider::ExecuteBatch(const std::string& sql) {
    CheckOpen();
    // SQL Server sends the whole batch as one text; SQLite runs its statements one by one.
    if (FDialect == TDialect::SqlServer) return Run(sql, {}, true);
    TResultSet last;
    std::int64_t changed = 0;
    bool anyChanged = false;
    for (const auto& statement : SplitSQLite(sql)) {
        TResultSet r = Run(statement, {}, false);
        if (r.RowsAffected >= 0) {
            changed += r.RowsAffected;
            anyChanged = true;
        }
        if (!r.Columns.empty()) last = std::move(r);
    }
    // With no result set, RowsAffected is the sum of the counts, or -1 when no statement gave one;
    // counts 2 and 3 give 5.
    if (last.Columns.empty()) last.RowsAffected = anyChanged ? changed : -1;
    return last;
}

struct TOdbcProvider::TRawResult {
    bool HasColumns = false;
    TResultSet Set;
};

namespace {

// A batch returns its last result with columns, or the total of its row counts; a single statement
// its first result with columns and its last row count.
template <typename TRaw>
TResultSet CombineResults(std::vector<TRaw>& results, bool batch) {
    TResultSet result;
    if (batch) {
        std::int64_t changed = 0;
        bool anyChanged = false;
        for (auto& r : results) {
            if (r.Set.RowsAffected >= 0) {
                changed += r.Set.RowsAffected;
                anyChanged = true;
            }
            if (r.HasColumns) result = std::move(r.Set);
        }
        // When a result with columns is kept it keeps its own count; otherwise counts 1, -1 and 4
        // give 5.
        if (result.Columns.empty()) result.RowsAffected = anyChanged ? changed : -1;
    } else {
        // The statement's own count comes last: counts of statements run by its triggers come first.
        bool haveRows = false;
        for (auto& r : results) {
            // Later results with columns are dropped; each count-only result overwrites the count,
            // so trigger count 3 followed by statement count 1 gives 1.
            if (r.HasColumns && !haveRows) {
                result.Columns = std::move(r.Set.Columns);
                result.Rows = std::move(r.Set.Rows);
                haveRows = true;
            } else if (!r.HasColumns && r.Set.RowsAffected >= 0) {
                result.RowsAffected = r.Set.RowsAffected;
            }
        }
    }
    return result;
}

}  // namespace

// Runs one text and drains every result it produces. A single statement returns its first result
// with columns and its last row count; a batch returns its last result with columns, or the total
// of its row counts.
TResultSet TOdbcProvider::Run(const std::string& sql, const std::vector<TValue>& params, bool batch, bool describe) {
    // On SQL Server the identity of an insert is only visible in the insert's own scope (a
    // parameterised statement runs inside sp_executesql), so it is read in the same text.
    const std::string keyword = FirstKeyword(sql);
    // Batches never get the identity query appended.
    const bool readIdentity = FDialect == TDialect::SqlServer && !batch && keyword == "insert";
    // The newline and ';' keep the appended SELECT apart from the statement; its result is removed
    // again by TakeInsertIdentity.
    const std::string text = readIdentity ? sql + "\n;SELECT SCOPE_IDENTITY() AS " + IdentityColumn : sql;

    // A rollback, an attach or a detach, and a failed statement (which may have rolled the transaction
    // back) can bring back a catalogue version seen before: kept answers go.
    if (keyword == "rollback" || keyword == "attach" || keyword == "detach") ForgetCatalogue();
    // Counts the exceptions in flight at construction; a higher count in the destructor means the
    // run is unwinding from a failure, so the catalogue is forgotten.
    struct TForgetOnFailure {
        TOdbcProvider& Provider;
        const int Failures = std::uncaught_exceptions();
        ~TForgetOnFailure() {
            if (std::uncaught_exceptions() > Failures) Provider.ForgetCatalogue();
        }
    } forgetOnFailure{*this};

    TStatementHandle st(FImpl->Dbc, FImpl->CommandTimeout);
    TOdbcParameterBinder binder(st.get());
    // Statements with parameters, and every SQLite statement, are prepared; other SQL Server text
    // runs directly.
    if (!params.empty() || FDialect == TDialect::SQLite) {
        SQLRETURN prc = SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
        if (!SQL_SUCCEEDED(prc)) Fail(SQL_HANDLE_STMT, st.get(), "Cannot prepare the statement " + sql);
        SQLSMALLINT expected = 0;
        // The count check is skipped when the driver cannot report it; a mismatch raises before
        // anything is bound.
        if (SQL_SUCCEEDED(SQLNumParams(st.get(), &expected)) && expected != static_cast<SQLSMALLINT>(params.size()))
            throw EADOError("The statement takes " + std::to_string(expected) + " parameter(s), " +
                            std::to_string(params.size()) + " given: " + sql);
        for (size_t i = 0; i < params.size(); ++i) binder.BindInput(static_cast<SQLUSMALLINT>(i + 1), params[i]);
    }
    // A prepared statement runs with SQLExecute: on SQLite always, on SQL Server whenever a
    // parameter was bound.
    SQLRETURN rc = binder.Empty() && FDialect != TDialect::SQLite
                       ? SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)
                       : SQLExecute(st.get());
    // SQL_NO_DATA, as from an update that touches no rows, is not an error.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st.get(), "Error in statement " + sql);

    std::vector<TRawResult> results = ReadResults(st.get(), sql);
    // After a batch FHasInsertIdentity is cleared, so LastIdentity falls back to @@IDENTITY; a
    // single non-insert statement leaves the earlier identity as it was.
    if (readIdentity)
        TakeInsertIdentity(results);
    else if (batch)
        FHasInsertIdentity = false;

    TResultSet result = CombineResults(results, batch);
    // Batches are never described.
    Complete(result, sql, params, describe && !batch);
    return result;
}

// Every result of the executed statement, in order: its columns and rows, or its row count.
std::vector<TOdbcProvider::TRawResult> TOdbcProvider::ReadResults(void* statement, const std::string& sql) {
    SQLHSTMT st = statement;
    std::vector<TRawResult> results;
    for (;;) {
        TRawResult raw;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        if (columns > 0) {
            raw.HasColumns = true;
            TOdbcRowReader reader(st);
            raw.Set.Columns = reader.DescribeColumns(columns, FDialect == TDialect::SQLite && !FGenericReading);
            // The SQLite driver names a column's database as its catalogue; Complete keeps it where writes
            // need it.
            for (size_t i = 0; FDialect == TDialect::SQLite && !FGenericReading && i < raw.Set.Columns.size(); ++i) {
                char schema[256] = {0};
                SQLSMALLINT length = 0;
                // Only columns tied to a table get a schema; a failing attribute call leaves it
                // empty.
                if (!raw.Set.Columns[i].Table.empty() &&
                    SQL_SUCCEEDED(SQLColAttribute(st, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_CATALOG_NAME, schema,
                                                  sizeof schema, &length, nullptr)))
                    raw.Set.Columns[i].Schema = schema;
            }
            for (;;) {
                SQLRETURN frc = SQLFetch(st);
                if (frc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(frc)) Fail(SQL_HANDLE_STMT, st, "Error reading the rows of " + sql);
                std::vector<TValue> row;
                size_t failed = 0;
                // On failure, failed holds the index of the column that could not be read.
                if (!reader.Read(row, failed, raw.Set.Columns, sql))
                    Fail(SQL_HANDLE_STMT, st, "Error reading column " + raw.Set.Columns[failed].Name + " of " + sql);
                raw.Set.Rows.push_back(std::move(row));
            }
        } else {
            SQLLEN count = -1;
            // RowsAffected is set only for a count of 0 or more.
            if (SQL_SUCCEEDED(SQLRowCount(st, &count)) && count >= 0) raw.Set.RowsAffected = count;
        }
        results.push_back(std::move(raw));
        SQLRETURN rc = SQLMoreResults(st);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st, "Error in statement " + sql);
    }
    return results;
}

// Keeps the identity an insert read in its own text and drops that result.
void TOdbcProvider::TakeInsertIdentity(std::vector<TRawResult>& results) {
    // Searched from the end, since the appended SELECT gives the last result; only a one-column
    // result with that alias matches.
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        if (it->HasColumns && it->Set.Columns.size() == 1 && it->Set.Columns[0].Name == IdentityColumn) {
            FInsertIdentity = it->Set.Rows.empty() ? TValue{} : it->Set.Rows[0][0];
            // SCOPE_IDENTITY returns a numeric that may read as a double; it becomes an integer,
            // so 42.0 gives 42.
            if (auto d = std::get_if<double>(&FInsertIdentity)) FInsertIdentity = static_cast<std::int64_t>(*d);
            FHasInsertIdentity = true;
            // std::next(it).base() is the forward iterator of the same element.
            results.erase(std::next(it).base());
            break;
        }
    }
}

TValue TOdbcProvider::LastIdentity() {
    CheckOpen();
    if (FDialect == TDialect::SQLite) {
        TResultSet r = Run("select last_insert_rowid()", {}, false, false);
        if (r.Rows.empty()) return {};
        const TValue& v = r.Rows[0][0];
        // last_insert_rowid() gives 0 when no row has been inserted on the connection, which comes
        // back as NULL.
        if (auto i = std::get_if<std::int64_t>(&v); i && *i == 0) return {};
        return v;
    }
    if (FHasInsertIdentity) return FInsertIdentity;
    // Identity of an insert made by a batch or a procedure: the session's last one.
    TResultSet r = Run("SELECT @@IDENTITY", {}, false, false);
    if (r.Rows.empty()) return {};
    TValue v = r.Rows[0][0];
    if (auto d = std::get_if<double>(&v)) v = static_cast<std::int64_t>(*d);
    return v;
}

void TOdbcProvider::BeginTransaction() {
    CheckOpen();
    // A transaction is autocommit turned off; Commit and Rollback turn it back on.
    if (!SQL_SUCCEEDED(
            SQLSetConnectAttr(FImpl->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        Fail(SQL_HANDLE_DBC, FImpl->Dbc, "Cannot begin a transaction");
}

void TOdbcProvider::Commit() {
    CheckOpen();
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, FImpl->Dbc, SQL_COMMIT)))
        Fail(SQL_HANDLE_DBC, FImpl->Dbc, "Cannot commit the transaction");
    // Autocommit comes back only after a successful commit; a failed commit throws first and
    // leaves it off.
    SQLSetConnectAttr(FImpl->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void TOdbcProvider::Rollback() {
    CheckOpen();
    // The catalogue is forgotten before rolling back, even if the rollback then fails.
    ForgetCatalogue();
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, FImpl->Dbc, SQL_ROLLBACK)))
        Fail(SQL_HANDLE_DBC, FImpl->Dbc, "Cannot roll the transaction back");
    SQLSetConnectAttr(FImpl->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

bool IsOdbcProviderConnectionString(const std::string& connectionString) {
    return IsOdbcConnectionString(connectionString) || IsSqlServerOleDbConnectionString(connectionString);
}

std::unique_ptr<TProvider> CreateOdbcProvider() { return std::make_unique<TOdbcProvider>(); }

void RegisterOdbcProvider() {
    RegisterProvider("ODBC", [](const std::string& connectionString) -> std::unique_ptr<TProvider> {
        // nullptr for strings this provider does not take.
        if (!IsOdbcProviderConnectionString(connectionString)) return nullptr;
        return CreateOdbcProvider();
    });
}

}  // namespace ado
