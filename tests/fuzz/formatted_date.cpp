// Any format and text give a date or EConvertError; the letter helpers stay inside the format.
#include "hos/FormattedStrToDateTime.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string format = in.ConsumeRandomLengthString(64);
    const std::string letter = in.ConsumeRandomLengthString(4);
    const int start = in.ConsumeIntegral<int>();
    const std::string value = in.ConsumeRemainingBytesAsString();

    const int pos = FormatLetterPos(format, letter);
    if (pos < 0 || static_cast<size_t>(pos) > format.size()) Fail("letter position inside the format");
    const int run = FormatLetterRunLength(format, letter, start);
    if (run < 0) Fail("run length not negative");

    rtl::TDateTime date = 0;
    bool dateRead = false;
    try {
        date = FormattedStrToDate(format, value);
        dateRead = true;
    } catch (const rtl::EConvertError&) {
    }
    try {
        const rtl::TDateTime stamp = FormattedStrToDateTime(format, value);
        // The time of day adds less than one day to the date of the same pieces.
        if (!dateRead || stamp - date < 0 || stamp - date >= 1) Fail("date and time agree with the date alone");
    } catch (const rtl::EConvertError&) {
    }
    if (dateRead && !std::isfinite(date)) Fail("a date is a finite day number");
    return 0;
}
