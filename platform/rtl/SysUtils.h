#pragma once
// Run-time library: exceptions, date-time numbers, format settings, conversions and string helpers.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rtl {

// The root of every error the program raises; carries the message text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// The silent exception: aborts an operation without an error message.
class EAbort : public Exception {
public:
    explicit EAbort(std::string message = "Operation aborted") : Exception(std::move(message)) {}
};

class EConvertError : public Exception {
    using Exception::Exception;
};

class EInOutError : public Exception {
    using Exception::Exception;
};

// Raised by an operation that a class declares but does not carry out.
class EAbstractError : public Exception {
public:
    explicit EAbstractError(std::string message = "Abstract Error") : Exception(std::move(message)) {}
};

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

constexpr char PathDelim = '/';
constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int DateDelta = 693594;

// ---------------------------------------------------------------------------------------------
// Format settings: one process-wide set, United States values at start. Tests change it through
// ScopedFormatSettings, which puts the previous values back.

struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    std::string ShortDateFormat = "M/d/yyyy";
    std::string LongDateFormat = "dddd, MMMM d, yyyy";
    std::string ShortTimeFormat = "h:mm AMPM";
    std::string LongTimeFormat = "h:mm:ss AMPM";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    // Index 0 is Sunday.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Two-digit years fall in the window of this many years before the current year onward.
    int TwoDigitYearCenturyWindow = 50;
};

// The United States settings the process starts with.
TFormatSettings UnitedStatesFormatSettings();

extern TFormatSettings FormatSettings;

// Saves FormatSettings and puts them back when it goes out of scope.
class ScopedFormatSettings {
public:
    ScopedFormatSettings() : FSaved(FormatSettings) {}
    ~ScopedFormatSettings() { FormatSettings = FSaved; }
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings FSaved;
};

// ---------------------------------------------------------------------------------------------
// Date and time numbers

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

// "Invalid argument to date encode" / "Invalid argument to time encode" (EConvertError).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);

// The parts of a value, read after rounding it to the millisecond; the time of a negative
// value is its fraction taken without sign, as the date-time number defines it.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value);  // 1 = Sunday ... 7 = Saturday

// Whole part toward zero and the rest; both keep the sign of the value.
int64_t Trunc(double value);
double Int(double value);
double Frac(double value);
// Nearest integer, halves to the even neighbour.
int64_t Round(double value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Pattern letters: y yy yyyy, m mm mmm mmmm, d dd ddd dddd ddddd dddddd, h hh, n nn (or m mm
// right after an hour), s ss, z zzz, am/pm a/p ampm, c t tt, "/" and ":" as the separators of
// the settings, text in single or double quotes written as it stands.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string DateTimeToStr(TDateTime value);  // short date, then the long time unless midnight
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);

// Read by the short date format's order of day, month and year and the separators of the
// settings. Failures: "'%s' is not a valid date" / "... valid time" / "... valid date and time".
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// ---------------------------------------------------------------------------------------------
// Numbers

std::string IntToStr(int64_t value);
std::string IntToHex(int32_t value, int digits);
std::string IntToHex(int64_t value, int digits);

// Leading blanks, a sign, then decimal digits or hexadecimal after "$", "0x" or "0X"; nothing may
// follow. Failures: "'%s' is not a valid integer value" (EConvertError). Hexadecimal texts of up to
// 32 bits wrap to a negative Integer, as 32-bit values written in hexadecimal read back.
int32_t StrToInt(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
bool TryStrToInt(std::string_view text, int32_t& value);
int64_t StrToInt64(std::string_view text);
int64_t StrToInt64Def(std::string_view text, int64_t def);
bool TryStrToInt64(std::string_view text, int64_t& value);

// General format with 15 significant digits and the settings' decimal separator:
// fixed notation unless the value needs more than 15 integer digits or is below 0.0001.
std::string FloatToStr(double value);
// Blanks around, a sign, digits with the settings' decimal separator, an optional exponent.
// Failures and values beyond a double: "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double def);
bool TryStrToFloat(std::string_view text, double& value);

// ---------------------------------------------------------------------------------------------
// Strings

std::string Trim(std::string_view text);  // drops blanks and control characters at both ends
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);  // letters a to z only
std::string LowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);  // every letter of the UTF-8 text
std::string AnsiLowerCase(std::string_view text);
int CompareText(std::string_view a, std::string_view b);  // ASCII, without case
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
// The user's locale's comparison, without case (as lists of names are sorted for people).
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
std::string QuotedStr(std::string_view text);  // 'text' with every quote doubled

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view text, std::string_view oldPattern, std::string_view newPattern, int flags);

// ---------------------------------------------------------------------------------------------
// Format: "%" [index ":"] ["-"] [width] ["." precision] type; types d u x s f e g n p, "%%".
// Width and precision may be "*", taken from the arguments. A wrong argument for its type, or
// too few arguments: "Format '%s' invalid or incompatible with argument" (EConvertError).

class TVarRec {
public:
    enum Kind { vInteger, vFloat, vString, vPointer };
    TVarRec(bool v) : FKind(vInteger), FInt(v ? 1 : 0) {}
    TVarRec(char v) : FKind(vString), FStr(1, v) {}
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>, int> = 0>
    TVarRec(T v) : FKind(vInteger), FInt(static_cast<int64_t>(v)), FUnsigned(std::is_unsigned_v<T>) {}
    TVarRec(float v) : FKind(vFloat), FFloat(v) {}
    TVarRec(double v) : FKind(vFloat), FFloat(v) {}
    TVarRec(long double v) : FKind(vFloat), FFloat(static_cast<double>(v)) {}
    TVarRec(const char* v) : FKind(vString), FStr(v ? v : "") {}
    TVarRec(std::string v) : FKind(vString), FStr(std::move(v)) {}
    TVarRec(std::string_view v) : FKind(vString), FStr(v) {}
    TVarRec(const void* v) : FKind(vPointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}

    Kind GetKind() const { return FKind; }
    int64_t AsInteger() const { return FInt; }
    bool IsUnsigned() const { return FUnsigned; }
    double AsFloat() const { return FFloat; }
    const std::string& AsString() const { return FStr; }

private:
    Kind FKind;
    int64_t FInt = 0;
    bool FUnsigned = false;
    double FFloat = 0;
    std::string FStr;
};

std::string FormatV(std::string_view format, const std::vector<TVarRec>& args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatV(format, std::vector<TVarRec>{TVarRec(args)...});
}

// ---------------------------------------------------------------------------------------------
// File names (PathDelim is "/"; an extension starts at the last "." after the last delimiter)

std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // with its trailing delimiter
std::string ExtractFileDir(std::string_view path);   // without it
std::string ExtractFileExt(std::string_view path);   // with its dot; empty when none
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// The operating system's text for an error number (errno).
std::string SysErrorMessage(int errorCode);

}  // namespace rtl
