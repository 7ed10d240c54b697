/*
 * Parses dates and times written as numbers with the FormatSettings separators. TScanner holds a
 * position in the text, and each of its reads skips blanks first. ScanDate takes two or three
 * numbers in the order implied by the first D, M or Y in ShortDateFormat. ScanTime takes an hour
 * with optional minutes, seconds and milliseconds, and an AM/PM marker before or after. Both leave
 * range checks to TryEncodeDate and TryEncodeTime. The Try functions also require the scan to
 * reach the end of the text, and the StrTo forms report failure through ConvertError.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDetail.h"

#include <cctype>

namespace rtl {

using namespace detail;

namespace {

class TScanner {
public:
    explicit TScanner(std::string_view s) : S(s) {}
    std::string_view S;
    size_t Pos = 0;

    bool AtEnd() const { return Pos >= S.size(); }
    void Blanks() {
        while (Pos < S.size() && S[Pos] == ' ') ++Pos;
    }
    bool Number(int& n, int& len) {
        Blanks();
        size_t start = Pos;
        int v = 0;
        // Reading stops once the value reaches 1000, so "12345" gives 1234 and leaves "5" unread.
        // Leading zeros count in len: "05" has length 2.
        while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && v < 1000) {
            v = v * 10 + (S[Pos] - '0');
            ++Pos;
        }
        if (Pos == start) return false;
        n = v;
        len = static_cast<int>(Pos - start);
        return true;
    }
    bool Char(char c) {
        Blanks();
        if (Pos < S.size() && S[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool String(std::string_view what) {
        // An empty settings string never matches, instead of matching at every position.
        if (what.empty()) return false;
        Blanks();
        if (StartsNoCase(S, Pos, what)) {
            Pos += what.size();
            return true;
        }
        return false;
    }
};

enum TDateOrder { doMDY, doDMY, doYMD };

// The first of D, Y or M decides: "yyyy-mm-dd" gives year first, and a format with none of them
// gives month first.
TDateOrder GetDateOrder(std::string_view format) {
    for (char c : format) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'D': return doDMY;
        case 'Y': return doYMD;
        case 'M': return doMDY;
        default: break;
        }
    }
    return doMDY;
}

int CurrentYear() {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

bool ScanDate(TScanner& sc, TDateTime& date) {
    TDateOrder order = GetDateOrder(FormatSettings.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    // A date needs at least a number, a separator and a number.
    if (!(sc.Number(n1, l1) && sc.Char(FormatSettings.DateSeparator) && sc.Number(n2, l2))) return false;
    int y, m, d;
    if (sc.Char(FormatSettings.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        int yearLen;
        switch (order) {
        case doMDY:
            y = n3;
            yearLen = l3;
            m = n1;
            d = n2;
            break;
        case doDMY:
            y = n3;
            yearLen = l3;
            m = n2;
            d = n1;
            break;
        default:
            y = n1;
            yearLen = l1;
            m = n2;
            d = n3;
            break;
        }
        // A year of one or two digits takes the century of base (current year minus window) and
        // moves up 100 if it falls before base. In 2024 with window 50, base is 1974: "30" gives
        // 2030 and "80" gives 1980. "0005" has four digits and stays year 5.
        if (yearLen <= 2) {
            int window = FormatSettings.TwoDigitYearCenturyWindow;
            int base = CurrentYear() - window;
            y += base / 100 * 100;
            if (window > 0 && y < base) y += 100;
        }
    } else {
        // With two numbers the year is the current one; only day-first formats read the day first.
        y = CurrentYear();
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // A trailing separator is accepted, as in "1/2/".
    sc.Char(FormatSettings.DateSeparator);
    sc.Blanks();
    return TryEncodeDate(y, m, d, date);
}

bool ScanTime(TScanner& sc, TDateTime& time) {
    int baseHour = -1;
    // The marker may stand before the hour, as in "PM 3:00". The settings string is tried first,
    // then the plain letters.
    if (sc.String(FormatSettings.TimeAMString) || sc.String("AM"))
        baseHour = 0;
    else if (sc.String(FormatSettings.TimePMString) || sc.String("PM"))
        baseHour = 12;
    if (baseHour >= 0) sc.Blanks();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!sc.Number(hour, len)) return false;
    if (sc.Char(FormatSettings.TimeSeparator)) {
        if (!sc.Number(min, len)) return false;
        if (sc.Char(FormatSettings.TimeSeparator)) {
            if (!sc.Number(sec, len)) return false;
            // The digits after the decimal separator are taken as a count of milliseconds:
            // "10:20:30.5" gives 5 milliseconds.
            if (sc.Char(FormatSettings.DecimalSeparator))
                if (!sc.Number(msec, len)) return false;
        }
    }
    if (baseHour < 0) {
        if (sc.String(FormatSettings.TimeAMString) || sc.String("AM"))
            baseHour = 0;
        else if (sc.String(FormatSettings.TimePMString) || sc.String("PM"))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1..12: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    sc.Blanks();
    return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    TDateTime d;
    // value is left untouched on failure.
    if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
    value = d;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    TDateTime t;
    if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
    value = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
    TScanner sc(text);
    // t starts at zero, so a date alone gives midnight.
    TDateTime d, t = 0;
    if (ScanDate(sc, d)) {
        // Unlike a plain date, a date with a time must also be consumed to its end.
        if (sc.AtEnd() || (ScanTime(sc, t) && sc.AtEnd())) {
            value = d >= 0 ? d + t : d - t;
            return true;
        }
        return false;
    }
    // A fresh scanner reads the text again, since the failed date scan has moved this one.
    return TryStrToTime(text, value);
}

TDateTime StrToDate(std::string_view text) {
    TDateTime v;
    if (!TryStrToDate(text, v)) ConvertError("'%s' is not a valid date", text);
    return v;
}

TDateTime StrToTime(std::string_view text) {
    TDateTime v;
    if (!TryStrToTime(text, v)) ConvertError("'%s' is not a valid time", text);
    return v;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v)) ConvertError("'%s' is not a valid date and time", text);
    return v;
}

}  // namespace rtl
