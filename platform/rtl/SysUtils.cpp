/*
 * Holds the process-wide format settings and the error helpers that the conversion code shares. It
 * also splits a date-time number into whole days and milliseconds of the day.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <string.h>
#include <cctype>
#include <cmath>
#include <cstring>

namespace rtl {

TFormatSettings UnitedStatesFormatSettings() { return TFormatSettings{}; }

// Default-constructed, so the process starts with the United States values of TFormatSettings.
TFormatSettings FormatSettings;

namespace detail {

[[noreturn]] void ConvertError(const char* pattern, std::string_view text) {
    std::string msg = pattern;
    auto p = msg.find("%s");
    msg.replace(p, 2, std::string(text));
    throw EConvertError(msg);
}

bool StartsNoCase(std::string_view text, size_t pos, std::string_view what) {
    if (text.size() - pos < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) !=
            std::toupper(static_cast<unsigned char>(what[i])))
            return false;
    return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    auto ms = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
    TTimeStamp ts;
    // Days are truncated toward zero, and the time is taken from the magnitude. For example, 1.5
    // gives ms 129600000, Date 693595 and Time 43200000, while -1.25 gives ms -108000000, Date
    // 693593 and Time 21600000.
    ts.Date = DateDelta + ms / MSecsPerDay;
    ts.Time = static_cast<int>((ms < 0 ? -ms : ms) % MSecsPerDay);
    return ts;
}

}  // namespace detail

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // GNU strerror_r returns the text, which may not live in buf.
    const char* msg = strerror_r(errorCode, buf, sizeof buf);
    return msg ? msg : "";
}

}  // namespace rtl
