/*
 * Pins down, by example, how SysUtils encodes and decodes dates, formats and parses dates and
 * numbers, and handles strings, Format directives and path names. Most tests walk a table of
 * inputs with expected results and stream the input into each failure, so a failing row names
 * itself. Tests that change the global FormatSettings first create a ScopedFormatSettings, which
 * puts the previous settings back when it leaves scope. Without it, a change would leak into later
 * tests that parse with the settings as they find them.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rtl;

namespace {

// Returns the message of the EConvertError that f raises, or "no error" when f returns normally;
// any other exception passes through. The plain function pointer lets only captureless lambdas be
// passed.
std::string ConvertMessage(void (*f)()) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "no error";
}

}  // namespace

// A date is a count of days from 1899-12-30 held in a double, so 1899-12-31 is 1 and 1900-01-01 is
// 2. The range runs from year 1 to year 9999.
TEST(DateEncoding, KnownDaysAndTheirParts) {
    struct Case {
        int y, m, d;
        double value;
    } cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 29, -1},   {1900, 1, 1, 2},    {1980, 1, 1, 29221},
        {2000, 2, 29, 36585}, {2016, 7, 20, 42571}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        // Packing the parts as yyyymmdd lets one check report all three; 2016-07-20 becomes
        // 20160720.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.value;
    }
}

// 1900 is no leap year because it divides by 100 but not by 400, and years 0 and 10000 fall
// outside 1..9999.
TEST(DateEncoding, RejectsDaysAndTimesThatDoNotExist) {
    struct {
        int y, m, d;
    } badDates[] = {{2016, 2, 30}, {2015, 2, 29}, {1900, 2, 29}, {2016, 13, 1}, {2016, 0, 1}, {0, 1, 1}, {10000, 1, 1}};
    for (const auto& b : badDates) {
        // The value 7 checks that a failed TryEncodeDate leaves its output untouched.
        TDateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, v));
        EXPECT_EQ(v, 7);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    EXPECT_EQ(ConvertMessage([] { EncodeDate(2016, 2, 30); }), "Invalid argument to date encode");
    EXPECT_EQ(ConvertMessage([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2016, 2), 29);
    EXPECT_EQ(DaysInMonth(2015, 2), 28);
}

TEST(DateEncoding, TimeOfDayRoundsToTheMillisecondAndNegativeDatesKeepTheirTime) {
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ((std::vector<int>{h, n, s, ms}), (std::vector<int>{23, 59, 59, 999}));
    // 1899-12-29 06:00: the time is the fraction without sign.
    TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // Before day 0 the time is subtracted: day -1 at 06:00 is -1 - 0.25. DecodeTime then reads the
    // unsigned fraction 0.25 as 6 hours.
    EXPECT_DOUBLE_EQ(v, -1.25);
    DecodeTime(v, h, n, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(Trunc(-1.25), -1);
    EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(3.5), 4);
    // Counting starts at 1 for Sunday, so a Wednesday is 4.
    EXPECT_EQ(DayOfWeek(EncodeDate(2016, 7, 20)), 4);  // a Wednesday
}

TEST(FormatDateTime, PatternLetters) {
    ScopedFormatSettings keep;
    FormatSettings = UnitedStatesFormatSettings();
    TDateTime afternoon = EncodeDateTime(2016, 7, 5, 14, 5, 9, 45);
    TDateTime midnight = EncodeDate(2016, 7, 20);
    // 00:07 shows how the 12-hour forms write the midnight hour as 12.
    TDateTime morning = EncodeDateTime(2016, 12, 1, 0, 7, 0, 0);
    struct {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"yyyymmddhhnnss", afternoon, "20160705140509"},
        {"yyyy-mm-dd hh:nn:ss", afternoon, "2016-07-05 14:05:09"},
        {"MM/DD/YYYY HH:NN:SS", afternoon, "07/05/2016 14:05:09"},
        {"MM/DD/YYYY 11:59:59 AM/PM", afternoon, "07/05/2016 11:59:59 PM"},
        {"y yy yyy", afternoon, "16 16 2016"},
        {"m mm mmm mmmm", afternoon, "7 07 Jul July"},
        {"d dd ddd dddd", afternoon, "5 05 Tue Tuesday"},
        {"ddddd", afternoon, "7/5/2016"},
        {"dddddd", afternoon, "Tuesday, July 5, 2016"},
        {"h:mm", afternoon, "14:05"},  // m after an hour is the minute
        {"hh:mm am/pm", afternoon, "02:05 pm"},
        {"h a/p", morning, "12 a"},
        {"h ampm", morning, "12 AM"},
        {"s.z zzz", afternoon, "9.45 045"},
        {"t", afternoon, "2:05 PM"},
        {"tt", afternoon, "2:05:09 PM"},
        {"c", afternoon, "7/5/2016 2:05:09 PM"},
        {"c", midnight, "7/20/2016"},
        {"'yyyy' \"mm\" yyyy", afternoon, "yyyy mm 2016"},
        {"hh 'hh am/pm' ", afternoon, "14 hh am/pm "},  // a quoted marker does not switch to 12 hours
        {"", afternoon, "7/5/2016 2:05:09 PM"},
        {"x#q", afternoon, "x#q"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
    ScopedFormatSettings keep;
    // Each '/' and ':' in a pattern, even one typed as a literal, is replaced by these settings.
    // DateToStr follows ShortDateFormat, so v prints as 20.07.2016.
    FormatSettings.DateSeparator = '.';
    FormatSettings.TimeSeparator = '-';
    FormatSettings.ShortDateFormat = "dd/MM/yyyy";
    TDateTime v = EncodeDateTime(2016, 7, 20, 18, 30, 0, 0);
    EXPECT_EQ(FormatDateTime("MM/DD/YYYY 11:59:59", v), "07.20.2016 11-59-59");
    EXPECT_EQ(DateToStr(v), "20.07.2016");
    EXPECT_EQ(DateTimeToStr(v), "20.07.2016 6-30-00 PM");
}

TEST(ScopedFormatSettings, PutsThePreviousSettingsBack) {
    {
        ScopedFormatSettings keep;
        FormatSettings.DecimalSeparator = ',';
        FormatSettings.ShortDateFormat = "d.M.yyyy";
    }
    // The expected values are the settings every other test starts from when it sets none itself.
    EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
    EXPECT_EQ(FormatSettings.ShortDateFormat, "M/d/yyyy");
}

// Spaces around the parts and missing leading zeros are accepted. A time after the date, another
// separator, an empty string or trailing text is rejected.
TEST(StrToDate, ReadsByTheShortDateOrder) {
    ScopedFormatSettings keep;
    struct {
        const char* shortDate;
        const char* text;
        bool ok;
        int y, m, d;
    } cases[] = {
        {"M/d/yyyy", "7/20/2016", true, 2016, 7, 20},
        {"M/d/yyyy", " 07 / 20 / 2016 ", true, 2016, 7, 20},
        {"M/d/yyyy", "11/5/1968", true, 1968, 11, 5},
        {"dd/MM/yyyy", "20/7/2016", true, 2016, 7, 20},
        {"yyyy/MM/dd", "2016/7/20", true, 2016, 7, 20},
        {"M/d/yyyy", "2/30/2016", false, 0, 0, 0},
        {"M/d/yyyy", "7/20/2016 6:30:00 PM", false, 0, 0, 0},
        {"M/d/yyyy", "7-20-2016", false, 0, 0, 0},
        {"M/d/yyyy", "", false, 0, 0, 0},
        {"M/d/yyyy", "7/20/2016x", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FormatSettings.ShortDateFormat = c.shortDate;
        TDateTime v;
        // ASSERT stops at the first wrong verdict, so v is read only for rows that parsed.
        ASSERT_EQ(TryStrToDate(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    FormatSettings.ShortDateFormat = "M/d/yyyy";
    EXPECT_EQ(ConvertMessage([] { StrToDate("2/30/2016"); }), "'2/30/2016' is not a valid date");
}

TEST(StrToDate, TwoDigitYearsFallInTheCenturyWindowAndAMissingYearIsThisYear) {
    int thisYear, m, d;
    // Both year checks are relative to the current year, so the test holds whatever the clock
    // says.
    DecodeDate(Date(), thisYear, m, d);
    TDateTime v;
    // Ten years ahead stays ahead: in 2025 "35" reads as 2035.
    ASSERT_TRUE(TryStrToDate("1/2/" + std::to_string((thisYear + 10) % 100), v));
    int y;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, thisYear + 10);
    // Sixty years back is moved forward instead: in 2025, 1965 gives "65", which reads as 2065,
    // thisYear + 40.
    ASSERT_TRUE(TryStrToDate("1/2/" + std::to_string((thisYear - 60) % 100), v));
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, thisYear + 40);
    // With no year given, "3/4" is month 3, day 4 of the current year.
    ASSERT_TRUE(TryStrToDate("3/4", v));
    EXPECT_EQ(v, EncodeDate(thisYear, 3, 4));
}

TEST(StrToDateTime, ReadsDateTimeAndTimeAlone) {
    struct {
        const char* text;
        bool ok;
        TDateTime expected;
    } cases[] = {
        {"7/20/2016 6:30:00 PM", true, EncodeDateTime(2016, 7, 20, 18, 30, 0, 0)},
        {"7/20/2016 18:30", true, EncodeDateTime(2016, 7, 20, 18, 30, 0, 0)},
        {"7/20/2016 12:00:00 AM", true, EncodeDate(2016, 7, 20)},
        {"7/20/2016", true, EncodeDate(2016, 7, 20)},
        {"12:39 am", true, EncodeTime(0, 39, 0, 0)},
        {"12:39:10.5", true, EncodeTime(12, 39, 10, 5)},
        {"7/20/2016 13:00 PM", false, 0},
        {"7/20/2016 25:00", false, 0},
        {"7/20/2016 10:00 junk", false, 0},
        {"junk", false, 0},
    };
    for (const auto& c : cases) {
        // The value -5 would expose a parse that reports success without writing v.
        TDateTime v = -5;
        ASSERT_EQ(TryStrToDateTime(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.expected, 1e-9) << c.text;
        }
    }
    EXPECT_EQ(ConvertMessage([] { StrToDateTime("junk"); }), "'junk' is not a valid date and time");
    EXPECT_EQ(ConvertMessage([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
    TDateTime v = EncodeDateTime(2016, 7, 20, 18, 30, 15, 0);
    // Whole seconds with 0 ms survive the round trip exactly, so plain equality holds.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

TEST(StrToInt, ConversionRules) {
    struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  -17", true, -17},
        {"+5", true, 5},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"0X1F", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"12abc", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"1.5", false, 0},
        {"True", false, 0},
        {"\t5", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // StrToIntDef returns its default, 99 here, exactly where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, 99), c.ok ? c.value : 99) << c.text;
    }
    EXPECT_EQ(ConvertMessage([] { StrToInt("12abc"); }), "'12abc' is not a valid integer value");
    EXPECT_EQ(ConvertMessage([] { StrToInt(""); }), "'' is not a valid integer value");
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(IntToStr, DecimalAndHexadecimal) {
    EXPECT_EQ(IntToStr(-42), "-42");
    // The digit count is a minimum width. A negative value prints in full two's complement for its
    // type: 8 digits for int32_t and 16 for int64_t.
    EXPECT_EQ(IntToHex(31, 4), "001F");
    EXPECT_EQ(IntToHex(int32_t{-1}, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(255, 0), "FF");
}

TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
    struct {
        double value;
        const char* expected;
    } cases[] = {
        {static_cast<double>(0.1f), "0.100000001490116"},
        {0.1, "0.1"},
        {0, "0"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e20, "1E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {2.0 / 3 * 1e-3, "0.000666666666666667"},
        {999999999999999.9, "1E15"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
    ScopedFormatSettings keep;
    FormatSettings.DecimalSeparator = ',';
    // The decimal separator comes from FormatSettings, so 2.5 prints as 2,5.
    EXPECT_EQ(FloatToStr(2.5), "2,5");
}

TEST(StrToFloat, ConversionRules) {
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5},
        {"  -2.5  ", true, -2.5},
        {"+.5", true, 0.5},
        {"5.", true, 5},
        {"1E3", true, 1000},
        {"1.5e-2", true, 0.015},
        {"0.100000001490116", true, 0.100000001490116},
        {"1e-400", true, 0},
        {"1e400", false, 0},
        {"2,5", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"1e", false, 0},
        {"1.2.3", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(ConvertMessage([] { StrToFloat("abc"); }), "'abc' is not a valid floating point value");
    ScopedFormatSettings keep;
    FormatSettings.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("2,5"), 2.5);
    // With ',' as the separator, a '.' no longer parses.
    EXPECT_THROW(StrToFloat("2.5"), EConvertError);
}

TEST(Strings, TrimCaseAndComparison) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(UpperCase("acme-é"), "ACME-é");
    EXPECT_EQ(LowerCase("ACME"), "acme");
    // UpperCase changes ASCII letters only, while the Ansi forms also change é and É.
    EXPECT_EQ(AnsiUpperCase("acme-é"), "ACME-É");
    EXPECT_EQ(AnsiLowerCase("ÉCOLE"), "école");
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("Acme", "aCME"), 0);
    EXPECT_TRUE(SameText("Settings.Ini", "settings.ini"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
    EXPECT_GT(AnsiCompareText("cherry", "Banana"), 0);
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    // Without rfReplaceAll only the first match changes, and without rfIgnoreCase "%N" is not a
    // match.
    EXPECT_EQ(StringReplace("a%nb%N", "%n", "X", rfReplaceAll | rfIgnoreCase), "aXbX");
    EXPECT_EQ(StringReplace("a%nb%n", "%n", "X", 0), "aXb%n");
    EXPECT_EQ(StringReplace("a%nb%N", "%n", "X", rfReplaceAll), "aXb%N");
}

TEST(Format, Directives) {
    EXPECT_EQ(Format("%sVantrell/%s_%s.xml", "/imp/", "D1", "20160720"), "/imp/Vantrell/D1_20160720.xml");
    EXPECT_EQ(Format("%d|%5d|%-5d|%.3d", 42, 42, 42, 7), "42|   42|42   |007");
    EXPECT_EQ(Format("%x %.4X", 255, 31), "FF 001F");
    // %e gives 15 significant digits and a three-digit signed exponent, and %n adds thousands
    // separators with two decimals.
    EXPECT_EQ(Format("%.2f %f %e", 2.345, 1.0, 1.5), "2.35 1.00 1.50000000000000E+000");
    EXPECT_EQ(Format("%g", static_cast<double>(0.1f)), "0.100000001490116");
    EXPECT_EQ(Format("%n", 1234567.891), "1,234,567.89");
    // After %0:s a plain %s takes the next argument, index 1, so "b" prints twice.
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
    // Each * takes its width or precision from the argument list, so 4 pads 1 and 2 cuts "abc".
    EXPECT_EQ(Format("%*d|%.*s", 4, 1, 2, "abc"), "   1|ab");
    EXPECT_EQ(Format("100%%"), "100%");
    EXPECT_EQ(Format("%s", std::string("x")), "x");
    EXPECT_EQ(ConvertMessage([] { Format("%d", "x"); }), "Format '%d' invalid or incompatible with argument");
    EXPECT_THROW(Format("%s %s", "only one"), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(FileNames, PathHelpers) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b/"), "/a/b/");
    // An empty path still gets its delimiter, giving "/".
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/b/"), "/a/b");
    EXPECT_EQ(ExtractFileName("/a/b.c/prog.exe"), "prog.exe");
    EXPECT_EQ(ExtractFilePath("/a/b.c/prog.exe"), "/a/b.c/");
    EXPECT_EQ(ExtractFileDir("/a/b.c/prog.exe"), "/a/b.c");
    // The dot in the folder "b.c" never counts as an extension; only a dot in the last name part
    // does, the last one when there are several.
    EXPECT_EQ(ExtractFileExt("/a/b.c/prog.exe"), ".exe");
    EXPECT_EQ(ExtractFileExt("/a/b.c/prog"), "");
    EXPECT_EQ(ExtractFileExt("a.b.exe"), ".exe");
    EXPECT_EQ(ChangeFileExt("/a/b.c/prog.exe", ".ini"), "/a/b.c/prog.ini");
    EXPECT_EQ(ChangeFileExt("/a/b.c/prog", ".ini"), "/a/b.c/prog.ini");
}
