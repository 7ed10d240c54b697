/*
 * Converts between integers, floating values and text. Integer parsing takes decimal digits with a
 * range check, or hexadecimal digits that wrap to the value's width. The Try forms report failure,
 * the plain forms pass it to ConvertError, and the Def forms return the default. Floats are
 * formatted by splitting them into significant digits and a decimal exponent, then laying these
 * out in fixed or E notation. Float text is rebuilt with a '.' separator and parsed in the C
 * locale, so the process locale cannot change the result.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rtl {

using namespace detail;

std::string IntToStr(int64_t value) { return std::to_string(value); }

// A negative value prints as the 16 hex digits of its bit pattern, so -1 gives "FFFFFFFFFFFFFFFF".
// The digits argument only pads with zeros and never cuts.
std::string IntToHex(int64_t value, int digits) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value), 16);
    std::string s(buf, r.ptr);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
    return s;
}

std::string IntToHex(int32_t value, int digits) {
    // Going through uint32_t keeps the 32-bit pattern, so -1 gives "FFFFFFFF" rather than 16
    // digits.
    return IntToHex(static_cast<int64_t>(static_cast<uint32_t>(value)), digits);
}

namespace {

// Leading blanks, sign, "$"/"0x"/"0X" hexadecimal or decimal digits, then the end.
// Decimal values must fit in [minValue, maxValue]; hexadecimal ones in hexLimit and then wrap.
bool ParseInteger(std::string_view s, int64_t minValue, int64_t maxValue, uint64_t hexLimit, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text fails here, and so does a sign or prefix with no digits after it. Trailing blanks
    // fail later, as non-digits.
    if (i >= s.size()) return false;
    uint64_t v = 0;
    if (hex) {
        for (; i < s.size(); ++i) {
            char c = s[i];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            // Overflow is checked before the multiply. With hexLimit 0xFFFFFFFF, "$100000000"
            // fails on its last digit, because 0x10000000 > 0xFFFFFFFF / 16.
            if (v > (hexLimit - d) / 16) return false;
            v = v * 16 + d;
        }
        // Hexadecimal names the bit pattern of the value's width.
        if (negative) v = 0ull - v;
        // For the 32-bit limit the pattern is cut to 32 bits and read as signed. So "$FFFFFFFF"
        // gives -1, and so does "-$1".
        out = hexLimit == 0xFFFFFFFFull ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                                        : static_cast<int64_t>(v);
        return true;
    }
    // This is the magnitude of minValue, found without overflowing. For int32 it is 2147483648, so
    // "-2147483648" parses while "2147483648" fails.
    uint64_t limit = negative ? static_cast<uint64_t>(-(minValue + 1)) + 1 : static_cast<uint64_t>(maxValue);
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        unsigned d = c - '0';
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // The negation is done in unsigned arithmetic, so the most negative value does not overflow as
    // a signed negation would.
    out = negative ? static_cast<int64_t>(0ull - v) : static_cast<int64_t>(v);
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
    int64_t v;
    // The 0xFFFFFFFF hex limit selects the 32-bit wrap in ParseInteger.
    if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0xFFFFFFFFull, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    return ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                        std::numeric_limits<uint64_t>::max(), value);
}

int32_t StrToInt(std::string_view text) {
    int32_t v;
    if (!TryStrToInt(text, v)) ConvertError("'%s' is not a valid integer value", text);
    return v;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64(std::string_view text) {
    int64_t v;
    if (!TryStrToInt64(text, v)) ConvertError("'%s' is not a valid integer value", text);
    return v;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
    int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

namespace {

// Significant digits (no trailing zeros) and decimal exponent: value = 0.d1d2d3... * 10^exponent.
struct TFloatDigits {
    std::string Digits;
    int Exponent = 0;
    bool Negative = false;
};

TFloatDigits FloatToDigits(double value, int precision) {
    TFloatDigits r;
    r.Negative = std::signbit(value) && value != 0;
    if (value == 0) return r;
    char buf[64];
    // Scientific notation with precision-1 fraction digits rounds to precision significant digits.
    // For example, 1234.5 at 15 gives "1.23450000000000e+03", which becomes digits "12345" and
    // exponent 4. Zero returns no digits, and -0 is not marked negative.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
    std::string_view s(buf, res.ptr - buf);
    auto e = s.find('e');
    for (char c : s.substr(0, e))
        if (c >= '0' && c <= '9') r.Digits += c;
    int exp10 = 0;
    // The '+' is skipped because from_chars takes no leading plus.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    r.Exponent = exp10 + 1;
    while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
    return r;
}

}  // namespace

std::string detail::FormatGeneral(double value, int precision, char decimalSep) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    TFloatDigits d = FloatToDigits(value, precision);
    if (d.Digits.empty()) return "0";
    std::string out = d.Negative ? "-" : "";
    int nd = static_cast<int>(d.Digits.size());
    // E notation is used when the exponent exceeds the precision or the value is below 0.0001. So
    // 0.00001 (digits "1", exponent -4) gives "1E-5", while 0.0001 (exponent -3) stays "0.0001".
    if (d.Exponent > precision || d.Exponent < -3) {
        out += d.Digits[0];
        if (nd > 1) {
            out += decimalSep;
            out += d.Digits.substr(1);
        }
        out += 'E';
        int e = d.Exponent - 1;
        if (e < 0) {
            out += '-';
            e = -e;
        }
        out += std::to_string(e);
        return out;
    }
    // For 0.05, digits "5" and exponent -1 give "0", the separator, one '0', then "5".
    if (d.Exponent <= 0) {
        out += '0';
        out += decimalSep;
        out.append(-d.Exponent, '0');
        out += d.Digits;
    } else if (nd <= d.Exponent) {
        out += d.Digits;
        out.append(d.Exponent - nd, '0');
    } else {
        out += d.Digits.substr(0, d.Exponent);
        out += decimalSep;
        out += d.Digits.substr(d.Exponent);
    }
    return out;
}

namespace {

locale_t CLocale() {
    // The C locale is made once, on first use, and kept for the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

std::string FloatToStr(double value) { return FormatGeneral(value, 15, FormatSettings.DecimalSeparator); }

bool TryStrToFloat(std::string_view text, double& value) {
    // Only spaces are trimmed; a tab makes the text fail.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    std::string s;
    size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
    size_t digits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') {
        s += text[i++];
        ++digits;
    }
    // Only the configured separator is accepted, so "1.5" fails when it is ','. It is written as
    // '.' for strtod_l in the C locale.
    if (i < e && text[i] == FormatSettings.DecimalSeparator) {
        s += '.';
        ++i;
        while (i < e && text[i] >= '0' && text[i] <= '9') {
            s += text[i++];
            ++digits;
        }
    }
    // At least one digit is needed before or after the separator: "5." and ".5" pass, "." and "-"
    // fail.
    if (digits == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        s += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
        size_t expDigits = 0;
        while (i < e && text[i] >= '0' && text[i] <= '9') {
            s += text[i++];
            ++expDigits;
        }
        // An exponent mark needs digits after it, so "1e" fails.
        if (expDigits == 0) return false;
    }
    if (i != e) return false;
    errno = 0;
    double v = strtod_l(s.c_str(), nullptr, CLocale());
    // Overflow to infinity fails, but an underflow keeps the small or zero result.
    if (errno == ERANGE && std::isinf(v)) return false;
    value = v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v;
    if (!TryStrToFloat(text, v)) ConvertError("'%s' is not a valid floating point value", text);
    return v;
}

double StrToFloatDef(std::string_view text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

}  // namespace rtl
