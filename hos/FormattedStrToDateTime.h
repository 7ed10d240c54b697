#pragma once
// Reads a date, or a date and time, out of a text by a format whose letters mark where each piece stands:
// D day, M month, Y year, H hour, N minute, S second. Pieces are found by position alone; the other
// characters of the format and of the text are never compared.
#include <string>

#include "platform/rtl/SysUtils.h"

// 1-based position of the first occurrence of Letter in Format (case-sensitive); 0 when absent.
int FormatLetterPos(const std::string& Format, const std::string& Letter);

// Length of the run of Letter that starts at the 1-based position Start; 0 when Start is below 1.
int FormatLetterRunLength(const std::string& Format, const std::string& Letter, int Start);

// The date of the D, M and Y pieces, at midnight. Raises rtl::EConvertError on a bad piece or date.
rtl::TDateTime FormattedStrToDate(const std::string& Format, const std::string& Value);

// The date of the D, M and Y pieces plus the time of the H, N and S pieces (no milliseconds).
rtl::TDateTime FormattedStrToDateTime(const std::string& Format, const std::string& Value);
