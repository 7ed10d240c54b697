#pragma once
// Reads the rows of an ODBC statement's current result. Not for use outside platform/ado.
#include <sql.h>

#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado::odbc {

// How a column's values are fetched. TextOrNull reads text and takes a value the driver cannot
// give as NULL.
enum class TFetch { Text, TextByAffinity, Integer, Float, Bit, Timestamp, Time, Binary, TextOrNull };

class TOdbcRowReader {
public:
    explicit TOdbcRowReader(SQLHSTMT st) : FSt(st) {}

    // Describes the result's columns for a statement. byDeclaration: an SQLite data source read by
    // its declared column types (they are filled in later from the table's declaration).
    std::vector<TColumnInfo> DescribeColumns(SQLSMALLINT count, bool byDeclaration);
    // Describes the result's columns of a procedure: names and types; every value read as text.
    std::vector<TColumnInfo> DescribeProcedureColumns(SQLSMALLINT count);

    // Reads the fetched row. False when the driver cannot give a column's value: failedColumn then
    // names it, and the diagnostics are on the statement. A long value that fails midway raises
    // EADOError "Error reading column <name> of <sql>: <diagnostics>".
    bool Read(std::vector<TValue>& row, size_t& failedColumn, const std::vector<TColumnInfo>& columns,
              const std::string& sql);

private:
    TColumnInfo DescribeColumn(SQLUSMALLINT c, bool byDeclaration, TFetch& fetch);
    SQLRETURN ReadValue(SQLUSMALLINT c, TFetch fetch, TValue& value, const std::string& columnName,
                        const std::string& sql);

    SQLHSTMT FSt;
    std::vector<TFetch> FPlans;
};

}  // namespace ado::odbc
