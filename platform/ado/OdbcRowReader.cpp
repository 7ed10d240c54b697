/*
 * Turns an ODBC statement's current result into column descriptions and rows of TValue.
 * DescribeColumns or DescribeProcedureColumns must run before Read: each fills FPlans with one
 * fetch plan per column, and Read walks those plans in column order, calling SQLGetData for each
 * column. A plan fixes the C type asked of the driver and the stored form: integers as int64,
 * floats as double, bits as 0 or 1, dates and times as formatted text, the rest as text or raw
 * bytes. A NULL leaves the default-constructed TValue in the row.
 */
#include "platform/ado/OdbcRowReader.h"

#include <sqlext.h>

#include <algorithm>

#include "platform/ado/OdbcSupport.h"
#include "platform/ado/OdbcTypes.h"

namespace ado::odbc {

// The name, base table, base column, type name and auto-unique flag are each asked of the driver
// separately; any that fails leaves its field empty. The chosen plan is handed back through fetch.
TColumnInfo TOdbcRowReader::DescribeColumn(SQLUSMALLINT c, bool byDeclaration, TFetch& fetch) {
    SQLHSTMT st = FSt;
    SQLCHAR name[512] = {0};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    SQLDescribeCol(st, c, name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable);
    TColumnInfo info;
    info.Name = reinterpret_cast<char*>(name);
    char attr[512] = {0};
    SQLSMALLINT attrLength = 0;
    SQLLEN numeric = 0;
    if (SQL_SUCCEEDED(SQLColAttribute(st, c, SQL_DESC_BASE_TABLE_NAME, attr, sizeof attr, &attrLength, nullptr)))
        info.Table = attr;
    // Cleared between calls so a call that fails without writing cannot leave the previous
    // attribute's text behind.
    attr[0] = 0;
    if (SQL_SUCCEEDED(SQLColAttribute(st, c, SQL_DESC_BASE_COLUMN_NAME, attr, sizeof attr, &attrLength, nullptr)))
        info.BaseColumn = attr;
    // A base column name is kept only together with a base table name.
    if (info.Table.empty()) info.BaseColumn.clear();
    attr[0] = 0;
    if (SQL_SUCCEEDED(SQLColAttribute(st, c, SQL_DESC_TYPE_NAME, attr, sizeof attr, &attrLength, nullptr)))
        info.DeclaredType = attr;
    // This attribute is numeric, so it comes back through the numeric pointer rather than the
    // character buffer.
    if (SQL_SUCCEEDED(SQLColAttribute(st, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &numeric)))
        info.Identity = numeric == SQL_TRUE;
    info.Nullable = nullable != SQL_NO_NULLS;

    // The driver's type, identity and nullability are overwritten here. A declared type without a
    // base table is dropped, and every value is fetched as text.
    if (byDeclaration) {
        // Types, sizes and keys come from the table's declaration, as the embedded provider reads them.
        info.Type = TDataType::Unknown;
        info.Identity = false;
        info.Nullable = true;
        if (info.Table.empty()) info.DeclaredType.clear();
        fetch = TFetch::TextByAffinity;
        return info;
    }
    info.Type = TypeOfSql(sqlType, size, digits);
    // Size is set only for String. For example, varchar(50) gives String with Size 50, while
    // nvarchar(max) gives Memo and leaves Size unset.
    if (info.Type == TDataType::String) info.Size = static_cast<int>(size);
    switch (info.Type) {
    case TDataType::Integer: fetch = TFetch::Integer; break;
    case TDataType::Float: fetch = TFetch::Float; break;
    case TDataType::Boolean: fetch = TFetch::Bit; break;
    // Time-only SQL types are fetched as time structures, and every other date-time as a
    // timestamp.
    case TDataType::DateTime: fetch = IsTimeOnly(sqlType) ? TFetch::Time : TFetch::Timestamp; break;
    case TDataType::Blob: fetch = TFetch::Binary; break;
    default: fetch = TFetch::Text; break;
    }
    return info;
}

std::vector<TColumnInfo> TOdbcRowReader::DescribeColumns(SQLSMALLINT count, bool byDeclaration) {
    std::vector<TColumnInfo> columns;
    // Cleared so that plans from an earlier result do not linger; plan i belongs to column i + 1.
    FPlans.clear();
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        TFetch fetch = TFetch::Text;
        columns.push_back(DescribeColumn(c, byDeclaration, fetch));
        FPlans.push_back(fetch);
    }
    return columns;
}

