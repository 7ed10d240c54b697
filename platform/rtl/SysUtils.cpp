#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <string.h>

namespace rtl {

TFormatSettings UnitedStatesFormatSettings() { return TFormatSettings{}; }

TFormatSettings FormatSettings;

namespace {

[[noreturn]] void ConvertError(const char* pattern, std::string_view text) {
    std::string msg = pattern;
    auto p = msg.find("%s");
    msg.replace(p, 2, std::string(text));
    throw EConvertError(msg);
}

constexpr int CumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Whole days since 0001-01-01 (day 1) and milliseconds of the day.
struct TTimeStamp {
    int64_t Date;
    int Time;
};

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    auto ms = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
    TTimeStamp ts;
    ts.Date = DateDelta + ms / MSecsPerDay;
    ts.Time = static_cast<int>((ms < 0 ? -ms : ms) % MSecsPerDay);
    return ts;
}

bool DecodeDateFully(TDateTime value, int& year, int& month, int& day) {
    int64_t t = DateTimeToTimeStamp(value).Date;
    if (t <= 0) {
        year = month = day = 0;
        return false;
    }
    constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    --t;
    int64_t y = 1;
    while (t >= D400) {
        t -= D400;
        y += 400;
    }
    int64_t i = t / D100, d = t % D100;
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    i = d / D4;
    d = d % D4;
    y += i * 4;
    i = d / D1;
    d = d % D1;
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    year = static_cast<int>(y);
    const int* table = CumulativeDays[IsLeapYear(year) ? 1 : 0];
    int m = 1;
    while (d >= table[m]) ++m;
    month = m;
    day = static_cast<int>(d - table[m - 1] + 1);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    const int* table = CumulativeDays[IsLeapYear(year) ? 1 : 0];
    return table[month] - table[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int y = year - 1;
    int days = y * 365 + y / 4 - y / 100 + y / 400 + CumulativeDays[IsLeapYear(year) ? 1 : 0][month - 1] + day;
    date = static_cast<double>(days - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    time = static_cast<double>(hour * 3600000 + min * 60000 + sec * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) { DecodeDateFully(value, year, month, day); }

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int t = DateTimeToTimeStamp(value).Time;
    hour = t / 3600000;
    t %= 3600000;
    min = t / 60000;
    t %= 60000;
    sec = t / 1000;
    msec = t % 1000;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
    int64_t d = DateTimeToTimeStamp(value).Date;
    return static_cast<int>((d % 7 + 7) % 7) + 1;  // day 1, 0001-01-01, was a Monday
}

int64_t Trunc(double value) { return static_cast<int64_t>(std::trunc(value)); }
double Int(double value) { return std::trunc(value); }
double Frac(double value) { return value - std::trunc(value); }
int64_t Round(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                      static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return Int(Now()); }
TDateTime Time() { return Frac(Now()); }

// ---------------------------------------------------------------------------------------------
// FormatDateTime

namespace {

bool StartsNoCase(std::string_view text, size_t pos, std::string_view what) {
    if (text.size() - pos < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) !=
            std::toupper(static_cast<unsigned char>(what[i])))
            return false;
    return true;
}

void AppendNumber(std::string& out, int value, int digits) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < digits) out.append(digits - s.size(), '0');
    out += s;
}

class TDateTimeFormatter {
public:
    explicit TDateTimeFormatter(TDateTime value) : FValue(value) {
        DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
    }

