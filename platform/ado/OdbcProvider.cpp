#include "platform/rtl/SysUtils.h"
#include "platform/ado/OdbcProvider.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/ado/OdbcConnectionString.h"

namespace ado {

namespace {

// SQL Server types the ODBC headers of the driver manager do not name.
constexpr SQLSMALLINT SQL_SS_TIME2 = -154;
constexpr SQLSMALLINT SQL_SS_TIMESTAMPOFFSET = -155;

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
}

// One environment for the process, made on first use: ODBC 3 behaviour.
SQLHENV Environment() {
    static std::once_flag once;
    static SQLHENV env = SQL_NULL_HENV;
    std::call_once(once, [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return;
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        env = h;
    });
    if (env == SQL_NULL_HENV) throw EADOError("The ODBC driver manager cannot be initialised");
    return env;
}

// The driver's and the driver manager's diagnostics of a handle, one line each, "[state] text".
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::string out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR text[2048] = {0};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, text, sizeof text, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        if (!out.empty()) out += "\n";
        out += std::string("[") + reinterpret_cast<char*>(state) + "] " + reinterpret_cast<char*>(text);
    }
    return out.empty() ? std::string("unknown ODBC error") : out;
}

class TStatementHandle {
public:
    explicit TStatementHandle(SQLHDBC dbc) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FHandle))) {
            FHandle = SQL_NULL_HSTMT;
            throw EADOError("Cannot make an ODBC statement: " + Diagnostics(SQL_HANDLE_DBC, dbc));
        }
    }
    ~TStatementHandle() {
        if (FHandle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
    }
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
    SQLHSTMT get() const { return FHandle; }

private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// ---- SQLite through ODBC: mirror the embedded provider's reading of declared types ----

bool Has(const std::string& lowerText, const char* word) { return lowerText.find(word) != std::string::npos; }

TDataType SQLiteTypeOfDeclared(const std::string& declared) {
    const std::string t = rtl::LowerCase(declared);
    if (t.empty()) return TDataType::Unknown;
    if (Has(t, "bit") || Has(t, "bool")) return TDataType::Boolean;
    if (Has(t, "date") || Has(t, "time")) return TDataType::DateTime;
    if (Has(t, "int")) return TDataType::Integer;
    if (Has(t, "char") || Has(t, "clob")) return TDataType::String;
    if (Has(t, "text")) return t.find('(') != std::string::npos ? TDataType::String : TDataType::Memo;
    if (Has(t, "blob") || Has(t, "binary") || Has(t, "image")) return TDataType::Blob;
    if (Has(t, "real") || Has(t, "floa") || Has(t, "doub") || Has(t, "num") || Has(t, "dec") || Has(t, "money"))
        return TDataType::Float;
    return TDataType::String;
}

int SizeOfDeclared(const std::string& declared) {
    const size_t open = declared.find('(');
    return open == std::string::npos ? 0 : std::atoi(declared.c_str() + open + 1);
}

// SQLite keeps a value's own storage class; the ODBC driver hands every value over as text. These
// rules give back what SQLite stored: text in a column of text affinity stays text, elsewhere a
// value that reads fully as a number was stored as one.
enum class TAffinity { Text, Blob, Numeric };

TAffinity AffinityOf(const std::string& declared) {
    const std::string t = rtl::LowerCase(declared);
    if (Has(t, "int")) return TAffinity::Numeric;
    if (Has(t, "char") || Has(t, "clob") || Has(t, "text")) return TAffinity::Text;
    if (Has(t, "blob")) return TAffinity::Blob;
    return TAffinity::Numeric;
}

TValue NumberOrText(std::string text) {
    if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.front()))) {
        char* end = nullptr;
        errno = 0;
        const long long i = std::strtoll(text.c_str(), &end, 10);
        if (*end == 0 && errno == 0) return static_cast<std::int64_t>(i);
        errno = 0;
        const double d = std::strtod(text.c_str(), &end);
        if (*end == 0 && errno == 0 && text.find_first_of("xXnN") == std::string::npos) return d;
    }
    return text;
}

// Splits an SQLite text into its statements (the SQLite ODBC driver runs one per call).
std::vector<std::string> SplitSQLite(const std::string& sql) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != ';') continue;
        const std::string piece = sql.substr(start, i - start + 1);
        if (!sqlite3_complete(piece.c_str())) continue;  // inside a literal, comment or trigger body
        std::string s = rtl::Trim(piece.substr(0, piece.size() - 1));
        if (!s.empty()) out.push_back(std::move(s));
        start = i + 1;
    }
    std::string rest = rtl::Trim(sql.substr(std::min(start, sql.size())));
    if (!rest.empty()) out.push_back(std::move(rest));
    return out;
}

