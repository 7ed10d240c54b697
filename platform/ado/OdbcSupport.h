#pragma once
// What the ODBC provider's files share: the process's environment, statement handles, diagnostics,
// long values and statement and table names. Not for use outside platform/ado.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>

#include "platform/ado/OdbcProvider.h"
#include "platform/ado/Provider.h"

namespace ado::odbc {

// SQL Server types the ODBC headers of the driver manager do not name.
constexpr SQLSMALLINT SQL_SS_TIME2 = -154;
constexpr SQLSMALLINT SQL_SS_TIMESTAMPOFFSET = -155;

void ReplaceAll(std::string& text, const std::string& what, const std::string& with);

// One environment for the process, made on first use: ODBC 3 behaviour.
SQLHENV Environment();

// The driver's and the driver manager's diagnostics of a handle, one line each, "[state] text".
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

class TStatementHandle {
public:
    // A positive queryTimeout asks the driver to stop the statement after that many seconds.
    explicit TStatementHandle(SQLHDBC dbc, int queryTimeout = 0);
    ~TStatementHandle();
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
    SQLHSTMT get() const { return FHandle; }

private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// Reads a character or binary column whole, in pieces. False for NULL, and for an error, whose
// diagnostics then go to error.
bool GetLong(SQLHSTMT st, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out, std::string& error);

// The first keyword of a statement, comments and blanks skipped.
std::string FirstKeyword(const std::string& sql);

// "dbo.[vt_company]" -> {"dbo", "vt_company"}.
std::pair<std::string, std::string> SplitTableName(const std::string& table);

}  // namespace ado::odbc

namespace ado {

struct TOdbcProvider::TImpl {
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Connected = false;
    int CommandTimeout = 30;
};

}  // namespace ado
