/*
 * Binds ODBC statement parameters from TValue variants and reads output parameters back. Each bind
 * appends a TBuffer to FBuffers, a deque, so earlier buffers never move while the driver holds
 * pointers into them; procedure bindings also record the parameter and buffer pair in FBound.
 * StoreOutputs walks FBound after the statement's results are read and converts each non-input
 * buffer back into a TValue according to its C type.
 */
#include "platform/ado/OdbcParameterBinder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ado/OdbcSupport.h"
#include "platform/ado/OdbcTypes.h"
#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

namespace {

// A string is returned as is, integers and doubles through to_string (so 2.5 gives 2.500000); any
// other alternative, such as NULL, gives empty.
std::string AsText(const TValue& value) {
    if (auto s = std::get_if<std::string>(&value)) return *s;
    if (auto n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&value)) return std::to_string(*d);
    return {};
}

}  // namespace

std::string BareParameterName(std::string name) {
    // Only one leading '@' is removed, so "@@x" gives "@x"; lower case lets names match whatever
    // their case.
    return rtl::LowerCase(!name.empty() && name[0] == '@' ? name.substr(1) : name);
}

void TOdbcParameterBinder::BindInput(SQLUSMALLINT index, const TValue& value) {
    // The driver reads this buffer at execution, so it must stay in place; emplace_back on a deque
    // keeps earlier elements where they are.
    TBuffer& b = FBuffers.emplace_back();
    SQLRETURN rc;
    if (auto i = std::get_if<std::int64_t>(&value)) {
        b.Integer = *i;
        // Integers bind as BIGINT with no indicator, so they are never NULL here.
        rc = SQLBindParameter(FSt, index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.Integer, 0, nullptr);
    } else if (auto d = std::get_if<double>(&value)) {
        b.Float = *d;
        rc = SQLBindParameter(FSt, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.Float, 0, nullptr);
    } else if (auto s = std::get_if<std::string>(&value)) {
        // The text is copied into the buffer so the caller's value need not outlive the bind.
        b.Text = *s;
        b.Indicator = static_cast<SQLLEN>(b.Text.size());
        // An empty string still gets a column size of 1; above 8000, as for a 9000-byte string,
        // the SQL type becomes SQL_LONGVARCHAR.
        const SQLULEN size = std::max<SQLULEN>(1, b.Text.size());
        rc = SQLBindParameter(FSt, index, SQL_PARAM_INPUT, SQL_C_CHAR, size > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                              size, 0, b.Text.data(), static_cast<SQLLEN>(b.Text.size()), &b.Indicator);
    } else {
        // NULL, and any other alternative, binds as a one-character VARCHAR with the NULL
        // indicator and no data pointer.
        b.Indicator = SQL_NULL_DATA;
        rc = SQLBindParameter(FSt, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.Indicator);
    }
    if (!SQL_SUCCEEDED(rc))
        throw EADOError("Cannot bind parameter " + std::to_string(index) + ": " + Diagnostics(SQL_HANDLE_STMT, FSt));
}

SQLRETURN TOdbcParameterBinder::BindText(SQLUSMALLINT index, SQLSMALLINT io, const TProcParameter& p, bool isNull,
                                         bool in, const std::string& value, TBuffer& b) {
    // Blob parameters bind as bytes; every other type reaching here binds as character text.
    const bool binary = p.Type == TDataType::Blob;
    // Largest of the value's length, four bytes per declared character, and 1 for input or 8000
    // for output, plus one for a terminating zero; an output parameter of size 10 holding "abc"
    // gets max(3, 40, 8000) + 1 = 8001 bytes.
    const size_t capacity = std::max<size_t>({value.size(), static_cast<size_t>(std::max(p.Size, 0)) * 4,
                                              size_t{io == SQL_PARAM_INPUT ? 1u : 8000u}}) +
                            1;
    b.Out.assign(capacity, 0);
    std::copy(value.begin(), value.end(), b.Out.begin());
    b.CType = binary ? SQL_C_BINARY : SQL_C_CHAR;
    // For an output-only parameter the value is empty, so its indicator starts at 0 rather than
    // NULL.
    b.Indicator = isNull && in ? SQL_NULL_DATA : static_cast<SQLLEN>(value.size());
    // The declared size when positive, else the value's length with a floor of 1 for input or 8000
    // for output.
    const SQLULEN size =
        std::max<SQLULEN>(1, p.Size > 0 ? static_cast<SQLULEN>(p.Size)
                                        : std::max<size_t>(value.size(), io == SQL_PARAM_INPUT ? 1u : 8000u));
    return SQLBindParameter(FSt, index, io, b.CType, binary ? SQL_VARBINARY : SQL_VARCHAR, size, 0, b.Out.data(),
                            static_cast<SQLLEN>(b.Out.size()), &b.Indicator);
}

