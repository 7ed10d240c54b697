#pragma once
// Folders and names of an on-demand installation, where a company's files live under an FTP folder.
#include <string>

class TOnDemandHelper {
public:
    // Used when the data root's "Settings.ini" names no template under "OnDemand" / "FtpTemplatePath".
    static constexpr const char* DefaultFtpTemplatePath = "/FTP/FtpFiles/[company]";

    TOnDemandHelper() = delete;

    // The company's FTP files folder, from the template of the data root of VtDirectories; "[customer]"
    // and "[company]" are replaced in any case. Ends with the path delimiter.
    static std::string GetFtpFilesPath(const std::string& companyCode);
    // The first three characters of the code (the whole code when it is shorter).
    static std::string GetCustomerNumberFromCompanyCode(const std::string& companyCode);
    // "OnDemand" / "ScanUsername" of the machine file; empty when missing.
    static std::string GetScanUsername();
};