    void Append(std::string_view format, int nesting) {
        if (format.empty()) return;
        if (nesting >= 2) return;  // a settings format that names itself stops here
        char lastToken = ' ';
        bool use12Hour = false;
        size_t p = 0;
        while (p < format.size()) {
            char starter = format[p];
            char token = static_cast<char>(std::toupper(static_cast<unsigned char>(starter)));
            ++p;
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            auto count = [&]() {
                int n = 1;
                while (p < format.size() && format[p] == starter) {
                    ++p;
                    ++n;
                }
                return n;
            };
            switch (token) {
            case 'Y': {
                int n = count();
                if (n <= 2)
                    AppendNumber(FOut, FYear % 100, 2);
                else
                    AppendNumber(FOut, FYear, 4);
                break;
            }
            case 'M': {
                int n = count();
                if (n <= 2)
                    AppendNumber(FOut, FMonth, n);
                else if (FMonth >= 1)
                    FOut += n == 3 ? FormatSettings.ShortMonthNames[FMonth - 1]
                                   : FormatSettings.LongMonthNames[FMonth - 1];
                break;
            }
            case 'D': {
                int n = count();
                int dow = DayOfWeek(FValue) - 1;
                switch (n) {
                case 1:
                case 2: AppendNumber(FOut, FDay, n); break;
                case 3: FOut += FormatSettings.ShortDayNames[dow]; break;
                case 4: FOut += FormatSettings.LongDayNames[dow]; break;
                case 5: Append(FormatSettings.ShortDateFormat, nesting + 1); break;
                default: Append(FormatSettings.LongDateFormat, nesting + 1); break;
                }
                break;
            }
            case 'H': {
                int n = count();
                // The 12-hour clock holds when an am/pm marker follows before the next hour.
                bool quoted = false;
                char quote = 0;
                for (size_t q = p; q < format.size(); ++q) {
                    char c = format[q];
                    if (quoted) {
                        if (c == quote) quoted = false;
                        continue;
                    }
                    if (c == '\'' || c == '"') {
                        quoted = true;
                        quote = c;
                    } else if (c == 'A' || c == 'a') {
                        if (StartsNoCase(format, q, "AM/PM") || StartsNoCase(format, q, "A/P") ||
                            StartsNoCase(format, q, "AMPM"))
                            use12Hour = true;
                        break;
                    } else if (c == 'H' || c == 'h') {
                        break;
                    }
                }
                int h = FHour;
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                AppendNumber(FOut, h, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                int n = count();
                AppendNumber(FOut, FMin, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                int n = count();
                AppendNumber(FOut, FSec, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                int n = count();
                AppendNumber(FOut, FMSec, n > 1 ? 3 : 1);
                break;
            }
            case 'T': {
                int n = count();
                Append(n == 1 ? FormatSettings.ShortTimeFormat : FormatSettings.LongTimeFormat, nesting + 1);
                break;
            }
            case 'C': {
                count();
                Append(FormatSettings.ShortDateFormat, nesting + 1);
                if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
                    FOut += ' ';
                    Append(FormatSettings.LongTimeFormat, nesting + 1);
                }
                break;
            }
            case 'A': {
                size_t start = p - 1;
                bool pm = FHour >= 12;
                if (StartsNoCase(format, start, "AM/PM")) {
                    FOut.append(format.substr(start + (pm ? 3 : 0), 2));
                    p = start + 5;
                    use12Hour = true;
                } else if (StartsNoCase(format, start, "A/P")) {
                    FOut += format[start + (pm ? 2 : 0)];
                    p = start + 3;
                    use12Hour = true;
                } else if (StartsNoCase(format, start, "AMPM")) {
                    FOut += pm ? FormatSettings.TimePMString : FormatSettings.TimeAMString;
                    p = start + 4;
                    use12Hour = true;
                } else {
                    FOut += starter;
                }
                break;
            }
            case '/':
                if (FormatSettings.DateSeparator) FOut += FormatSettings.DateSeparator;
                break;
            case ':':
                if (FormatSettings.TimeSeparator) FOut += FormatSettings.TimeSeparator;
                break;
            case '\'':
            case '"': {
                size_t end = format.find(starter, p);
                if (end == std::string_view::npos) end = format.size();
                FOut.append(format.substr(p, end - p));
                p = end < format.size() ? end + 1 : end;
                break;
            }
            default: FOut += starter; break;
            }
        }
    }

    std::string& Result() { return FOut; }

private:
    TDateTime FValue;
    int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec;
    std::string FOut;
};

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value) {
    TDateTimeFormatter f(value);
    if (format.empty())
        f.Append("C", 0);
    else
        f.Append(format, 0);
    return std::move(f.Result());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }
std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings.LongTimeFormat, value); }

// ---------------------------------------------------------------------------------------------
// Reading dates and times

namespace {

class TScanner {
public:
    explicit TScanner(std::string_view s) : S(s) {}
    std::string_view S;
    size_t Pos = 0;

