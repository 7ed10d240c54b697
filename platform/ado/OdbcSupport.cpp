/*
 * Holds helpers shared by the ODBC provider. Environment makes one ODBC 3 environment per process.
 * TStatementHandle owns a statement handle allocated on a connection and frees it on destruction.
 * Diagnostics collects a handle's diagnostic records, and both the handle constructor and GetLong
 * use it for their error text. FirstKeyword and SplitTableName only parse text.
 */
#include "platform/ado/OdbcSupport.h"

#include <cctype>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty what would be found at every position without moving forward, so it returns at
    // once.
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains what is not
    // matched again. For example, ReplaceAll on "aa" with "a" and "ab" gives "abab".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
}

SQLHENV Environment() {
    static std::once_flag once;
    static SQLHENV env = SQL_NULL_HENV;
    // If the allocation fails, the lambda still counts as run, so env stays null and every later
    // call throws.
    std::call_once(once, [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return;
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        env = h;
    });
    if (env == SQL_NULL_HENV) throw EADOError("The ODBC driver manager cannot be initialised");
    return env;
}

std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::string out;
    // Records are numbered from 1. The loop ends at the first call that fails, for example at
    // SQL_NO_DATA once the records run out.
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

TStatementHandle::TStatementHandle(SQLHDBC dbc, int queryTimeout) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FHandle))) {
        FHandle = SQL_NULL_HSTMT;
        // The diagnostics come from the connection handle, because no statement handle exists yet.
        throw EADOError("Cannot make an ODBC statement: " + Diagnostics(SQL_HANDLE_DBC, dbc));
    }
    // A driver that cannot keep a limit refuses or ignores it; the statement then runs without one.
    if (queryTimeout > 0)
        SQLSetStmtAttr(FHandle, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout)), 0);
}

TStatementHandle::~TStatementHandle() {
    if (FHandle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
}

bool GetLong(SQLHSTMT st, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out, std::string& error) {
    out.clear();
    char buf[8192];
    // For character data the driver writes a terminating NUL into each piece. A full piece
    // therefore holds 8191 bytes of text, and a binary piece holds 8192.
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
        // ind gives the bytes still left, or SQL_NO_TOTAL, which is taken as a full piece. For
        // example, 20000 characters are read as 8191, 8191 and then 3618.
        const bool truncated = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room;
        out.append(buf, truncated ? room : static_cast<size_t>(ind));
        if (!truncated) return true;
    }
}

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

std::pair<std::string, std::string> SplitTableName(const std::string& table) {
    auto unquote = [](std::string s) {
        s = rtl::Trim(s);
        if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
            s = s.substr(1, s.size() - 2);
        return s;
    };
    // The split is at the last dot, so "db.dbo.t" gives {"db.dbo", "t"}. Only the outer brackets
    // or quotes of each side are removed.
    const size_t dot = table.rfind('.');
    if (dot == std::string::npos) return {{}, unquote(table)};
    return {unquote(table.substr(0, dot)), unquote(table.substr(dot + 1))};
}

}  // namespace ado::odbc
