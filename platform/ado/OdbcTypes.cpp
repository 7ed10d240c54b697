/*
 * Converts between ODBC and SQLite type information and the provider's data types and text forms.
 * It covers the affinity of a declared SQLite type, text that reads fully as a number, SQLite
 * scripts split into single statements, SQL type codes mapped to TDataType, and date-times to and
 * from "YYYY-MM-DD hh:mm:ss[.mmm]" text. None of these functions keeps state.
 */
#include "platform/ado/OdbcTypes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/ado/OdbcSupport.h"
#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

namespace {

bool Has(const std::string& lowerText, const char* word) { return lowerText.find(word) != std::string::npos; }

}  // namespace

TAffinity AffinityOf(const std::string& declared) {
    const std::string t = rtl::LowerCase(declared);
    // The checks run in order: "int" anywhere wins, so "VARCHAR" gives Text, "BLOB" gives Blob,
    // and an unmatched or empty type such as "REAL" gives Numeric.
    if (Has(t, "int")) return TAffinity::Numeric;
    if (Has(t, "char") || Has(t, "clob") || Has(t, "text")) return TAffinity::Text;
    if (Has(t, "blob")) return TAffinity::Blob;
    return TAffinity::Numeric;
}

TValue NumberOrText(std::string text) {
    // Text with a leading blank stays text, and so does text with a trailing blank, because end
    // must reach the terminator.
    if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.front()))) {
        char* end = nullptr;
        errno = 0;
        const long long i = std::strtoll(text.c_str(), &end, 10);
        // A base-10 integer that overflows sets errno and falls through to the double attempt. For
        // example, "99999999999999999999" becomes 1e20.
        if (*end == 0 && errno == 0) return static_cast<std::int64_t>(i);
        errno = 0;
        const double d = std::strtod(text.c_str(), &end);
        // Text containing x or n stays text, which excludes hex, inf and nan forms. For example,
        // "1e3" gives 1000.0 and "0x1A" stays text.
        if (*end == 0 && errno == 0 && text.find_first_of("xXnN") == std::string::npos) return d;
    }
    return text;
}

std::vector<std::string> SplitSQLite(const std::string& sql) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != ';') continue;
        const std::string piece = sql.substr(start, i - start + 1);
        // sqlite3_complete decides whether the text up to this semicolon forms whole statements.
        // For example, "select 'a;b'; select 2" splits only after 'b', and the last statement
        // comes from the trailing text.
        if (!sqlite3_complete(piece.c_str())) continue;  // inside a literal, comment or trigger body
        std::string s = rtl::Trim(piece.substr(0, piece.size() - 1));
        if (!s.empty()) out.push_back(std::move(s));
        start = i + 1;
    }
    std::string rest = rtl::Trim(sql.substr(std::min(start, sql.size())));
    if (!rest.empty()) out.push_back(std::move(rest));
    return out;
}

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
    // Scale 0 with at most 18 digits fits an int64. For example, decimal(10,0) gives Integer,
    // while decimal(19,0) and decimal(10,2) give Float.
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

bool IsTimeOnly(SQLSMALLINT sqlType) {
    return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME || sqlType == SQL_SS_TIME2;
}

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
    std::string s = buf;
    // The fraction is in nanoseconds and is cut to milliseconds. For example, 123456789 gives
    // ".123", and anything under a millisecond is dropped.
    const unsigned ms = ts.fraction / 1000000u;
    if (ms != 0) {
        std::snprintf(buf, sizeof buf, ".%03u", ms);
        s += buf;
    }
    return s;
}

bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts) {
    ts = SQL_TIMESTAMP_STRUCT{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
    char sep = ' ';
    // A date alone is accepted, or a date followed by ' ' or 'T' and a time. %n records the offset
    // after the seconds and is not counted in got.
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
        // Up to nine fraction digits are right-padded to nanoseconds. For example, ".25" gives
        // 250000000.
        std::string digits = text.substr(static_cast<size_t>(n) + 1, 9);
        while (digits.size() < 9) digits += '0';
        ts.fraction = static_cast<SQLUINTEGER>(std::strtoul(digits.c_str(), nullptr, 10));
    }
    // Only month and day ranges are checked; the time fields are not.
    return mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

}  // namespace ado::odbc
