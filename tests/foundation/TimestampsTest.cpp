/*
 * Checks the conversion of signed 32-bit second counts to day-based date-times from a settable
 * epoch, the bounds that follow from that epoch, rounding to whole seconds, and that an impossible
 * epoch leaves every value as it was. SetUp and TearDown both reset the epoch, because SetEpoch
 * changes process-wide values that other tests read.
 */
#include "foundation/Timestamps.h"

#include <gtest/gtest.h>

using namespace rtl;

class TimestampsTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeTimestamps(); }
    void TearDown() override { InitializeTimestamps(); }

    // Prints to the millisecond so that a rounding error shows in the failure message.
    static std::string Text(TDateTime v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v); }
};

TEST_F(TimestampsTest, SecondsFromThe1980Epoch) {
    // The default epoch is day 29221, which prints as 1980-01-01 00:00:00. Counts are added to it
    // as seconds, and negative counts land before it.
    EXPECT_EQ(Epoch, 29221.0);
    struct {
        int32_t seconds;
        const char* expected;
    } cases[] = {
        {0, "1980-01-01 00:00:00.000"},          {86399, "1980-01-01 23:59:59.000"},
        {-1, "1979-12-31 23:59:59.000"},         {1, "1980-01-01 00:00:01.000"},
        {1468958709, "2026-07-19 20:05:09.000"}, {INT32_MAX, "2048-01-19 03:14:07.000"},
        {INT32_MIN, "1911-12-13 20:45:52.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(SecondsToDateTime(c.seconds)), c.expected) << c.seconds;
    EXPECT_EQ(SecondsToDateTime(0), 29221.0);
    // The bounds are the dates of the largest and smallest 32-bit counts, INT32_MAX and INT32_MIN
    // seconds from the epoch.
    EXPECT_EQ(SecondsToDateTime(INT32_MAX), MaxTimestamp);
    EXPECT_EQ(SecondsToDateTime(INT32_MIN), MinTimestamp);
    EXPECT_EQ(Text(MaxTimestamp), "2048-01-19 03:14:07.000");
    EXPECT_EQ(Text(MinTimestamp), "1911-12-13 20:45:52.000");
}

TEST_F(TimestampsTest, RoundsToTheNearestSecond) {
    TDateTime ten = EncodeDateTime(2016, 7, 20, 10, 0, 0, 0);
    // Values near a half are avoided: .400 rounds down and .600 up. A carry goes through the
    // minutes into the next day, so 23:59:59.700 becomes exactly 1.0.
    struct {
        TDateTime value;
        TDateTime expected;
    } cases[] = {
        {ten + EncodeTime(0, 0, 0, 400), ten},
        {ten + EncodeTime(0, 0, 0, 600), ten + EncodeTime(0, 0, 1, 0)},
        {ten + EncodeTime(0, 0, 59, 999), ten + EncodeTime(0, 1, 0, 0)},
        {EncodeTime(23, 59, 59, 700), 1.0},
        {EncodeTime(10, 0, 0, 400), EncodeTime(10, 0, 0, 0)},
        // A negative value: its time of day rounds as a negative fraction.
        {-0.25 - EncodeTime(0, 0, 0, 400), -0.25},
        {-1.25 - EncodeTime(0, 0, 0, 600), -1.25 - EncodeTime(0, 0, 1, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToSecond(c.value), c.expected) << Text(c.value);
    // A whole number of seconds comes back unchanged.
    for (int s : {0, 1, 59, 3600, 86399}) {
        // A day number plus a rounded time of day builds a value that already lies on a whole
        // second.
        TDateTime v = 42571 + RoundToSecond(s / 86400.0);
        EXPECT_EQ(RoundToSecond(v), v) << s;
    }
}

TEST_F(TimestampsTest, AnotherEpochMovesTheBoundsAlike) {
    // Moving the epoch by twenty years moves MinTimestamp and MaxTimestamp by the same twenty
    // years.
    SetEpoch(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(SecondsToDateTime(0), EncodeDate(2000, 1, 1));
    EXPECT_EQ(Text(MaxTimestamp), "2068-01-19 03:14:07.000");
    EXPECT_EQ(Text(MinTimestamp), "1931-12-13 20:45:52.000");
}

TEST_F(TimestampsTest, AnEpochThatDoesNotExistChangesNothing) {
    // Copies of the three values, used to check that each failed SetEpoch left them as they were.
    TDateTime epoch = Epoch, lo = MinTimestamp, hi = MaxTimestamp;
    struct {
        int y, m, d, h, n, s;
        const char* message;
    } cases[] = {
        {1980, 13, 1, 0, 0, 0, "Invalid argument to date encode"},
        {1980, 2, 30, 0, 0, 0, "Invalid argument to date encode"},
        {1980, 1, 1, 24, 0, 0, "Invalid argument to time encode"},
        {1980, 1, 1, 0, 60, 0, "Invalid argument to time encode"},
    };
    // Each case breaks either the date or the time part, and the matching encoder throws
    // EConvertError with its own message.
    for (const auto& c : cases) {
        try {
            SetEpoch(c.y, c.m, c.d, c.h, c.n, c.s);
            ADD_FAILURE() << c.message;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(Epoch, epoch);
        EXPECT_EQ(MinTimestamp, lo);
        EXPECT_EQ(MaxTimestamp, hi);
    }
}
