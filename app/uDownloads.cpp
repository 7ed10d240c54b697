#include "app/uDownloads.h"

#include "app/uCoList.h"
#include "domain/VtoCompany.h"
#include "domain/VtoDriver.h"
#include "foundation/uVtDbSession.h"
#include "hos/DorvelQuarrowInterface.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

using namespace rtl;
using TAnswerKind = TDorvelQuarrow::TAnswerKind;

namespace {

// Answers that carry no data are reported; every other answer, "Login Failed" and failure messages
// included, is saved as the driver's file.
bool IsSavedAnswer(TAnswerKind kind) { return kind != TAnswerKind::NoSuchDriver && kind != TAnswerKind::NoData; }

bool IsFailedAnswer(TAnswerKind kind) {
    return kind == TAnswerKind::LoginFailed || kind == TAnswerKind::Failure || kind == TAnswerKind::NoAnswer;
}

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The longest name of the file system that holds `folder`, asked of the nearest folder on the way to it that
// exists: the folder itself may be missing or impossible to make.
std::size_t NameMaxOnTheWayTo(const std::string& folder) {
    for (std::filesystem::path path = ResolvePath(folder);; path = path.parent_path()) {
        const long nameMax = pathconf(path.empty() ? "." : path.c_str(), _PC_NAME_MAX);
        if (nameMax > 0) return static_cast<std::size_t>(nameMax);
        if (path.empty() || path == path.parent_path()) return 255;
    }
}

// A console run's company code must name a company folder of this installation; a blank code, one with a
// delimiter, "." and ".." never do.
bool IsInstalledCompany(const std::string& code) {
    if (Trim(code).empty() || code == "." || code == ".." || code.find_first_of("/\\") != std::string::npos)
        return false;
    return TCoList::IsCompanyFolder(TCoList().GetDataDir(), code);
}

}  // namespace

bool TDriverFileNames::CanName(const std::string& IdNumber) {
    if (IdNumber.empty() || IdNumber.find(PathDelim) != std::string::npos ||
        std::any_of(IdNumber.begin(), IdNumber.end(), IsControlCharacter))
        return false;
    // The folder VantrellFolder() makes, without making it.
    if (FNameMax == 0)
        FNameMax =
            NameMaxOnTheWayTo(IncludeTrailingPathDelimiter(VtDirectories().GetCompanyEobLogImportPath()) + "Vantrell");
    const std::size_t stampAndExtension = std::string("_yyyymmddhhnnss.xml").size();
    return IdNumber.size() + stampAndExtension <= FNameMax;
}

std::string BadFileNameText(const std::string& IdNumber) {
    std::string shown = IdNumber;
    std::replace_if(shown.begin(), shown.end(), IsControlCharacter, '?');
    return shown + " cannot be part of a file name";
}

void WalkActiveDrivers(TVtoDriver& driver) {
    driver.SetFilterEmployed("A");
    driver.ActivateFilters();
    driver.First();
}

std::string VantrellFolder() {
    const std::string folder =
        IncludeTrailingPathDelimiter(VtDirectories().GetCompanyEobLogImportPath()) + "Vantrell" + PathDelim;
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
        throw EInOutError("Unable to create directory " + folder);
    return folder;
}

// What a company road does at each step, beside walking the drivers.
struct TDownloads::TDriverSteps {
    std::function<void(const std::string& CompanyName)> Started;
    std::function<void()> BeforeRequest;
    std::function<void(const std::string& FullName, const std::string& IdNumber)> BeforeSave;
    std::function<void(const std::string& Line)> Report;
    std::function<void()> Walked;
};

// The client of a road lives in the field `dorvel` while the road runs and is gone after it, also when the
// road ends in an error; its destructor then signs out and only logs a failure.
class TDownloads::TClientScope {
public:
    explicit TClientScope(std::unique_ptr<TDorvelQuarrow>& field) : FField(field) {
        FField = std::make_unique<TDorvelQuarrow>(nullptr);
    }
    ~TClientScope() { FField.reset(); }
    TClientScope(const TClientScope&) = delete;
    TClientScope& operator=(const TClientScope&) = delete;

    TDorvelQuarrow* operator->() const { return FField.get(); }
    TDorvelQuarrow& operator*() const { return *FField; }
    // Signs out (a failure reaches the caller) and frees the client.
    void Release() {
        FField->Release();
        FField.reset();
    }

private:
    std::unique_ptr<TDorvelQuarrow>& FField;
};

TDownloads::TDownloads(TDownloadOutput& Output) : FOutput(Output) {}

TDownloads::~TDownloads() = default;

void TDownloads::DownloadOneDriver(const TDownloadRequest& Request, const std::string& IdNumber,
                                   const std::string& DriverEntry, const std::string& CompanyText) {
    TClientScope client(dorvel);
    client->SetUsername(Request.Username);
    client->SetPassword(Request.Password);
    client->SetStartDate(Request.StartCode);
    client->SetEndDate(Request.EndCode);
    client->SetDriverId(IdNumber);
    const std::string answer = client->GetDriverData();
    if (!IsSavedAnswer(client->GetLastAnswerKind())) {
        FOutput.AddMemoLine("Company: " + CompanyText + "\r\n" + "Date Range: " + Request.StartCode + " to " +
                            Request.EndCode + "\r\n" + IdNumber + " " + answer + "\r\n");
    } else if (!TDriverFileNames().CanName(IdNumber)) {
        FOutput.AddMemoLine(BadFileNameText(IdNumber));
    } else {
        FOutput.AddMemoLine("Saving data for " + DriverEntry);
        FOutput.SaveDriverXml(answer, IdNumber);
    }
    client.Release();
}