// ---- SQL Server and other databases: types from the driver ----

TDataType TypeOfSql(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_GUID:
            // varchar(max) and nvarchar(max) come with no size or a huge one.
            return size == 0 || size > 8000 ? TDataType::Memo : TDataType::String;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR: return TDataType::Memo;
        case SQL_BIT: return TDataType::Boolean;
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: return TDataType::Integer;
        case SQL_DECIMAL:
        case SQL_NUMERIC: return digits == 0 && size <= 18 ? TDataType::Integer : TDataType::Float;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: return TDataType::Float;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
        case SQL_SS_TIME2:
        case SQL_SS_TIMESTAMPOFFSET: return TDataType::DateTime;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: return TDataType::Blob;
        default: return TDataType::Unknown;
    }
}

bool IsTimeOnly(SQLSMALLINT sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME || sqlType == SQL_SS_TIME2; }

// Date-times travel as 'YYYY-MM-DD HH:MM:SS', with milliseconds when the value has them (a value
// read back and compared in an optimistic update must match the stored one).
std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
    std::string s = buf;
    const unsigned ms = ts.fraction / 1000000u;
    if (ms != 0) {
        std::snprintf(buf, sizeof buf, ".%03u", ms);
        s += buf;
    }
    return s;
}

// Reads 'YYYY-MM-DD[ HH:MM[:SS[.fff]]]' (also with 'T'); false for anything else.
bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts) {
    ts = SQL_TIMESTAMP_STRUCT{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
    char sep = ' ';
    const int got = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &n);
    if (got < 3) return false;
    if (got >= 4 && sep != ' ' && sep != 'T') return false;
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(mo);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(h);
    ts.minute = static_cast<SQLUSMALLINT>(mi);
    ts.second = static_cast<SQLUSMALLINT>(s);
    if (got == 7 && n > 0 && text[static_cast<size_t>(n)] == '.') {
        std::string digits = text.substr(static_cast<size_t>(n) + 1, 9);
        while (digits.size() < 9) digits += '0';
        ts.fraction = static_cast<SQLUINTEGER>(std::strtoul(digits.c_str(), nullptr, 10));
    }
    return mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

// How a column's values are fetched.
enum class TFetch { Text, TextByAffinity, Integer, Float, Bit, Timestamp, Time, Binary };

struct TColumnPlan {
    TFetch Fetch = TFetch::Text;
};

// Reads a character or binary column whole, in pieces.
bool GetLong(SQLHSTMT st, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out, std::string& error) {
    out.clear();
    char buf[8192];
    const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st, column, cType, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) return true;
        if (!SQL_SUCCEEDED(rc)) {
            error = Diagnostics(SQL_HANDLE_STMT, st);
            return false;
        }
        if (ind == SQL_NULL_DATA) return false;
        const size_t room = sizeof buf - terminator;
        const bool truncated = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room;
        out.append(buf, truncated ? room : static_cast<size_t>(ind));
        if (!truncated) return true;
    }
}

// A bound parameter's storage; it stays in place until the statement is done.
struct TParamBuffer {
    std::int64_t Integer = 0;
    double Float = 0;
    unsigned char Bit = 0;
    SQL_TIMESTAMP_STRUCT Timestamp{};
    std::string Text;
    std::vector<char> Out;  // output text or bytes
    SQLLEN Indicator = 0;
    SQLSMALLINT CType = SQL_C_CHAR;
};

void BindValue(SQLHSTMT st, SQLUSMALLINT index, const TValue& value, TParamBuffer& b) {
    SQLRETURN rc;
    if (auto i = std::get_if<std::int64_t>(&value)) {
        b.Integer = *i;
        rc = SQLBindParameter(st, index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.Integer, 0, nullptr);
    } else if (auto d = std::get_if<double>(&value)) {
        b.Float = *d;
        rc = SQLBindParameter(st, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.Float, 0, nullptr);
    } else if (auto s = std::get_if<std::string>(&value)) {
        b.Text = *s;
        b.Indicator = static_cast<SQLLEN>(b.Text.size());
        const SQLULEN size = std::max<SQLULEN>(1, b.Text.size());
        rc = SQLBindParameter(st, index, SQL_PARAM_INPUT, SQL_C_CHAR, size > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                              size, 0, b.Text.data(), static_cast<SQLLEN>(b.Text.size()), &b.Indicator);
    } else {
        b.Indicator = SQL_NULL_DATA;
        rc = SQLBindParameter(st, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.Indicator);
    }
    if (!SQL_SUCCEEDED(rc))
        throw EADOError("Cannot bind parameter " + std::to_string(index) + ": " + Diagnostics(SQL_HANDLE_STMT, st));
}

