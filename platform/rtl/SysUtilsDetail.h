#pragma once
// Pieces the run-time library's conversion units share; not for use outside platform/rtl.
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl::detail {

// Raises EConvertError with the pattern's "%s" replaced by the text.
[[noreturn]] void ConvertError(const char* pattern, std::string_view text);

// Whether text holds what at pos, letters a to z compared without regard to case.
bool StartsNoCase(std::string_view text, size_t pos, std::string_view what);

// Days before each month, in a common year and in a leap year.
inline constexpr int CumulativeDays[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                              {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Whole days since 0001-01-01 (day 1) and milliseconds of the day.
struct TTimeStamp {
    int64_t Date;
    int Time;
};

TTimeStamp DateTimeToTimeStamp(TDateTime value);

// The shortest text of value with up to precision significant digits, in exponent form when
// the exponent falls outside the digits ("%g", FloatToStr).
std::string FormatGeneral(double value, int precision, char decimalSep);

}  // namespace rtl::detail