void TDownloads::DownloadAllDrivers(const std::string& CompanyCode, TDownloadRequest Request) {
    if (CompanyCode.empty()) {
        FOutput.AddMemoLine("Done");
        return;
    }
    FOutput.AddMemoLine("Downloading for company code: " + CompanyCode);
    if (Request.StartCode.empty()) Request.StartCode = "W";
    if (Request.EndCode.empty()) Request.EndCode = "Y";
    TDriverSteps steps;
    steps.Started = [&](const std::string& companyName) {
        FOutput.AddMemoLine("Company: " + companyName + "\r\n" + "Date Range: " + Request.StartCode + " to " +
                            Request.EndCode);
    };
    steps.BeforeSave = [&](const std::string& fullName, const std::string& idNumber) {
        FOutput.AddMemoLine("Saving Data for " + fullName + " (" + idNumber + ")");
    };
    steps.Report = [&](const std::string& line) { FOutput.AddMemoLine(line); };
    DownloadCompany(CompanyCode, Request, steps);
    FOutput.AddMemoLine("Done");
}

TRunStatus TDownloads::RunFromCommandLine(const std::optional<std::string>& CompanyCode,
                                          const TDownloadRequest& Request) {
    // The process's standard output is its console: there is none to open or release.
    bool answered = true;
    if (CompanyCode) {
        const std::string& code = *CompanyCode;
        std::cout << "Downloading for company code: " << code << std::endl;
        // A mistyped code would otherwise create and seed a new company in the database.
        if (!IsInstalledCompany(code))
            throw Exception("Company code " + code + " is not a company of this installation.");
        std::string log;
        TDriverSteps steps;
        steps.Started = [&](const std::string& companyName) {
            log = "Company: " + companyName + "\r\n" + "Date Range: " + Request.StartCode + " to " + Request.EndCode +
                  "\r\n";
        };
        steps.BeforeRequest = [] { std::cout << "x" << std::flush; };
        steps.Report = [&](const std::string& line) { log += line + "\r\n"; };
        steps.Walked = [&] { FOutput.WriteLogText(log, 1); };
        answered = DownloadCompany(code, Request, steps);
    }
    std::cout << "Done" << std::endl;
    return answered ? rsAnswered : rsDriverFailed;
}

bool TDownloads::DownloadCompany(const std::string& CompanyCode, const TDownloadRequest& Request,
                                 const TDriverSteps& Steps) {
    VtDirectories().SetCompanyCode(CompanyCode);
    VtDbSession().SetCompanyCode(CompanyCode);

    std::unique_ptr<TVtoCompany> company = CreateVtoCompany(CompanyCode);
    company->SetCompanyCode(CompanyCode);
    TClientScope client(dorvel);
    std::unique_ptr<TVtoDriver> driver = CreateVtoDriver(company.get());
    WalkActiveDrivers(*driver);

    client->SetUsername(Request.Username);
    client->SetPassword(Request.Password);
    client->SetStartDate(Request.StartCode);
    client->SetEndDate(Request.EndCode);
    Steps.Started(company->GetName());

    bool answered = true;
    // A service that takes no call, or answers none within the time limits, would hold the run for those limits,
    // driver after driver.
    constexpr int MaxUnansweredInARow = 3;
    int unanswered = 0;
    TDriverFileNames fileNames;
    while (!driver->Eof()) {
        if (Steps.BeforeRequest) Steps.BeforeRequest();
        const std::string idNumber = driver->GetIdNumber();
        client->SetDriverId(idNumber);
        const std::string answer = client->GetDriverData();
        const TAnswerKind kind = client->GetLastAnswerKind();
        if (IsFailedAnswer(kind)) answered = false;
        unanswered = kind == TAnswerKind::NoAnswer ? unanswered + 1 : 0;
        if (!IsSavedAnswer(kind)) {
            Steps.Report(idNumber + " " + answer);
        } else if (!fileNames.CanName(idNumber)) {
            // One such driver is reported; the walk goes on.
            Steps.Report(BadFileNameText(idNumber));
            answered = false;
        } else {
            if (Steps.BeforeSave) Steps.BeforeSave(driver->GetFullName(), idNumber);
            FOutput.SaveDriverXml(answer, idNumber);
        }
        if (unanswered == MaxUnansweredInARow) {
            client->Abandon();  // its sign-out would only wait for the service again
            throw Exception("The service did not answer three drivers in a row; the run stops: " +
                            client->GetLastError());
        }
        driver->Next();
    }
    if (Steps.Walked) Steps.Walked();

    driver->Release();
    driver.reset();
    company.reset();
    client.Release();
    return answered;
}