    bool AtEnd() const { return Pos >= S.size(); }
    void Blanks() {
        while (Pos < S.size() && S[Pos] == ' ') ++Pos;
    }
    bool Number(int& n, int& len) {
        Blanks();
        size_t start = Pos;
        int v = 0;
        while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && v < 1000) {
            v = v * 10 + (S[Pos] - '0');
            ++Pos;
        }
        if (Pos == start) return false;
        n = v;
        len = static_cast<int>(Pos - start);
        return true;
    }
    bool Char(char c) {
        Blanks();
        if (Pos < S.size() && S[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool String(std::string_view what) {
        if (what.empty()) return false;
        Blanks();
        if (StartsNoCase(S, Pos, what)) {
            Pos += what.size();
            return true;
        }
        return false;
    }
};

enum TDateOrder { doMDY, doDMY, doYMD };

TDateOrder GetDateOrder(std::string_view format) {
    for (char c : format) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'D': return doDMY;
        case 'Y': return doYMD;
        case 'M': return doMDY;
        default: break;
        }
    }
    return doMDY;
}

int CurrentYear() {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

bool ScanDate(TScanner& sc, TDateTime& date) {
    TDateOrder order = GetDateOrder(FormatSettings.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(sc.Number(n1, l1) && sc.Char(FormatSettings.DateSeparator) && sc.Number(n2, l2))) return false;
    int y, m, d;
    if (sc.Char(FormatSettings.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        int yearLen;
        switch (order) {
        case doMDY: y = n3; yearLen = l3; m = n1; d = n2; break;
        case doDMY: y = n3; yearLen = l3; m = n2; d = n1; break;
        default: y = n1; yearLen = l1; m = n2; d = n3; break;
        }
        if (yearLen <= 2) {
            int window = FormatSettings.TwoDigitYearCenturyWindow;
            int base = CurrentYear() - window;
            y += base / 100 * 100;
            if (window > 0 && y < base) y += 100;
        }
    } else {
        y = CurrentYear();
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    sc.Char(FormatSettings.DateSeparator);
    sc.Blanks();
    return TryEncodeDate(y, m, d, date);
}

bool ScanTime(TScanner& sc, TDateTime& time) {
    int baseHour = -1;
    if (sc.String(FormatSettings.TimeAMString) || sc.String("AM"))
        baseHour = 0;
    else if (sc.String(FormatSettings.TimePMString) || sc.String("PM"))
        baseHour = 12;
    if (baseHour >= 0) sc.Blanks();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!sc.Number(hour, len)) return false;
    if (sc.Char(FormatSettings.TimeSeparator)) {
        if (!sc.Number(min, len)) return false;
        if (sc.Char(FormatSettings.TimeSeparator)) {
            if (!sc.Number(sec, len)) return false;
            if (sc.Char(FormatSettings.DecimalSeparator))
                if (!sc.Number(msec, len)) return false;
        }
    }
    if (baseHour < 0) {
        if (sc.String(FormatSettings.TimeAMString) || sc.String("AM"))
            baseHour = 0;
        else if (sc.String(FormatSettings.TimePMString) || sc.String("PM"))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    sc.Blanks();
    return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    TDateTime d;
    if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    TDateTime t;
    if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    TDateTime d, t = 0;
    if (ScanDate(sc, d)) {
        // Unlike a plain date, a date with a time must also be consumed to its end.
        if (sc.AtEnd() || (ScanTime(sc, t) && sc.AtEnd())) {
            value = d >= 0 ? d + t : d - t;
            return true;
        }
        return false;
    }
    return TryStrToTime(text, value);
}

TDateTime StrToDate(std::string_view text) {
    TDateTime v;
    if (!TryStrToDate(text, v)) ConvertError("'%s' is not a valid date", text);
    return v;
}

TDateTime StrToTime(std::string_view text) {
    TDateTime v;
    if (!TryStrToTime(text, v)) ConvertError("'%s' is not a valid time", text);
    return v;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v)) ConvertError("'%s' is not a valid date and time", text);
    return v;
}

TDateTime StrToDateDef(std::string_view text, TDateTime def) {
    TDateTime v;
    return TryStrToDate(text, v) ? v : def;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime def) {
    TDateTime v;
    return TryStrToDateTime(text, v) ? v : def;
}

// ---------------------------------------------------------------------------------------------
// Numbers

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int64_t value, int digits) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value), 16);
    std::string s(buf, r.ptr);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
    return s;
}

