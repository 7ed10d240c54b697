/*
 * Builds the on-demand folders and names. GetFtpFilesPath reads the template from the data root's
 * Settings.ini, replaces "[customer]" with the first three characters of the code and "[company]"
 * with the whole code, and ends the result with a delimiter. GetScanUsername reads the machine
 * file. Each call opens its INI file anew.
 */
#include "foundation/OnDemandHelper.h"

#include "foundation/StaticMemory.h"
#include "foundation/uVtDbSession.h"
#include "platform/rtl/SysUtils.h"

using namespace rtl;

namespace {

// Replaces every occurrence of pattern (ASCII, matched without case) in text.
std::string ReplaceAllIgnoreCase(const std::string& text, const std::string& pattern, const std::string& by) {
    // Matching runs on lowered copies, but the pieces are copied from the original text at the
    // same offsets, so text outside a match keeps its case.
    const std::string lowerText = LowerCase(text);
    const std::string lowerPattern = LowerCase(pattern);
    std::string result;
    std::size_t from = 0;
    // Each hit appends the text before it plus the replacement, then resumes after the match; e.g.
    // "/ftp/[Company]" with "X01" gives "/ftp/X01".
    for (std::size_t at = lowerText.find(lowerPattern); at != std::string::npos;
         at = lowerText.find(lowerPattern, from)) {
        result.append(text, from, at - from).append(by);
        from = at + pattern.size();
    }
    return result.append(text, from, std::string::npos);
}

}  // namespace

std::string TOnDemandHelper::GetFtpFilesPath(const std::string& companyCode) {
    TQmIniStaticMemory settings(VtDirectories().GetRootDataPath() + "Settings.ini");
    std::string path = settings.Get("OnDemand", "FtpTemplatePath", DefaultFtpTemplatePath);
    path = ReplaceAllIgnoreCase(path, "[customer]", GetCustomerNumberFromCompanyCode(companyCode));
    path = ReplaceAllIgnoreCase(path, "[company]", companyCode);
    return IncludeTrailingPathDelimiter(path);
}

std::string TOnDemandHelper::GetCustomerNumberFromCompanyCode(const std::string& companyCode) {
    // Three characters, not bytes: a code in UTF-8 is never cut inside a character.
    std::size_t end = 0;
    // "ÄBCD" (Ä is two bytes): the first pass ends at byte 2 after skipping the continuation byte,
    // then 3, then 4, giving "ÄBC".
    for (int count = 0; count < 3 && end < companyCode.size(); ++count) {
        ++end;
        while (end < companyCode.size() && (static_cast<unsigned char>(companyCode[end]) & 0xC0) == 0x80) ++end;
    }
    return companyCode.substr(0, end);
}

std::string TOnDemandHelper::GetScanUsername() {
    TQmIniStaticMemory machine("VT5.INI");
    return machine.Get("OnDemand", "ScanUsername", "");
}
