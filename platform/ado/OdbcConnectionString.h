#pragma once
// Connection strings of the ODBC provider: which strings it takes, the translation of an OLE DB
// string for SQL Server into an ODBC one, and masking of passwords for messages and logs.
#include <string>

namespace ado {

// The environment variable naming the ODBC driver that OLE DB strings for SQL Server are sent to.
inline constexpr const char* SqlServerOdbcDriverVariable = "QUARROW_SQLSERVER_ODBC_DRIVER";
inline constexpr const char* DefaultSqlServerOdbcDriver = "FreeTDS";

// The driver for SQL Server: the variable's value, else FreeTDS.
std::string SqlServerOdbcDriver();

// `Driver=...`, `DSN=...` or `FileDSN=...` without a `Provider` key: goes to the driver manager as it is.
bool IsOdbcConnectionString(const std::string& connectionString);

// `Provider=SQLOLEDB...`, `SQLNCLI...` or `MSOLEDBSQL...` (any version suffix).
bool IsSqlServerOleDbConnectionString(const std::string& connectionString);

// Translates an OLE DB string for SQL Server into an ODBC string for `driver`. Data Source may be
// `host`, `host\instance`, `host,port` or `host\instance,port` (a port wins over an instance name).
// Integrated Security becomes Trusted_Connection; Persist Security Info and other OLE DB-only keys
// are dropped. For FreeTDS the port goes into its own key and TDS_Version=7.4 and
// ClientCharset=UTF-8 are added unless the string sets them.
std::string TranslateOleDbToOdbc(const std::string& oleDbString, const std::string& driver);

// The string handed to the driver manager for a connection string the ODBC provider takes; raises
// EADOError for any other string.
std::string OdbcConnectionStringFor(const std::string& connectionString);

// The string with the value of every Password / PWD key replaced by "***".
std::string MaskPasswords(const std::string& connectionString);

// The password of a connection string (Password or PWD), empty when none.
std::string PasswordOf(const std::string& connectionString);

}  // namespace ado