std::string IntToHex(int32_t value, int digits) {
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
            if (v > (hexLimit - d) / 16) return false;
            v = v * 16 + d;
        }
        // Hexadecimal names the bit pattern of the value's width.
        if (negative) v = 0ull - v;
        out = hexLimit == 0xFFFFFFFFull ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                                        : static_cast<int64_t>(v);
        return true;
    }
    uint64_t limit = negative ? static_cast<uint64_t>(-(minValue + 1)) + 1 : static_cast<uint64_t>(maxValue);
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        unsigned d = c - '0';
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    out = negative ? static_cast<int64_t>(0ull - v) : static_cast<int64_t>(v);
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
    int64_t v;
    if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0xFFFFFFFFull,
                      v))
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
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
    std::string_view s(buf, res.ptr - buf);
    auto e = s.find('e');
    for (char c : s.substr(0, e))
        if (c >= '0' && c <= '9') r.Digits += c;
    int exp10 = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    r.Exponent = exp10 + 1;
    while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
    return r;
}

std::string FormatGeneral(double value, int precision, char decimalSep) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    TFloatDigits d = FloatToDigits(value, precision);
    if (d.Digits.empty()) return "0";
    std::string out = d.Negative ? "-" : "";
    int nd = static_cast<int>(d.Digits.size());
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

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

std::string FloatToStr(double value) { return FormatGeneral(value, 15, FormatSettings.DecimalSeparator); }

bool TryStrToFloat(std::string_view text, double& value) {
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
    if (i < e && text[i] == FormatSettings.DecimalSeparator) {
        s += '.';
        ++i;
        while (i < e && text[i] >= '0' && text[i] <= '9') {
            s += text[i++];
            ++digits;
        }
    }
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
        if (expDigits == 0) return false;
    }
    if (i != e) return false;
    errno = 0;
    double v = strtod_l(s.c_str(), nullptr, CLocale());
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

// ---------------------------------------------------------------------------------------------
// Strings

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(0, e));
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LowerCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

namespace {

locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return loc;
}

// The user's collation (LC_COLLATE / LANG of the environment), with UTF-8 character classes.
locale_t UserCollation() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
        return l ? l : newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    }();
    return loc;
}

template <typename Map>
std::string MapUtf8(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            out += static_cast<char>(c);  // not UTF-8: keep the byte
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = text[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t m = static_cast<uint32_t>(map(static_cast<wint_t>(cp)));
        char buf[4];
        int n;
        if (m < 0x80) {
            buf[0] = static_cast<char>(m);
            n = 1;
        } else if (m < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (m >> 6));
            buf[1] = static_cast<char>(0x80 | (m & 0x3F));
            n = 2;
        } else if (m < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (m >> 12));
            buf[1] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (m & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (m >> 18));
            buf[1] = static_cast<char>(0x80 | ((m >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (m & 0x3F));
            n = 4;
        }
        out.append(buf, n);
        i += len;
    }
    return out;
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
    return MapUtf8(text, [](wint_t c) { return towupper_l(c, Utf8Locale()); });
}

std::string AnsiLowerCase(std::string_view text) {
    return MapUtf8(text, [](wint_t c) { return towlower_l(c, Utf8Locale()); });
}

int CompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

namespace {
inline unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

// Compares without allocating: names are compared this way on every field and column lookup.
int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = AsciiUpper(static_cast<unsigned char>(a[i]));
        const unsigned char y = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    std::string la = AnsiLowerCase(a), lb = AnsiLowerCase(b);
    int r = strcoll_l(la.c_str(), lb.c_str(), UserCollation());
    if (r == 0) r = la.compare(lb);  // collation ties between different texts: keep an order
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiLowerCase(a) == AnsiLowerCase(b); }

std::string QuotedStr(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view text, std::string_view sub) {
    return UpperCase(text).find(UpperCase(sub)) != std::string::npos;
}

std::string StringReplace(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                          int flags) {
    if (oldPattern.empty()) return std::string(text);
    // Folding letters a to z keeps every byte in place, so positions found in the folded text
    // hold in the original.
    std::string hay = (flags & rfIgnoreCase) ? UpperCase(text) : std::string(text);
    std::string needle = (flags & rfIgnoreCase) ? UpperCase(oldPattern) : std::string(oldPattern);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        out.append(text.substr(pos, f - pos));
        out.append(newPattern);
        pos = f + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(text.substr(pos));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Format

namespace {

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
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string s(buf, r.ptr);
    auto dot = s.find('.');
    if (dot != std::string::npos) s[dot] = FormatSettings.DecimalSeparator;
    if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.,", 1) == std::string::npos))
        s.erase(0, 1);  // no sign on a value that prints as zero
    return s;
}

std::string FormatScientific(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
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
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    std::string digits = std::to_string(exp10 < 0 ? -exp10 : exp10);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return mant + "E" + (exp10 < 0 ? "-" : "+") + digits;
}

}  // namespace