struct TRawResult {
    bool HasColumns = false;
    TResultSet Set;
};

// The first keyword of a statement, comments and blanks skipped.
std::string FirstKeyword(const std::string& sql) {
    size_t i = 0;
    const size_t n = sql.size();
    for (;;) {
        while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos) return {};
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i);
            if (i == std::string::npos) return {};
            i += 2;
        } else {
            break;
        }
    }
    size_t e = i;
    while (e < n && (std::isalpha(static_cast<unsigned char>(sql[e])) || sql[e] == '_')) ++e;
    return rtl::LowerCase(sql.substr(i, e - i));
}

// "dbo.[vt_company]" -> {"dbo", "vt_company"}.
std::pair<std::string, std::string> SplitTableName(const std::string& table) {
    auto unquote = [](std::string s) {
        s = rtl::Trim(s);
        if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
            s = s.substr(1, s.size() - 2);
        return s;
    };
    const size_t dot = table.rfind('.');
    if (dot == std::string::npos) return {{}, unquote(table)};
    return {unquote(table.substr(0, dot)), unquote(table.substr(dot + 1))};
}

const char* const IdentityColumn = "qd_identity";

}  // namespace

// The statement with its '?' markers named @P1, @P2, ... (the server's describe call needs names);
// markers inside literals, quoted names and comments are left alone.
std::string SqlWithNamedParameters(const std::string& sql) {
    std::string out;
    int next = 1;
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        const char ch = sql[i];
        auto copyUntil = [&](size_t end) {
            end = std::min(end, n);
            out.append(sql, i, end - i);
            i = end;
        };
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
            const size_t end = sql.find('\n', i);
            copyUntil(end == std::string::npos ? n : end);
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t end = sql.find("*/", i + 2);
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

struct TOdbcProvider::TImpl {
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Connected = false;
};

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
    // Drivers may quote the connection string back; a password must never reach a message.
    if (FPassword.size() >= 3) ReplaceAll(message, FPassword, "***");
    throw EADOError(message);
}

void TOdbcProvider::CheckOpen() const {
    if (!FImpl->Connected) throw EADOError("The connection is closed");
}

bool TOdbcProvider::IsOpen() const { return FImpl->Connected; }

void TOdbcProvider::Open(const std::string& connectionString) {
    Close();
    const std::string odbc = OdbcConnectionStringFor(connectionString);
    FMaskedOdbcString = MaskPasswords(odbc);
    FPassword = PasswordOf(odbc);
    SQLHENV env = Environment();
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        throw EADOError("Cannot make an ODBC connection: " + Diagnostics(SQL_HANDLE_ENV, env));
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    std::vector<SQLCHAR> in(odbc.begin(), odbc.end());
    in.push_back(0);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(in.begin(), in.end(), 0);
    if (!SQL_SUCCEEDED(rc)) {
        std::string message = "Cannot connect to the database (" + FMaskedOdbcString + "): " +
                              Diagnostics(SQL_HANDLE_DBC, dbc);
        if (FPassword.size() >= 3) ReplaceAll(message, FPassword, "***");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw EADOError(message);
    }
    FImpl->Dbc = dbc;
    FImpl->Connected = true;

    SQLCHAR name[256] = {0};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        FDbmsName = reinterpret_cast<char*>(name);
    FDialect = rtl::LowerCase(FDbmsName).find("sqlite") != std::string::npos ? TDialect::SQLite : TDialect::SqlServer;
}

void TOdbcProvider::Close() {
    FKeyCache.clear();
    FSQLiteColumns.clear();
    FHasInsertIdentity = false;
    FInsertIdentity = TValue{};
    if (FImpl->Dbc == SQL_NULL_HDBC) return;
    SQLHDBC dbc = FImpl->Dbc;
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
    if (last.Columns.empty()) last.RowsAffected = anyChanged ? changed : -1;
    return last;
}

