/*
 * Converts between TDateTime values (days, with the time of day as the fraction) and calendar
 * fields, and reads the clock. Encoding counts 0001-01-01 as day one and subtracts DateDelta.
 * Decoding takes DateTimeToTimeStamp's day number and milliseconds and splits the days into 400-,
 * 100-, 4- and 1-year cycles. The Encode functions throw EConvertError where the Try forms return
 * false, and Now builds its value from local time through them.
 */
#include "platform/rtl/Forks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <cmath>
#include <ctime>

namespace rtl {

using namespace detail;

namespace {

bool DecodeDateFully(TDateTime value, int& year, int& month, int& day) {
    int64_t t = DateTimeToTimeStamp(value).Date;
    // Day numbers at or below zero fall before 0001-01-01; every field becomes zero.
    if (t <= 0) {
        year = month = day = 0;
        return false;
    }
    // The day counts of one year, four years, a century whose last year is not leap, and four
    // centuries.
    constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Counting from zero makes 0001-01-01 offset 0 of its 400-year cycle.
    --t;
    int64_t y = 1;
    while (t >= D400) {
        t -= D400;
        y += 400;
    }
    int64_t i = t / D100, d = t % D100;
    // i reaches 4 only at t = 146096, the last day of a 400-year cycle. That day belongs to the
    // fourth century, so it goes back to day 36524 of century 3.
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
    // In the same way, d = 1460 is the last day of a leap year, so it becomes day 365 of year 3.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    year = static_cast<int>(y);
    // table[m] is the number of days in the year's first m months, as DaysInMonth uses it. For
    // example, d = 31 passes table[1] = 31 and stops at table[2], giving February 1.
    const int* table = CumulativeDays[IsLeapYear(year) ? 1 : 0];
    int m = 1;
    while (d >= table[m]) ++m;
    month = m;
    day = static_cast<int>(d - table[m - 1] + 1);
    return true;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    // Any other month gives 0, so TryEncodeDate refuses every day for it.
    if (month < 1 || month > 12) return 0;
    const int* table = CumulativeDays[IsLeapYear(year) ? 1 : 0];
    return table[month] - table[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    int y = year - 1;
    // For 0001-01-01, y = 0 and no months precede, so days = 1, the same day one that
    // DecodeDateFully starts from.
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
    // Before the epoch the value is negative, and the time is subtracted so the fraction still
    // grows with the hour. Day -1 at 06:00 gives -1.25.
    return d >= 0 ? d + t : d - t;
}

// DecodeDateFully's result is dropped; fields are zero for days before 0001-01-01.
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

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
    int64_t d = DateTimeToTimeStamp(value).Date;
    // Day 1 yields 2, so 1 stands for Sunday and 7 for Saturday. The +7 keeps negative day numbers
    // in 0..6.
    return static_cast<int>((d % 7 + 7) % 7) + 1;  // day 1, 0001-01-01, was a Monday
}

int64_t Trunc(double value) { return static_cast<int64_t>(std::trunc(value)); }
double Int(double value) { return std::trunc(value); }
double Frac(double value) { return value - std::trunc(value); }
// nearbyint follows the current rounding mode; under the default, halves go to the even neighbour,
// so 2.5 gives 2.
int64_t Round(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    LocalTime(ts.tv_sec, local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return Int(Now()); }
TDateTime Time() { return Frac(Now()); }

}  // namespace rtl