std::string FormatV(std::string_view format, const std::vector<TVarRec>& args) {
    auto invalid = [&]() -> std::string {
        ConvertError("Format '%s' invalid or incompatible with argument", format);
    };
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        auto readNumber = [&](int& n) -> bool {
            if (i < format.size() && format[i] == '*') {
                ++i;
                if (argIndex >= args.size() || args[argIndex].GetKind() != TVarRec::vInteger) invalid();
                n = static_cast<int>(args[argIndex++].AsInteger());
                return true;
            }
            if (i >= format.size() || format[i] < '0' || format[i] > '9') return false;
            n = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') n = n * 10 + (format[i++] - '0');
            return true;
        };
        int width = -1, precision = -1, n;
        bool left = false;
        size_t save = i;
        if (i < format.size() && format[i] >= '0' && format[i] <= '9' && readNumber(n) && i < format.size() &&
            format[i] == ':') {
            argIndex = static_cast<size_t>(n);
            ++i;
        } else {
            i = save;
        }
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        if (readNumber(n)) width = n;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(n)) n = 0;
            precision = n;
        }
        if (i >= format.size()) invalid();
        char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
        if (argIndex >= args.size()) invalid();
        const TVarRec& a = args[argIndex++];
        std::string s;
        switch (type) {
        case 'd':
        case 'u': {
            if (a.GetKind() != TVarRec::vInteger) invalid();
            int64_t v = a.AsInteger();
            if (type == 'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
            bool neg = v < 0;
            std::string digits = neg ? std::to_string(static_cast<uint64_t>(0) - static_cast<uint64_t>(v))
                                     : (a.IsUnsigned() ? std::to_string(static_cast<uint64_t>(v)) : std::to_string(v));
            if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
            s = (neg ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (a.GetKind() != TVarRec::vInteger) invalid();
            s = a.IsUnsigned() || a.AsInteger() < std::numeric_limits<int32_t>::min() ||
                        a.AsInteger() > std::numeric_limits<uint32_t>::max()
                    ? IntToHex(a.AsInteger(), precision < 0 ? 0 : precision)
                    : IntToHex(static_cast<int32_t>(a.AsInteger()), precision < 0 ? 0 : precision);
            break;
        }
        case 's': {
            if (a.GetKind() != TVarRec::vString) invalid();
            s = a.AsString();
            if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(precision);
            break;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            double v;
            if (a.GetKind() == TVarRec::vFloat)
                v = a.AsFloat();
            else
                invalid();
            if (type == 'f')
                s = FormatFixed(v, precision < 0 ? 2 : precision);
            else if (type == 'n')
                s = InsertThousands(FormatFixed(v, precision < 0 ? 2 : precision), FormatSettings.DecimalSeparator);
            else if (type == 'e')
                s = FormatScientific(v, precision < 0 ? 15 : precision);
            else
                s = FormatGeneral(v, precision < 0 ? 15 : precision, FormatSettings.DecimalSeparator);
            break;
        }
        case 'p': {
            if (a.GetKind() != TVarRec::vPointer) invalid();
            s = IntToHex(a.AsInteger(), 16);
            break;
        }
        default: invalid();
        }
        if (width > static_cast<int>(s.size())) {
            if (left)
                s.append(width - s.size(), ' ');
            else
                s.insert(0, width - s.size(), ' ');
        }
        out += s;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// File names

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    if (s.empty() || s.back() != PathDelim) s += PathDelim;
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    if (!s.empty() && s.back() == PathDelim) s.pop_back();
    return s;
}

std::string ExtractFileName(std::string_view path) {
    auto p = path.rfind(PathDelim);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
    auto p = path.rfind(PathDelim);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view path) {
    auto p = path.rfind(PathDelim);
    if (p == std::string_view::npos) return std::string();
    if (p == 0) return "/";  // the root keeps its delimiter
    return std::string(path.substr(0, p));
}

std::string ExtractFileExt(std::string_view path) {
    auto dot = path.rfind('.');
    auto delim = path.rfind(PathDelim);
    if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim)) return std::string();
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    std::string ext = ExtractFileExt(path);
    return std::string(path.substr(0, path.size() - ext.size())) + std::string(extension);
}

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // GNU strerror_r returns the text, which may not live in buf.
    const char* msg = strerror_r(errorCode, buf, sizeof buf);
    return msg ? msg : "";
}

}  // namespace rtl