// Runs one text and drains every result it produces. A single statement returns its first result
// with columns and its last row count; a batch returns its last result with columns, or the total
// of its row counts.
TResultSet TOdbcProvider::Run(const std::string& sql, const std::vector<TValue>& params, bool batch, bool describe) {
    // On SQL Server the identity of an insert is only visible in the insert's own scope (a
    // parameterised statement runs inside sp_executesql), so it is read in the same text.
    const bool readIdentity = FDialect == TDialect::SqlServer && !batch && FirstKeyword(sql) == "insert";
    const std::string text = readIdentity ? sql + "\n;SELECT SCOPE_IDENTITY() AS " + IdentityColumn : sql;

    TStatementHandle st(FImpl->Dbc);
    std::deque<TParamBuffer> buffers;
    if (!params.empty() || FDialect == TDialect::SQLite) {
        SQLRETURN prc = SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
        if (!SQL_SUCCEEDED(prc)) Fail(SQL_HANDLE_STMT, st.get(), "Cannot prepare the statement " + sql);
        SQLSMALLINT expected = 0;
        if (SQL_SUCCEEDED(SQLNumParams(st.get(), &expected)) && expected != static_cast<SQLSMALLINT>(params.size()))
            throw EADOError("The statement takes " + std::to_string(expected) + " parameter(s), " +
                            std::to_string(params.size()) + " given: " + sql);
        for (size_t i = 0; i < params.size(); ++i)
            BindValue(st.get(), static_cast<SQLUSMALLINT>(i + 1), params[i], buffers.emplace_back());
    }
    SQLRETURN rc = buffers.empty() && FDialect != TDialect::SQLite
                       ? SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)
                       : SQLExecute(st.get());
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st.get(), "Error in statement " + sql);

    std::vector<TRawResult> results;
    for (;;) {
        TRawResult raw;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st.get(), &columns);
        if (columns > 0) {
            raw.HasColumns = true;
            std::vector<TColumnPlan> plans;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                SQLCHAR name[512] = {0};
                SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
                SQLULEN size = 0;
                SQLDescribeCol(st.get(), c, name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable);
                TColumnInfo info;
                info.Name = reinterpret_cast<char*>(name);
                char attr[512] = {0};
                SQLSMALLINT attrLength = 0;
                SQLLEN numeric = 0;
                if (SQL_SUCCEEDED(SQLColAttribute(st.get(), c, SQL_DESC_BASE_TABLE_NAME, attr, sizeof attr, &attrLength, nullptr)))
                    info.Table = attr;
                attr[0] = 0;
                if (SQL_SUCCEEDED(SQLColAttribute(st.get(), c, SQL_DESC_BASE_COLUMN_NAME, attr, sizeof attr, &attrLength, nullptr)))
                    info.BaseColumn = attr;
                if (info.Table.empty()) info.BaseColumn.clear();
                attr[0] = 0;
                if (SQL_SUCCEEDED(SQLColAttribute(st.get(), c, SQL_DESC_TYPE_NAME, attr, sizeof attr, &attrLength, nullptr)))
                    info.DeclaredType = attr;
                if (SQL_SUCCEEDED(SQLColAttribute(st.get(), c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &numeric)))
                    info.Identity = numeric == SQL_TRUE;
                info.Nullable = nullable != SQL_NO_NULLS;

                TColumnPlan plan;
                if (FDialect == TDialect::SQLite && !FGenericReading) {
                    // Types, sizes and keys come from the table's declaration, as the embedded provider reads them.
                    info.Type = TDataType::Unknown;
                    info.Identity = false;
                    info.Nullable = true;
                    if (info.Table.empty()) info.DeclaredType.clear();
                    plan.Fetch = TFetch::TextByAffinity;
                } else {
                    info.Type = TypeOfSql(sqlType, size, digits);
                    if (info.Type == TDataType::String) info.Size = static_cast<int>(size);
                    switch (info.Type) {
                        case TDataType::Integer: plan.Fetch = TFetch::Integer; break;
                        case TDataType::Float: plan.Fetch = TFetch::Float; break;
                        case TDataType::Boolean: plan.Fetch = TFetch::Bit; break;
                        case TDataType::DateTime: plan.Fetch = IsTimeOnly(sqlType) ? TFetch::Time : TFetch::Timestamp; break;
                        case TDataType::Blob: plan.Fetch = TFetch::Binary; break;
                        default: plan.Fetch = TFetch::Text; break;
                    }
                }
                raw.Set.Columns.push_back(std::move(info));
                plans.push_back(plan);
            }
            for (;;) {
                SQLRETURN frc = SQLFetch(st.get());
                if (frc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(frc)) Fail(SQL_HANDLE_STMT, st.get(), "Error reading the rows of " + sql);
                std::vector<TValue> row;
                row.reserve(plans.size());
                for (size_t i = 0; i < plans.size(); ++i) {
                    const SQLUSMALLINT c = static_cast<SQLUSMALLINT>(i + 1);
                    SQLLEN ind = 0;
                    SQLRETURN grc = SQL_SUCCESS;
                    TValue value;
                    switch (plans[i].Fetch) {
                        case TFetch::Integer: {
                            SQLBIGINT v = 0;
                            grc = SQLGetData(st.get(), c, SQL_C_SBIGINT, &v, sizeof v, &ind);
                            if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = static_cast<std::int64_t>(v);
                            break;
                        }
                        case TFetch::Float: {
                            double v = 0;
                            grc = SQLGetData(st.get(), c, SQL_C_DOUBLE, &v, sizeof v, &ind);
                            if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = v;
                            break;
                        }
                        case TFetch::Bit: {
                            unsigned char v = 0;
                            grc = SQLGetData(st.get(), c, SQL_C_BIT, &v, sizeof v, &ind);
                            if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = std::int64_t{v != 0};
                            break;
                        }
                        case TFetch::Timestamp: {
                            SQL_TIMESTAMP_STRUCT v{};
                            grc = SQLGetData(st.get(), c, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind);
                            if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = FormatTimestamp(v);
                            break;
                        }
                        case TFetch::Time: {
                            SQL_TIME_STRUCT v{};
                            grc = SQLGetData(st.get(), c, SQL_C_TYPE_TIME, &v, sizeof v, &ind);
                            if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) {
                                // A time of day alone is a value of day zero.
                                SQL_TIMESTAMP_STRUCT ts{1899, 12, 30, v.hour, v.minute, v.second, 0};
                                value = FormatTimestamp(ts);
                            }
                            break;
                        }
                        case TFetch::Binary:
                        case TFetch::Text:
                        case TFetch::TextByAffinity: {
                            std::string text, error;
                            const SQLSMALLINT cType = plans[i].Fetch == TFetch::Binary ? SQL_C_BINARY : SQL_C_CHAR;
                            if (GetLong(st.get(), c, cType, text, error)) {
                                value = std::move(text);
                            } else if (!error.empty()) {
                                throw EADOError("Error reading column " + raw.Set.Columns[i].Name + " of " + sql +
                                                ": " + error);
                            }
                            break;
                        }
                    }
                    if (!SQL_SUCCEEDED(grc))
                        Fail(SQL_HANDLE_STMT, st.get(), "Error reading column " + raw.Set.Columns[i].Name + " of " + sql);
                    row.push_back(std::move(value));
                }
                raw.Set.Rows.push_back(std::move(row));
            }
        } else {
            SQLLEN count = -1;
            if (SQL_SUCCEEDED(SQLRowCount(st.get(), &count)) && count >= 0) raw.Set.RowsAffected = count;
        }
        results.push_back(std::move(raw));
        rc = SQLMoreResults(st.get());
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get(), "Error in statement " + sql);
    }

    if (readIdentity) {
        for (auto it = results.rbegin(); it != results.rend(); ++it) {
            if (it->HasColumns && it->Set.Columns.size() == 1 && it->Set.Columns[0].Name == IdentityColumn) {
                FInsertIdentity = it->Set.Rows.empty() ? TValue{} : it->Set.Rows[0][0];
                if (auto d = std::get_if<double>(&FInsertIdentity)) FInsertIdentity = static_cast<std::int64_t>(*d);
                FHasInsertIdentity = true;
                results.erase(std::next(it).base());
                break;
            }
        }
    } else if (batch) {
        FHasInsertIdentity = false;
    }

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
        if (result.Columns.empty()) result.RowsAffected = anyChanged ? changed : -1;
    } else {
        // The statement's own count comes last: counts of statements run by its triggers come first.
        bool haveRows = false;
        for (auto& r : results) {
            if (r.HasColumns && !haveRows) {
                result.Columns = std::move(r.Set.Columns);
                result.Rows = std::move(r.Set.Rows);
                haveRows = true;
            } else if (!r.HasColumns && r.Set.RowsAffected >= 0) {
                result.RowsAffected = r.Set.RowsAffected;
            }
        }
    }
    Complete(result, sql, params, describe && !batch);
    return result;
}

