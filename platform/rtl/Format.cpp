/*
 * Expands a format string against a list of tagged arguments, with the conversions d, u, x, s, f,
 * n, e, g and p. FormatV copies plain text, turns "%%" into "%", and at each other "%" has
 * TFormatReader parse one conversion and hand out the next argument, which FormatArg turns into
 * text before FormatV pads it with blanks to the width. The reader keeps one argument index that
 * "*" widths, "index:" prefixes and the conversions all share, so an index prefix moves where
 * every later argument comes from. Floating-point text uses the separators in FormatSettings, and
 * a kind mismatch or a missing argument ends in ConvertError.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace rtl {

using namespace detail;

namespace {

// Groups the integer digits in threes from the right, after any minus sign and before the decimal
// separator: "-1234567.50" has n = 7 digits, so the separator goes before i = 1 and i = 4, giving
// "-1,234,567.50" when it is ','. A zero ThousandSeparator leaves the digits ungrouped.
std::string InsertThousands(const std::string& fixed, char decimalSep) {
    size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    size_t end = fixed.find(decimalSep, start);
    if (end == std::string::npos) end = fixed.size();
    std::string out = fixed.substr(0, start);
    size_t n = end - start;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && FormatSettings.ThousandSeparator) out += FormatSettings.ThousandSeparator;
        out += fixed[start + i];
    }
    out += fixed.substr(end);
    return out;
}

std::string FormatFixed(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // NaN and the infinities are written as words; all other values go through to_chars in fixed
    // notation with exactly `precision` decimals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string s(buf, r.ptr);
    auto dot = s.find('.');
    if (dot != std::string::npos) s[dot] = FormatSettings.DecimalSeparator;
    // A negative value that rounds to zero, such as -0.001 with precision 2 ("-0.00"), is written
    // "0.00"; the set "0.,", which holds both '.' and ',', is what lets the check see past a
    // decimal separator of either kind.
    if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.,", 1) == std::string::npos))
        s.erase(0, 1);  // no sign on a value that prints as zero
    return s;
}

std::string FormatScientific(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Precision counts significant digits and is kept within 1..17, so to_chars is asked for
    // precision - 1 digits after the point.
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    auto dot = mant.find('.');
    if (dot != std::string::npos) mant[dot] = FormatSettings.DecimalSeparator;
    int exp10 = 0;
    // from_chars does not accept a leading '+', so the parse starts after it; a '-' is read as
    // part of the number.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    std::string digits = std::to_string(exp10 < 0 ? -exp10 : exp10);
    // The exponent is written with a sign every time and at least three digits: 1234.5 at
    // precision 3 gives "1.23e+03" from to_chars and "1.23E+003" here.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return mant + "E" + (exp10 < 0 ? "-" : "+") + digits;
}

[[noreturn]] void InvalidFormat(std::string_view format) {
    ConvertError("Format '%s' invalid or incompatible with argument", format);
}

// One conversion after its "%": [index ":"] ["-"] [width] ["." precision] type.
struct TFormatSpec {
    // -1 in Width or Precision means that the spec does not give one.
    int Width = -1;
    int Precision = -1;
    bool Left = false;
    char Type = 0;
};

class TFormatReader {
public:
    // Keeps a view of the format and a reference to the arguments, so both must outlive the
    // reader.
    TFormatReader(std::string_view format, const std::vector<TVarRec>& args) : FFormat(format), FArgs(args) {}

    bool AtEnd() const { return FPos >= FFormat.size(); }
    char Next() { return FFormat[FPos++]; }
    bool Skip(char c) {
        if (FPos < FFormat.size() && FFormat[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    TFormatSpec ReadSpec() {
        TFormatSpec spec;
        int n;
        size_t save = FPos;
        // Digits followed by ':' select the argument index; otherwise the position is rewound and
        // those digits are read again as the width. "%1:d" sets the index to 1, while "%5d" finds
        // 'd' after the 5, rewinds, and takes 5 as the width.
        if (FPos < FFormat.size() && FFormat[FPos] >= '0' && FFormat[FPos] <= '9' && ReadNumber(n) &&
            FPos < FFormat.size() && FFormat[FPos] == ':') {
            FArgIndex = static_cast<size_t>(n);
            ++FPos;
        } else {
            FPos = save;
        }
        if (Skip('-')) spec.Left = true;
        if (ReadNumber(n)) spec.Width = n;
        if (Skip('.')) {
            // A '.' with no digits after it means precision 0.
            if (!ReadNumber(n)) n = 0;
            spec.Precision = n;
        }
        // A conversion cut off at the end of the format has no type letter and is rejected.
        if (AtEnd()) InvalidFormat(FFormat);
        // The type letter is lower-cased, so "%D" works the same as "%d".
        spec.Type = static_cast<char>(std::tolower(static_cast<unsigned char>(Next())));
        return spec;
    }

    const TVarRec& NextArg() {
        if (FArgIndex >= FArgs.size()) InvalidFormat(FFormat);
        return FArgs[FArgIndex++];
    }

private:
    // Digits, or "*" taking the width or precision from the next argument.
    bool ReadNumber(int& n) {
        // A "*" takes an integer argument and moves the same index on, so the value it supplies is
        // skipped by the conversion that follows.
        if (Skip('*')) {
            if (FArgIndex >= FArgs.size() || FArgs[FArgIndex].GetKind() != TVarRec::vInteger) InvalidFormat(FFormat);
            n = static_cast<int>(FArgs[FArgIndex++].AsInteger());
            return true;
        }
        if (AtEnd() || FFormat[FPos] < '0' || FFormat[FPos] > '9') return false;
        n = 0;
        while (FPos < FFormat.size() && FFormat[FPos] >= '0' && FFormat[FPos] <= '9')
            n = n * 10 + (FFormat[FPos++] - '0');
        return true;
    }

    std::string_view FFormat;
    const std::vector<TVarRec>& FArgs;
    size_t FPos = 0;
    size_t FArgIndex = 0;
};

std::string FormatInteger(const TFormatSpec& spec, const TVarRec& a) {
    int64_t v = a.AsInteger();
    // For 'u', a negative value is taken as its 32-bit unsigned pattern, so -1 prints as
    // 4294967295.
    if (spec.Type == 'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
    bool neg = v < 0;
    // The magnitude of a negative value is worked out in unsigned arithmetic so that INT64_MIN
    // converts too; an argument tagged unsigned is printed as uint64.
    std::string digits = neg ? std::to_string(static_cast<uint64_t>(0) - static_cast<uint64_t>(v))
                             : (a.IsUnsigned() ? std::to_string(static_cast<uint64_t>(v)) : std::to_string(v));
    // Precision pads with zeros after the sign: -42 with precision 4 gives "-0042".
    if (spec.Precision > static_cast<int>(digits.size())) digits.insert(0, spec.Precision - digits.size(), '0');
    return (neg ? "-" : "") + digits;
}

std::string FormatFloat(char type, int precision, double v) {
    // When no precision is given, f and n use 2 decimals, and e and g use 15 significant digits.
    if (type == 'f') return FormatFixed(v, precision < 0 ? 2 : precision);
    if (type == 'n')
        return InsertThousands(FormatFixed(v, precision < 0 ? 2 : precision), FormatSettings.DecimalSeparator);
    if (type == 'e') return FormatScientific(v, precision < 0 ? 15 : precision);
    return FormatGeneral(v, precision < 0 ? 15 : precision, FormatSettings.DecimalSeparator);
}

// The text of one argument, before padding to the width.
std::string FormatArg(const TFormatSpec& spec, const TVarRec& a, std::string_view format) {
    const int precision = spec.Precision;
    switch (spec.Type) {
    case 'd':
    case 'u':
        if (a.GetKind() != TVarRec::vInteger) InvalidFormat(format);
        return FormatInteger(spec, a);
    case 'x':
        if (a.GetKind() != TVarRec::vInteger) InvalidFormat(format);
        // A signed value from INT32_MIN to UINT32_MAX goes through the 32-bit overload, and an
        // unsigned or wider value goes through the 64-bit call.
        return a.IsUnsigned() || a.AsInteger() < std::numeric_limits<int32_t>::min() ||
                       a.AsInteger() > std::numeric_limits<uint32_t>::max()
                   ? IntToHex(a.AsInteger(), precision < 0 ? 0 : precision)
                   : IntToHex(static_cast<int32_t>(a.AsInteger()), precision < 0 ? 0 : precision);
    case 's': {
        if (a.GetKind() != TVarRec::vString) InvalidFormat(format);
        std::string s = a.AsString();
        // The precision cuts a string to that many bytes.
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(precision);
        return s;
    }
    case 'f':
    case 'n':
    case 'e':
    case 'g':
        if (a.GetKind() != TVarRec::vFloat) InvalidFormat(format);
        return FormatFloat(spec.Type, precision, a.AsFloat());
    case 'p':
        if (a.GetKind() != TVarRec::vPointer) InvalidFormat(format);
        return IntToHex(a.AsInteger(), 16);
    default: InvalidFormat(format);
    }
}

}  // namespace

std::string FormatV(std::string_view format, const std::vector<TVarRec>& args) {
    std::string out;
    TFormatReader reader(format, args);
    while (!reader.AtEnd()) {
        char c = reader.Next();
        if (c != '%') {
            out += c;
            continue;
        }
        if (reader.Skip('%')) {
            out += '%';
            continue;
        }
        TFormatSpec spec = reader.ReadSpec();
        std::string s = FormatArg(spec, reader.NextArg(), format);
        // Padding only ever adds blanks, so text longer than the width is never cut.
        if (spec.Width > static_cast<int>(s.size())) {
            if (spec.Left)
                s.append(spec.Width - s.size(), ' ');
            else
                s.insert(0, spec.Width - s.size(), ' ');
        }
        out += s;
    }
    return out;
}

}  // namespace rtl