bool TOdbcParameterBinder::BindProcedureParameter(SQLUSMALLINT index, TProcParameter& p, const std::string& procedure) {
    TBuffer& b = FBuffers.emplace_back();
    const bool in = p.Direction == TParameterDirection::Input || p.Direction == TParameterDirection::InputOutput;
    const SQLSMALLINT io = p.Direction == TParameterDirection::Input         ? SQL_PARAM_INPUT
                           : p.Direction == TParameterDirection::InputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                             : SQL_PARAM_OUTPUT;
    // Output-only parameters count as NULL so that no input value is converted for them.
    const bool isNull = !in || IsNull(p.Value);
    SQLRETURN rc = SQL_SUCCESS;
    // A return value always binds as an integer, whatever its declared type.
    switch (p.Direction == TParameterDirection::ReturnValue ? TDataType::Integer : p.Type) {
    case TDataType::Integer:
    case TDataType::Boolean: {
        if (auto n = std::get_if<std::int64_t>(&p.Value))
            b.Integer = *n;
        else if (auto d = std::get_if<double>(&p.Value))
            b.Integer = static_cast<std::int64_t>(*d);
        else if (!isNull)
            b.Integer = std::atoll(AsText(p.Value).c_str());
        b.CType = SQL_C_SBIGINT;
        // On execution the driver writes the returned length or SQL_NULL_DATA into the indicator,
        // which StoreOutputs reads.
        b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
        rc = SQLBindParameter(FSt, index, io, SQL_C_SBIGINT, p.Type == TDataType::Boolean ? SQL_BIT : SQL_INTEGER, 0, 0,
                              &b.Integer, 0, &b.Indicator);
        break;
    }
    case TDataType::Float: {
        if (auto d = std::get_if<double>(&p.Value))
            b.Float = *d;
        else if (auto n = std::get_if<std::int64_t>(&p.Value))
            b.Float = static_cast<double>(*n);
        else if (!isNull)
            b.Float = std::atof(AsText(p.Value).c_str());
        b.CType = SQL_C_DOUBLE;
        b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
        rc = SQLBindParameter(FSt, index, io, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.Float, 0, &b.Indicator);
        break;
    }
    case TDataType::DateTime: {
        // A NULL value is not parsed; a value ParseTimestamp rejects raises before anything is
        // bound.
        if (!isNull && !ParseTimestamp(AsText(p.Value), b.Timestamp))
            throw EADOError("Parameter @" + BareParameterName(p.Name) + " of " + procedure +
                            " is not a date-time: " + AsText(p.Value));
        b.CType = SQL_C_TYPE_TIMESTAMP;
        b.Indicator = isNull && in ? SQL_NULL_DATA : 0;
        // Column size 23 with 3 fractional digits: date-times down to milliseconds.
        rc = SQLBindParameter(FSt, index, io, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &b.Timestamp, 0,
                              &b.Indicator);
        break;
    }
    default: rc = BindText(index, io, p, isNull, in, isNull ? std::string() : AsText(p.Value), b); break;
    }
    if (!SQL_SUCCEEDED(rc)) return false;
    // Only parameters the driver accepted are recorded, so StoreOutputs never reads a buffer that
    // was not bound.
    FBound.emplace_back(&p, &b);
    return true;
}

void TOdbcParameterBinder::StoreOutputs() {
    for (auto& [p, b] : FBound) {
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
            // Negative indicators other than NULL read as length 0; a longer length is cut to the
            // buffer, less the terminating zero for character data, so 9000 in an 8001-byte buffer
            // gives 8000.
            size_t n = b->Indicator >= 0 ? static_cast<size_t>(b->Indicator) : 0;
            n = std::min(n, b->Out.size() - (b->CType == SQL_C_CHAR ? 1 : 0));
            p->Value = std::string(b->Out.data(), n);
        }
        }
    }
}

}  // namespace ado::odbc
