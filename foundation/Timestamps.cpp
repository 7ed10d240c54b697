/*
 * Holds the epoch and the instants a signed 32-bit second count can reach. SetEpoch sets Epoch
 * first and then derives both bounds through SecondsToDateTime, which rounds with RoundToSecond.
 */
#include "foundation/Timestamps.h"

#include <cmath>

using namespace rtl;

TDateTime Epoch = 0.0;
TDateTime MinTimestamp = 0.0;
TDateTime MaxTimestamp = 0.0;

namespace {

// One second in days, held at extended precision as the value nearest to 1/86400.
const long double OneSecond = 1.0L / 86400.0L;

}  // namespace

TDateTime RoundToSecond(TDateTime value) {
    double whole = std::trunc(value);
    double fraction = value - whole;
    // Only the day fraction is rounded, so the whole days stay exact. For a negative value, trunc
    // leaves the fraction negative, and it rounds on its own.
    long double count = std::nearbyintl(fraction / OneSecond);  // halves go to the even neighbour
    return static_cast<double>(whole + count * OneSecond);
}

TDateTime SecondsToDateTime(int32_t seconds) {
    double sum = static_cast<double>(static_cast<long double>(seconds) / 86400.0L + static_cast<long double>(Epoch));
    return RoundToSecond(sum);
}

void SetEpoch(int year, int month, int day, int hour, int minute, int second) {
    TDateTime epoch = EncodeDateTime(year, month, day, hour, minute, second, 0);
    Epoch = epoch;
    MinTimestamp = RoundToSecond(SecondsToDateTime(INT32_MIN));
    MaxTimestamp = RoundToSecond(SecondsToDateTime(INT32_MAX));
}

void InitializeTimestamps() { SetEpoch(1980, 1, 1, 0, 0, 0); }
