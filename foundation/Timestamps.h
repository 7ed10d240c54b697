#pragma once
// Timestamps: signed 32-bit counts of seconds from an epoch, turned into date-time numbers rounded
// to the whole second; the earliest and latest instant such a count can express.
#include "platform/rtl/SysUtils.h"

#include <cstdint>

// 0.0 before start-up; after it, 1980-01-01 00:00:00 and the instants of seconds -2^31 and 2^31-1.
extern rtl::TDateTime Epoch;
extern rtl::TDateTime MinTimestamp;
extern rtl::TDateTime MaxTimestamp;

// Sets Epoch to that instant (0 milliseconds) and recomputes MinTimestamp and MaxTimestamp. A date or
// time that does not exist raises EConvertError and leaves all three as they were.
void SetEpoch(int year, int month, int day, int hour, int minute, int second);

// The instant that many seconds after Epoch (before it when negative), rounded to the second.
rtl::TDateTime SecondsToDateTime(int32_t seconds);

// The value rounded to the nearest whole second; a count of seconds exactly halfway goes to the
// even one. The time of a negative value rounds on its own, toward or away from zero alike.
rtl::TDateTime RoundToSecond(rtl::TDateTime value);

// Start-up: the epoch becomes 1980-01-01 00:00:00.
void InitializeTimestamps();
