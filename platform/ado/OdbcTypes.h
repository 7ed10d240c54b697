#pragma once
// Column types and date-times as the ODBC provider reads and writes them. Not for use outside
// platform/ado.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado::odbc {

// ---- SQLite through ODBC (its declared types are read as the embedded provider reads them) ----

// SQLite keeps a value's own storage class; the ODBC driver hands every value over as text. These
// rules give back what SQLite stored: text in a column of text affinity stays text, elsewhere a
// value that reads fully as a number was stored as one.
enum class TAffinity { Text, Blob, Numeric };

TAffinity AffinityOf(const std::string& declared);
TValue NumberOrText(std::string text);

// Splits an SQLite text into its statements (the SQLite ODBC driver runs one per call).
std::vector<std::string> SplitSQLite(const std::string& sql);

// ---- SQL Server and other databases: types from the driver ----

TDataType TypeOfSql(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits);
bool IsTimeOnly(SQLSMALLINT sqlType);

// Date-times travel as 'YYYY-MM-DD HH:MM:SS', with milliseconds when the value has them (a value
// read back and compared in an optimistic update must match the stored one).
std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts);

// Reads 'YYYY-MM-DD[ HH:MM[:SS[.fff]]]' (also with 'T'); false for anything else.
bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts);

}  // namespace ado::odbc
