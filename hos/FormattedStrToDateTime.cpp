#include "hos/FormattedStrToDateTime.h"

using namespace rtl;

int FormatLetterPos(const std::string& Format, const std::string& Letter) {
    if (Letter.empty()) return 0;
    const auto p = Format.find(Letter);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int FormatLetterRunLength(const std::string& Format, const std::string& Letter, int Start) {
    if (Start < 1) return 0;
    // Only a one-character letter can equal a single character of the format.
    const bool single = Letter.size() == 1;
    const auto length = static_cast<long long>(Format.size());
    int result = 1;
    // Summed as long long: a start near the top of int must not overflow.
    while (single && static_cast<long long>(Start) + result <= length && Format[Start + result - 1] == Letter[0])
        ++result;
    return result;
}

namespace {

// The part of Value under the first run of Letter; shortened at the end of Value, empty when absent.
std::string Piece(const std::string& Format, const std::string& Value, const char* Letter) {
    const int p = FormatLetterPos(Format, Letter);
    const int n = FormatLetterRunLength(Format, Letter, p);
    if (p < 1 || n < 1 || static_cast<size_t>(p) > Value.size()) return {};
    return Value.substr(static_cast<size_t>(p) - 1, static_cast<size_t>(n));
}

}  // namespace

TDateTime FormattedStrToDate(const std::string& Format, const std::string& Value) {
    const std::string day = Piece(Format, Value, "D");
    const std::string month = Piece(Format, Value, "M");
    const std::string year = Piece(Format, Value, "Y");
    const int d = StrToInt(day);
    const int m = StrToInt(month);
    const int y = StrToInt(year);
    return EncodeDate(y, m, d);
}

TDateTime FormattedStrToDateTime(const std::string& Format, const std::string& Value) {
    const std::string day = Piece(Format, Value, "D");
    const std::string month = Piece(Format, Value, "M");
    const std::string year = Piece(Format, Value, "Y");
    const std::string hour = Piece(Format, Value, "H");
    const std::string minute = Piece(Format, Value, "N");
    const std::string second = Piece(Format, Value, "S");
    const int d = StrToInt(day);
    const int m = StrToInt(month);
    const int y = StrToInt(year);
    const TDateTime date = EncodeDate(y, m, d);
    const int s = StrToInt(second);
    const int n = StrToInt(minute);
    const int h = StrToInt(hour);
    return date + EncodeTime(h, n, s, 0);
}