// Column details that need the table's catalogue, asked after the statement is done (a SQL Server
// connection without MARS runs one statement at a time).
void TOdbcProvider::Complete(TResultSet& result, const std::string& sql, const std::vector<TValue>& params,
                             bool describe) {
    if (FDialect == TDialect::SQLite && FGenericReading) return;
    if (FDialect == TDialect::SQLite) {
        for (size_t i = 0; i < result.Columns.size(); ++i) {
            TColumnInfo& c = result.Columns[i];
            if (!c.Table.empty()) {
                const auto& columns = SQLiteTableColumns(c.Table);
                auto it = std::find_if(columns.begin(), columns.end(),
                                       [&](const TTableColumn& t) { return rtl::LowerCase(t.Name) == rtl::LowerCase(c.BaseColumn); });
                if (it == columns.end()) {
                    // The driver names the alias, not the column, for an aliased column.
                    c.Table.clear();
                    c.BaseColumn.clear();
                    c.DeclaredType.clear();
                } else {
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
            c.Type = SQLiteTypeOfDeclared(c.DeclaredType);
            c.Size = SizeOfDeclared(c.DeclaredType);
            const TAffinity affinity = c.DeclaredType.empty() ? TAffinity::Numeric : AffinityOf(c.DeclaredType);
            for (auto& row : result.Rows) {
                TValue& v = row[i];
                if (auto s = std::get_if<std::string>(&v); s && affinity == TAffinity::Numeric) v = NumberOrText(*s);
            }
            // Expression columns have no declared type: take it from the first value.
            if (c.Type == TDataType::Unknown && !result.Rows.empty()) {
                const TValue& v = result.Rows.front()[i];
                if (std::holds_alternative<std::int64_t>(v)) c.Type = TDataType::Integer;
                else if (std::holds_alternative<double>(v)) c.Type = TDataType::Float;
                else if (std::holds_alternative<std::string>(v)) c.Type = TDataType::String;
            }
        }
        return;
    }
    if (describe && std::any_of(result.Columns.begin(), result.Columns.end(),
                                [](const TColumnInfo& c) { return c.Table.empty(); }))
        DescribeSources(result, sql, params);
    for (auto& c : result.Columns) {
        if (c.Table.empty() || c.BaseColumn.empty()) continue;
        const auto keys = KeyColumns(c.Table);
        c.Key = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return rtl::LowerCase(k) == rtl::LowerCase(c.BaseColumn); });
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
            TResultSet d = Run("SELECT source_table, source_column, is_identity_column, is_hidden "
                               "FROM sys.dm_exec_describe_first_result_set(CAST(? AS nvarchar(max)), CAST(? AS nvarchar(max)), 1) "
                               "ORDER BY column_ordinal",
                               {TValue{SqlWithNamedParameters(sql)},
                                declarations.empty() ? TValue{} : TValue{declarations}},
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

const std::vector<TOdbcProvider::TTableColumn>& TOdbcProvider::SQLiteTableColumns(const std::string& table) {
    const std::string name = SplitTableName(table).second;
    const std::string key = rtl::LowerCase(name);
    auto found = FSQLiteColumns.find(key);
    if (found != FSQLiteColumns.end()) return found->second;
    std::string quoted = "\"";
    for (char ch : name) {
        quoted += ch;
        if (ch == '"') quoted += '"';
    }
    quoted += "\"";
    std::vector<TTableColumn> columns;
    TStatementHandle st(FImpl->Dbc);
    const std::string sql = "PRAGMA table_info(" + quoted + ")";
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

TValue TOdbcProvider::LastIdentity() {
    CheckOpen();
    if (FDialect == TDialect::SQLite) {
        TResultSet r = Run("select last_insert_rowid()", {}, false, false);
        if (r.Rows.empty()) return {};
        const TValue& v = r.Rows[0][0];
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

std::vector<std::string> TOdbcProvider::KeyColumns(const std::string& table) {
    CheckOpen();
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
    SQLRETURN rc = SQLPrimaryKeys(st.get(), nullptr, 0,
                                  schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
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

TResultSet TOdbcProvider::ExecuteProc(const std::string& name, std::vector<TProcParameter>& params) {
    CheckOpen();
    if (FDialect == TDialect::SQLite)
        throw EADOError("Could not find stored procedure '" + name +
                        "': an SQLite database reached through ODBC has no stored procedures");
    FHasInsertIdentity = false;

    // The procedure's own parameter order, when the catalogue gives it, so that callers may
    // list parameters in any order.
    auto bare = [](std::string s) { return rtl::LowerCase(!s.empty() && s[0] == '@' ? s.substr(1) : s); };
    std::vector<std::string> order;
    {
        auto [schema, proc] = SplitTableName(name);
        TStatementHandle st(FImpl->Dbc);
        if (SQL_SUCCEEDED(SQLProcedureColumns(st.get(), nullptr, 0,
                                              schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                                              schema.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLCHAR*>(proc.data()),
                                              SQL_NTS, nullptr, 0))) {
            while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
                std::string column, error;
                SQLSMALLINT kind = 0;
                SQLLEN ind = 0;
                GetLong(st.get(), 4, SQL_C_CHAR, column, error);
                SQLGetData(st.get(), 5, SQL_C_SSHORT, &kind, sizeof kind, &ind);
                if (kind != SQL_RESULT_COL && kind != SQL_RETURN_VALUE) order.push_back(bare(column));
            }
        }
    }
    TProcParameter* returnValue = nullptr;
    std::vector<TProcParameter*> slots;  // nullptr: left to the procedure's default
    std::vector<TProcParameter*> rest;
    for (auto& p : params) {
        if (p.Direction == TParameterDirection::ReturnValue) returnValue = &p;
        else rest.push_back(&p);
    }
    bool ordered = !order.empty();
    for (auto* p : rest)
        if (std::find(order.begin(), order.end(), bare(p->Name)) == order.end()) ordered = false;
    if (ordered) {
        size_t last = 0;
        for (size_t i = 0; i < order.size(); ++i)
            for (auto* p : rest)
                if (bare(p->Name) == order[i]) last = i + 1;
        for (size_t i = 0; i < last; ++i) {
            auto it = std::find_if(rest.begin(), rest.end(), [&](TProcParameter* p) { return bare(p->Name) == order[i]; });
            slots.push_back(it == rest.end() ? nullptr : *it);
        }
    } else {
        slots = rest;
    }

    std::string call = returnValue ? "{? = call " + name : "{call " + name;
    if (!slots.empty()) {
        call += "(";
        for (size_t i = 0; i < slots.size(); ++i) call += std::string(i ? "," : "") + (slots[i] ? "?" : "");
        call += ")";
    }
    call += "}";

    TStatementHandle st(FImpl->Dbc);
    std::deque<TParamBuffer> buffers;
    std::vector<std::pair<TProcParameter*, TParamBuffer*>> bound;
    std::vector<TProcParameter*> markers;
    if (returnValue) markers.push_back(returnValue);
    for (auto* p : slots)
        if (p) markers.push_back(p);
    for (size_t i = 0; i < markers.size(); ++i) {
        TProcParameter& p = *markers[i];
        TParamBuffer& b = buffers.emplace_back();
        const SQLUSMALLINT index = static_cast<SQLUSMALLINT>(i + 1);
        const bool in = p.Direction == TParameterDirection::Input || p.Direction == TParameterDirection::InputOutput;
        const SQLSMALLINT io = p.Direction == TParameterDirection::Input         ? SQL_PARAM_INPUT
                               : p.Direction == TParameterDirection::InputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                                 : SQL_PARAM_OUTPUT;
        const bool isNull = !in || IsNull(p.Value);
        SQLRETURN rc = SQL_SUCCESS;
        auto asText = [&]() -> std::string {
            if (auto s = std::get_if<std::string>(&p.Value)) return *s;
            if (auto n = std::get_if<std::int64_t>(&p.Value)) return std::to_string(*n);
            if (auto d = std::get_if<double>(&p.Value)) return std::to_string(*d);
            return {};
        };
        switch (p.Direction == TParameterDirection::ReturnValue ? TDataType::Integer : p.Type) {
            case TDataType::Integer:
            case TDataType::Boolean: {
                if (auto n = std::get_if<std::int64_t>(&p.Value)) b.Integer = *n;
                else if (auto d = std::get_if<double>(&p.Value)) b.Integer = static_cast<std::int64_t>(*d);
                else if (!isNull) b.Integer = std::atoll(asText().c_str());
                b.CType = SQL_C_SBIGINT;
                b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
                rc = SQLBindParameter(st.get(), index, io, SQL_C_SBIGINT, p.Type == TDataType::Boolean ? SQL_BIT : SQL_INTEGER,
                                      0, 0, &b.Integer, 0, &b.Indicator);
                break;
            }
            case TDataType::Float: {
                if (auto d = std::get_if<double>(&p.Value)) b.Float = *d;
                else if (auto n = std::get_if<std::int64_t>(&p.Value)) b.Float = static_cast<double>(*n);
                else if (!isNull) b.Float = std::atof(asText().c_str());
                b.CType = SQL_C_DOUBLE;
                b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
                rc = SQLBindParameter(st.get(), index, io, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.Float, 0, &b.Indicator);
                break;
            }
            case TDataType::DateTime: {
                if (!isNull && !ParseTimestamp(asText(), b.Timestamp))
                    throw EADOError("Parameter @" + bare(p.Name) + " of " + name + " is not a date-time: " + asText());
                b.CType = SQL_C_TYPE_TIMESTAMP;
                b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
                rc = SQLBindParameter(st.get(), index, io, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &b.Timestamp, 0,
                                      &b.Indicator);
                break;
            }
            default: {
                const bool binary = p.Type == TDataType::Blob;
                const std::string value = isNull ? std::string() : asText();
                const size_t capacity = std::max<size_t>({value.size(), static_cast<size_t>(std::max(p.Size, 0)) * 4,
                                                          size_t{io == SQL_PARAM_INPUT ? 1u : 8000u}}) + 1;
                b.Out.assign(capacity, 0);
                std::copy(value.begin(), value.end(), b.Out.begin());
                b.CType = binary ? SQL_C_BINARY : SQL_C_CHAR;
                b.Indicator = isNull && in ? SQL_NULL_DATA : static_cast<SQLLEN>(value.size());
                const SQLULEN size = std::max<SQLULEN>(1, p.Size > 0 ? static_cast<SQLULEN>(p.Size) : std::max<size_t>(value.size(), io == SQL_PARAM_INPUT ? 1u : 8000u));
                rc = SQLBindParameter(st.get(), index, io, b.CType, binary ? SQL_VARBINARY : SQL_VARCHAR, size, 0,
                                      b.Out.data(), static_cast<SQLLEN>(b.Out.size()), &b.Indicator);
                break;
            }
        }
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get(), "Cannot bind parameter @" + bare(p.Name) + " of " + name);
        bound.emplace_back(&p, &b);
    }

    SQLRETURN rc = SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(call.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st.get(), "Error in procedure " + name);
    // Output values arrive only after every result of the call has been read.
    TResultSet result;
    bool haveRows = false;
    for (;;) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st.get(), &columns);
        if (columns > 0) {
            std::vector<TColumnInfo> infos;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                SQLCHAR cname[512] = {0};
                SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
                SQLULEN size = 0;
                SQLDescribeCol(st.get(), c, cname, sizeof cname, &len, &type, &size, &digits, &nullable);
                TColumnInfo info;
                info.Name = reinterpret_cast<char*>(cname);
                info.Type = TypeOfSql(type, size, digits);
                infos.push_back(std::move(info));
            }
            std::vector<std::vector<TValue>> rows;
            while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
                std::vector<TValue> row;
                for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                    std::string text, error;
                    if (GetLong(st.get(), c, SQL_C_CHAR, text, error)) row.emplace_back(std::move(text));
                    else row.emplace_back(std::monostate{});
                }
                rows.push_back(std::move(row));
            }
            if (!haveRows) {
                result.Columns = std::move(infos);
                result.Rows = std::move(rows);
                haveRows = true;
            }
        }
        rc = SQLMoreResults(st.get());
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get(), "Error in procedure " + name);
    }
    for (auto& [p, b] : bound) {
        if (p->Direction == TParameterDirection::Input) continue;
        if (b->Indicator == SQL_NULL_DATA) {
            p->Value = std::monostate{};
            continue;
        }
        switch (b->CType) {
            case SQL_C_SBIGINT: p->Value = b->Integer; break;
            case SQL_C_DOUBLE: p->Value = b->Float; break;
            case SQL_C_TYPE_TIMESTAMP: p->Value = FormatTimestamp(b->Timestamp); break;
            default: {
                size_t n = b->Indicator >= 0 ? static_cast<size_t>(b->Indicator) : 0;
                n = std::min(n, b->Out.size() - (b->CType == SQL_C_CHAR ? 1 : 0));
                p->Value = std::string(b->Out.data(), n);
            }
        }
    }
    return result;
}

void TOdbcProvider::BeginTransaction() {
    CheckOpen();
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(FImpl->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        Fail(SQL_HANDLE_DBC, FImpl->Dbc, "Cannot begin a transaction");
}

void TOdbcProvider::Commit() {
    CheckOpen();
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, FImpl->Dbc, SQL_COMMIT)))
        Fail(SQL_HANDLE_DBC, FImpl->Dbc, "Cannot commit the transaction");
    SQLSetConnectAttr(FImpl->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void TOdbcProvider::Rollback() {
    CheckOpen();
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
        if (!IsOdbcProviderConnectionString(connectionString)) return nullptr;
        return CreateOdbcProvider();
    });
}

}  // namespace ado
