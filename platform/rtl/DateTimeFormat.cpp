/*
 * Renders a TDateTime through a format string of letter tokens. TDateTimeFormatter decodes the
 * value once in its constructor. Append then walks the format, measuring each run of one letter
 * with TCursor::Count and writing digits, FormatSettings names, separators or quoted text into one
 * output string. Tokens such as c, t, ddddd and dddddd expand to a settings format through a
 * recursive Append whose nesting stops at two, so a settings format that names itself cannot loop.
 * An am/pm marker later in the format puts the hour before it on the 12-hour clock.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <algorithm>
#include <cctype>

namespace rtl {

using namespace detail;

namespace {

// Pads with zeros up to digits but never cuts: 7 with 2 gives "07", 123 with 2 stays "123".
void AppendNumber(std::string& out, int value, int digits) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < digits) out.append(digits - s.size(), '0');
    out += s;
}

// Whether an am/pm marker follows from pos before the next hour, outside quotes: the hour then
// takes the 12-hour clock.
bool AmPmFollows(std::string_view format, size_t pos) {
    bool quoted = false;
    char quote = 0;
    for (size_t q = pos; q < format.size(); ++q) {
        char c = format[q];
        if (quoted) {
            if (c == quote) quoted = false;
            continue;
        }
        if (c == '\'' || c == '"') {
            quoted = true;
            quote = c;
        } else if (c == 'A' || c == 'a') {
            // The first unquoted A or a decides; one that starts no marker ends the search with
            // false.
            return StartsNoCase(format, q, "AM/PM") || StartsNoCase(format, q, "A/P") ||
                   StartsNoCase(format, q, "AMPM");
        } else if (c == 'H' || c == 'h') {
            // The next hour stops the search, so each hour looks only for its own marker.
            return false;
        }
    }
    return false;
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
        TCursor c{format, 0, 0, false, nesting};
        while (c.Pos < format.size()) {
            c.Starter = format[c.Pos];
            char token = static_cast<char>(std::toupper(static_cast<unsigned char>(c.Starter)));
            ++c.Pos;
            if (token >= 'A' && token <= 'Z') {
                // An m right after an hour means minutes. In "hh:mm" the colon is no letter, so
                // lastToken stays H and mm becomes minutes. The state lives per Append call.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            AppendToken(token, c);
        }
    }

    std::string& Result() { return FOut; }

private:
    // Where Append stands in one format: the token's first character, read past it.
    struct TCursor {
        std::string_view Format;
        size_t Pos;
        char Starter;
        // Once set by a marker or a look-ahead, it stays set for every later hour in this format.
        bool Use12Hour;
        int Nesting;

        // The length of the run of the starting character; moves past it.
        int Count() {
            // Counts the starting character already passed, so "yyyy" gives 4.
            int n = 1;
            while (Pos < Format.size() && Format[Pos] == Starter) {
                ++Pos;
                ++n;
            }
            return n;
        }
    };

    void AppendToken(char token, TCursor& c) {
        switch (token) {
        case 'Y': AppendYear(c.Count()); break;
        case 'M': AppendMonth(c.Count()); break;
        case 'D': AppendDay(c.Count(), c.Nesting); break;
        case 'H': AppendHour(c); break;
        // Minutes and seconds take at most two digits; z gives one digit, and zz or more gives
        // three.
        case 'N': AppendNumber(FOut, FMin, std::min(c.Count(), 2)); break;
        case 'S': AppendNumber(FOut, FSec, std::min(c.Count(), 2)); break;
        case 'Z': AppendNumber(FOut, FMSec, c.Count() > 1 ? 3 : 1); break;
        case 'T': {
            int n = c.Count();
            // A single t takes the short time format, longer runs the long one.
            Append(n == 1 ? FormatSettings.ShortTimeFormat : FormatSettings.LongTimeFormat, c.Nesting + 1);
            break;
        }
        case 'C':
            c.Count();
            Append(FormatSettings.ShortDateFormat, c.Nesting + 1);
            // The time follows only when it is not exactly midnight.
            if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
                FOut += ' ';
                Append(FormatSettings.LongTimeFormat, c.Nesting + 1);
            }
            break;
        case 'A': AppendAmPm(c); break;
        case '/':
            // A zero separator writes nothing.
            if (FormatSettings.DateSeparator) FOut += FormatSettings.DateSeparator;
            break;
        case ':':
            if (FormatSettings.TimeSeparator) FOut += FormatSettings.TimeSeparator;
            break;
        case '\'':
        case '"': AppendQuoted(c); break;
        // Any other character, including unknown letters, is copied one at a time, since Count is
        // not called.
        default: FOut += c.Starter; break;
        }
    }

    void AppendYear(int n) {
        // Runs of one or two give the last two digits (2024 gives "24"); longer runs give four.
        if (n <= 2)
            AppendNumber(FOut, FYear % 100, 2);
        else
            AppendNumber(FOut, FYear, 4);
    }

    void AppendMonth(int n) {
        if (n <= 2)
            AppendNumber(FOut, FMonth, n);
        else if (FMonth >= 1)
            FOut += n == 3 ? FormatSettings.ShortMonthNames[FMonth - 1] : FormatSettings.LongMonthNames[FMonth - 1];
    }

    void AppendDay(int n, int nesting) {
        // DayOfWeek runs 1..7 from Sunday; the name tables are indexed 0..6.
        int dow = DayOfWeek(FValue) - 1;
        switch (n) {
        case 1:
        case 2: AppendNumber(FOut, FDay, n); break;
        case 3: FOut += FormatSettings.ShortDayNames[dow]; break;
        case 4: FOut += FormatSettings.LongDayNames[dow]; break;
        case 5: Append(FormatSettings.ShortDateFormat, nesting + 1); break;
        default: Append(FormatSettings.LongDateFormat, nesting + 1); break;
        }
    }

    void AppendHour(TCursor& c) {
        int n = c.Count();
        if (AmPmFollows(c.Format, c.Pos)) c.Use12Hour = true;
        int h = FHour;
        if (c.Use12Hour) {
            // Midnight shows as 12 and 13 as 1; runs longer than two still give two digits.
            if (h == 0)
                h = 12;
            else if (h > 12)
                h -= 12;
        }
        AppendNumber(FOut, h, n > 2 ? 2 : n);
    }

    void AppendAmPm(TCursor& c) {
        std::string_view format = c.Format;
        // Pos already stands past the A, so the marker starts one character back.
        size_t start = c.Pos - 1;
        bool pm = FHour >= 12;
        if (StartsNoCase(format, start, "AM/PM")) {
            // The text comes from the format itself, so its letter case stays: "am/pm" at 15:00
            // writes "pm".
            FOut.append(format.substr(start + (pm ? 3 : 0), 2));
            c.Pos = start + 5;
            c.Use12Hour = true;
        } else if (StartsNoCase(format, start, "A/P")) {
            FOut += format[start + (pm ? 2 : 0)];
            c.Pos = start + 3;
            c.Use12Hour = true;
        } else if (StartsNoCase(format, start, "AMPM")) {
            // Only AMPM uses the settings strings; the other two markers write their own letters.
            FOut += pm ? FormatSettings.TimePMString : FormatSettings.TimeAMString;
            c.Pos = start + 4;
            c.Use12Hour = true;
        } else {
            FOut += c.Starter;
        }
    }

    void AppendQuoted(TCursor& c) {
        // The text up to the next quote of the same kind is copied; an unclosed quote runs to the
        // end.
        size_t end = c.Format.find(c.Starter, c.Pos);
        if (end == std::string_view::npos) end = c.Format.size();
        FOut.append(c.Format.substr(c.Pos, end - c.Pos));
        c.Pos = end < c.Format.size() ? end + 1 : end;
    }

    TDateTime FValue;
    int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec;
    std::string FOut;
};

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value) {
    TDateTimeFormatter f(value);
    // An empty format behaves as "C": the short date, plus the long time unless midnight.
    if (format.empty())
        f.Append("C", 0);
    else
        f.Append(format, 0);
    return std::move(f.Result());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }
std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings.LongTimeFormat, value); }

}  // namespace rtl
