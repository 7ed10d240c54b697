#pragma once
// A Vantrell installation in a temporary folder and the stand-in service over HTTPS, for the tests that run
// the downloader in-process or as a child process:
//   windows/VT5.ini            the folder keys of "Directories", logging at debug level into log/quarrow.log
//   data/Settings.ini          "Sql" "Connection" naming data/vantrell.db (schema and demo data)
//   data/<code>/Company.VT5    one folder per company
//   data/EobLogImport/<code>/  the companies' log import folders, where the e-log files go
#include "hos/DorvelQuarrowInterface.h"
#include "schema/VantrellSchema.h"
#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"
#include "tests/support/MachineIni.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

// The demo database's companies: folder name and the first line of its "Company.VT5".
struct TCompanyFolder {
    std::string Folder;
    std::string Name;
};

class TInstallationDir {
public:
    explicit TInstallationDir(std::vector<TCompanyFolder> companies = {{"acme", "Acme Freight Lines"},
                                                                       {"beta", "Beta Transport"}}) {
        WriteFile(FRoot / "windows" / "VT5.ini", IniSection("Directories", InstallationFolders(FRoot), "\r\n") +
                                                     IniSection("Log4Zerin", DebugLogging(LogFile()), "\r\n"));
        std::filesystem::create_directories(FRoot / "data");
        std::filesystem::create_directories(FRoot / "log");
        CreateVantrellDatabase(DatabaseFile(), true);
        WriteFile(FRoot / "data" / "Settings.ini",
                  "[Sql]\r\nConnection=" + VantrellConnectionString(DatabaseFile()) + "\r\n");
        for (const auto& company : companies)
            WriteFile(FRoot / "data" / company.Folder / "Company.VT5", company.Name + "\r\n");
    }
    const std::filesystem::path& Root() const { return FRoot; }
    std::string WindowsDir() const { return (FRoot / "windows").string(); }
    std::string DataDir() const { return Dir("data"); }
    std::string DatabaseFile() const { return (FRoot / "data" / "vantrell.db").string(); }
    std::filesystem::path LogFile() const { return FRoot / "log" / "quarrow.log"; }
    // Where a company's e-log files and "Logfile.txt" go.
    std::filesystem::path VantrellFolder(const std::string& code) const {
        return FRoot / "data" / "EobLogImport" / code / "Vantrell";
    }
    // The names in a company's Vantrell folder, sorted; none when the folder is missing.
    std::vector<std::string> VantrellFiles(const std::string& code) const {
        std::vector<std::string> names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(VantrellFolder(code), missing))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The e-log file of a driver (the one file whose name starts with "<IdNumber>_"); empty when none.
    std::filesystem::path ElogFile(const std::string& code, const std::string& idNumber) const {
        for (const auto& name : VantrellFiles(code))
            if (name.rfind(idNumber + "_", 0) == 0) return VantrellFolder(code) / name;
        return {};
    }

private:
    std::string Dir(const std::string& relative) const { return (FRoot / relative).string() + "/"; }

    TempDir FDir{"qd-install"};
    std::filesystem::path FRoot = FDir.Path();
};

// The stand-in service over HTTPS with a CA made for the run; the fixtures of tests/fixtures/sandbox.
class TServiceSandbox {
public:
    TServiceSandbox() {
        FPki = hos_sandbox::MakeTestPki(FPkiDir.Path().string(), "sandbox");
        hos_sandbox::TSandboxOptions options;
        options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
        options.Https = true;
        options.CertFile = FPki.CertFile;
        options.KeyFile = FPki.KeyFile;
        FSandbox = std::make_unique<hos_sandbox::THosSandbox>(options);
        FSandbox->Start();
    }
    TServiceSandbox(const TServiceSandbox&) = delete;
    TServiceSandbox& operator=(const TServiceSandbox&) = delete;

    hos_sandbox::THosSandbox& Service() { return *FSandbox; }
    std::string WSDLURL() const { return FSandbox->WSDLURL(); }
    const std::string& CABundle() const { return FPki.CAFile; }

private:
    TempDir FPkiDir{"qd-pki"};  // removed after the service below has stopped
    hos_sandbox::TTestPki FPki;
    std::unique_ptr<hos_sandbox::THosSandbox> FSandbox;
};

// The account of the stand-in service that the fixtures know.
inline constexpr const char* Username = "demo@2002";
inline constexpr const char* Password = "demo";

// The answer the service gives for a driver over the whole range, fetched by a client of the caller's own
// (pointed at the service by the caller's environment).
inline std::string DriverAnswer(const std::string& idNumber) {
    TDorvelQuarrow client;
    client.SetUsername(Username);
    client.SetPassword(Password);
    client.SetStartDate("W");
    client.SetEndDate("Y");
    client.SetDriverId(idNumber);
    std::string answer = client.GetDriverData();
    client.Release();
    return answer;
}

// The demo company ACME: its active drivers in IdNumber order; 1004 has no data at the service.
inline const std::vector<std::string> AcmeActiveDrivers = {"1001", "1002", "1004", "1006"};

}  // namespace sandbox
