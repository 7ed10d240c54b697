/*
 * Checks how a format such as "YYYY-MM-DD" maps onto a value string. FormatLetterPos gives the
 * 1-based position of a letter's first run, and FormatLetterRunLength gives how many copies of it
 * follow from a start position. FormattedStrToDate and FormattedStrToDateTime read each piece of
 * the value at that position and length, without checking separators. The failure table pins the
 * exact EConvertError messages, and from them the order in which the pieces are parsed.
 */
#include "hos/FormattedStrToDateTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rtl;

// Positions are 1-based, and 0 means the letter is absent. A run counted from position 0 is
// therefore 0, so "not found" needs no special case.
TEST(FormatLetter, PositionAndRunLength) {
    struct Case {
        const char* format;
        const char* letter;
        int pos;
        int run;  // run length from pos
    };
    const Case cases[] = {
        {"YYYY-MM-DD", "Y", 1, 4},
        {"YYYY-MM-DD", "M", 6, 2},
        {"YYYY-MM-DD", "D", 9, 2},  // the end of the format ends the run
        {"YYYY-MM-DD", "H", 0, 0},
        {"yyyy-mm-dd", "Y", 0, 0},  // letters compare with case
        {"YYYY-MM-DD YYYY", "Y", 1, 4},
        {"DD/MM/YYYY", "Y", 7, 4},
        {"", "D", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.letter);
        EXPECT_EQ(c.pos, FormatLetterPos(c.format, c.letter));
        EXPECT_EQ(c.run, FormatLetterRunLength(c.format, c.letter, c.pos));
    }
    // A negative start counts nothing.
    EXPECT_EQ(0, FormatLetterRunLength("YYYY-MM-DD", "Y", -3));
    // From position 2, the Y's at 2, 3 and 4 remain, giving 3.
    EXPECT_EQ(3, FormatLetterRunLength("YYYY-MM-DD", "Y", 2));  // counts from any start
    // The test also pins 1 for any start past the format's end, the largest int included.
    EXPECT_EQ(1, FormatLetterRunLength("YYYY-MM-DD", "Y", 40));
    EXPECT_EQ(1, FormatLetterRunLength("YYYY-MM-DD", "Y", std::numeric_limits<int>::max()));
}

// Pieces are cut from the value by the format's positions alone. "2016x07y20" and trailing text
// such as ".250+00:00" do not affect the result.
TEST(FormattedStrToDateTime, ReadsPiecesByPositionAlone) {
    struct Case {
        const char* format;
        const char* value;
        int y, m, d, h, n, s;
    };
    // In "2016-07-2" the day run starts at 9 with length 2, but only "2" remains, so the day is 2.
    const Case cases[] = {
        {"YYYY-MM-DD", "2016-07-20", 2016, 7, 20, 0, 0, 0},
        {"YYYY-MM-DD", "2016/07/20", 2016, 7, 20, 0, 0, 0},
        {"YYYY-MM-DD", "2016x07y20", 2016, 7, 20, 0, 0, 0},
        {"DD/MM/YYYY", "20/07/2016", 2016, 7, 20, 0, 0, 0},
        {"YYYY-MM-DD", "2016-07-2", 2016, 7, 2, 0, 0, 0},              // piece shortened at the end
        {"YYYY-MM-DD YYYY", "2016-07-20 1999", 2016, 7, 20, 0, 0, 0},  // only the first run counts
        {"YYYY-MM-DD HH:NN:SS", "2016-07-20 14:05:09.250+00:00", 2016, 7, 20, 14, 5, 9},
        {"YYYY-MM-DD HH:NN:SS", "1999-12-31 23:59:59", 1999, 12, 31, 23, 59, 59},
        {"HH:NN:SS YYYY-MM-DD", "07:08:09 2016-02-29", 2016, 2, 29, 7, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.value);
        const TDateTime date = EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(date, FormattedStrToDate(c.format, c.value));
        // Only formats with hours go through the date-time path. Its result is expected to be the
        // date plus EncodeTime of the time pieces.
        if (std::string(c.format).find('H') != std::string::npos) {
            EXPECT_EQ(date + EncodeTime(c.h, c.n, c.s, 0), FormattedStrToDateTime(c.format, c.value));
        }
    }
}

// A letter missing from the format, or a value too short for a piece, yields an empty piece and so
// the '' message. In "20a6-0x-2y" all three pieces are bad, but '2y' is reported, so the day is
// parsed before month and year.
TEST(FormattedStrToDateTime, FailsWithTheRunTimeMessages) {
    struct Case {
        bool withTime;
        const char* format;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {false, "yyyy-mm-dd", "2016-07-20", "'' is not a valid integer value"},
        {false, "YYYY-MM-DD", "", "'' is not a valid integer value"},
        {false, "YYYY-MM-DD", "20a6-0x-2y", "'2y' is not a valid integer value"},  // day is read first
        {false, "YYYY-MM-DD", "2016-02-30", "Invalid argument to date encode"},
        {false, "YYYY-MM-DD", "0000-01-01", "Invalid argument to date encode"},
        {false, "YYYY-MM-DD", "2016-13-01", "Invalid argument to date encode"},
        {true, "YYYY-MM-DD HH:NN:SS", "2016-07-20 24:00:00", "Invalid argument to time encode"},
        {true, "YYYY-MM-DD HH:NN:SS", "2016-07-20 12:60:00", "Invalid argument to time encode"},
        {true, "YYYY-MM-DD HH:NN:SS", "2016-07-20 12:00:60", "Invalid argument to time encode"},
        {true, "YYYY-MM-DD HH:NN:SS", "2016-07-20 ab:cd:ef", "'ef' is not a valid integer value"},  // seconds first
        {true, "YYYY-MM-DD HH:NN:SS", "2016-13-20 ab:cd:ef", "Invalid argument to date encode"},    // date first
        {true, "YYYY-MM-DD HH:NN:SS", "2016-07-20", "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.value);
        try {
            // A call that returns normally falls through to ADD_FAILURE. Any exception other than
            // EConvertError escapes the loop and fails the test.
            if (c.withTime)
                FormattedStrToDateTime(c.format, c.value);
            else
                FormattedStrToDate(c.format, c.value);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            // The message must match exactly, quotes included.
            EXPECT_EQ(c.message, e.Message());
        }
    }
}