std::vector<TColumnInfo> TOdbcRowReader::DescribeProcedureColumns(SQLSMALLINT count) {
    std::vector<TColumnInfo> infos;
    // A negative count gives no plans. Every column is read as TextOrNull, so reading a
    // procedure's row never reports a failed column.
    FPlans.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), TFetch::TextOrNull);
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLCHAR cname[512] = {0};
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(FSt, c, cname, sizeof cname, &len, &type, &size, &digits, &nullable);
        TColumnInfo info;
        info.Name = reinterpret_cast<char*>(cname);
        info.Type = TypeOfSql(type, size, digits);
        infos.push_back(std::move(info));
    }
    return infos;
}

// Only the fixed-size fetches return the SQLGetData code. The text paths leave grc as SQL_SUCCESS
// and raise an exception on a reading error instead.
SQLRETURN TOdbcRowReader::ReadValue(SQLUSMALLINT c, TFetch fetch, TValue& value, const std::string& columnName,
                                    const std::string& sql) {
    SQLHSTMT st = FSt;
    SQLLEN ind = 0;
    SQLRETURN grc = SQL_SUCCESS;
    switch (fetch) {
    case TFetch::Integer: {
        SQLBIGINT v = 0;
        grc = SQLGetData(st, c, SQL_C_SBIGINT, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = static_cast<std::int64_t>(v);
        break;
    }
    case TFetch::Float: {
        double v = 0;
        grc = SQLGetData(st, c, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = v;
        break;
    }
    case TFetch::Bit: {
        unsigned char v = 0;
        grc = SQLGetData(st, c, SQL_C_BIT, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = std::int64_t{v != 0};
        break;
    }
    case TFetch::Timestamp: {
        SQL_TIMESTAMP_STRUCT v{};
        grc = SQLGetData(st, c, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind);
        if (SQL_SUCCEEDED(grc) && ind != SQL_NULL_DATA) value = FormatTimestamp(v);
        break;
    }
    case TFetch::Time: {
        SQL_TIME_STRUCT v{};
        grc = SQLGetData(st, c, SQL_C_TYPE_TIME, &v, sizeof v, &ind);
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
        const SQLSMALLINT cType = fetch == TFetch::Binary ? SQL_C_BINARY : SQL_C_CHAR;
        if (GetLong(st, c, cType, text, error)) {
            value = std::move(text);
        } else if (!error.empty()) {
            throw EADOError("Error reading column " + columnName + " of " + sql + ": " + error);
        }
        break;
    }
    case TFetch::TextOrNull: {
        std::string text, error;
        // A NULL or a driver error both leave value default, and no exception is raised.
        if (GetLong(st, c, SQL_C_CHAR, text, error)) value = std::move(text);
        break;
    }
    }
    return grc;
}

bool TOdbcRowReader::Read(std::vector<TValue>& row, size_t& failedColumn, const std::vector<TColumnInfo>& columns,
                          const std::string& sql) {
    row.clear();
    row.reserve(FPlans.size());
    // columns must hold at least as many entries as FPlans, because columns[i].Name is read for
    // each plan.
    for (size_t i = 0; i < FPlans.size(); ++i) {
        TValue value;
        if (!SQL_SUCCEEDED(ReadValue(static_cast<SQLUSMALLINT>(i + 1), FPlans[i], value, columns[i].Name, sql))) {
            // The row keeps the values read before the failing column.
            failedColumn = i;
            return false;
        }
        row.push_back(std::move(value));
    }
    return true;
}

}  // namespace ado::odbc
