#pragma once
// The download roads without the window: one driver, all active drivers of a company, and the unattended
// console run. Each road drives one service client, has every answer that carries data saved as the driver's
// e-log file and reports the others. The window and the console run give it their outputs; it needs no Qt.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class TDorvelQuarrow;
class TVtoDriver;

// Where a road's memo lines, files and log text go.
class TDownloadOutput {
public:
    virtual ~TDownloadOutput() = default;
    // A line of the window's memo; its line breaks start new lines.
    virtual void AddMemoLine(const std::string& Text) = 0;
    // Writes the answer and a line break as the driver's e-log file in the company's import folder.
    virtual void SaveDriverXml(const std::string& Xml, const std::string& IdNumber) = 0;
    // Target 1 appends Text and a line break to "Logfile.txt" beside the e-log files.
    virtual void WriteLogText(const std::string& Text, unsigned char Target) = 0;
};

// The exit status of a console run.
enum TRunStatus : int {
    rsAnswered = 0,      // every driver's answer was a document, "No Data" or "No such company driver"
    rsRoadError = 1,     // the road ended in an error
    rsDriverFailed = 2,  // the road reached its end, but a driver's answer or file failed
};

// The service account and the date codes of a download.
struct TDownloadRequest {
    std::string Username;
    std::string Password;
    std::string StartCode;
    std::string EndCode;
};

// The "Vantrell" folder of the import folder of the company that VtDirectories points at, with a trailing
// delimiter; made, with the folders above it, when missing.
std::string VantrellFolder();

// Whether a driver's e-log file can be named by its IdNumber: the IdNumber comes from the database and may
// be empty, hold a path delimiter or a control character, or be longer than a name of the import folder may
// be. The longest name is asked once, of the nearest folder that exists on the way to the "Vantrell" folder:
// the check neither needs that folder nor makes it, so a folder that cannot be made is the save's error.
class TDriverFileNames {
public:
    bool CanName(const std::string& IdNumber);

private:
    std::size_t FNameMax = 0;  // 0 until asked
};

// "<IdNumber> cannot be part of a file name", each control character shown as "?" so the report stays one
// line.
std::string BadFileNameText(const std::string& IdNumber);

// The active drivers ("A": no termination date), standing on the first.
void WalkActiveDrivers(TVtoDriver& driver);

class TDownloads {
public:
    explicit TDownloads(TDownloadOutput& Output);
    ~TDownloads();
    TDownloads(const TDownloads&) = delete;
    TDownloads& operator=(const TDownloads&) = delete;

    // One driver of the company the window shows; DriverEntry and CompanyText are the texts of its boxes.
    void DownloadOneDriver(const TDownloadRequest& Request, const std::string& IdNumber, const std::string& DriverEntry,
                           const std::string& CompanyText);
    // Every active driver of the company; empty codes become "W" and "Y". An empty company code only adds
    // "Done".
    void DownloadAllDrivers(const std::string& CompanyCode, TDownloadRequest Request);
    // The console road: without a company code it only prints "Done". Raises when the road ends in an error,
    // a code that is not a company of this installation among them; else answers rsAnswered or
    // rsDriverFailed.
    TRunStatus RunFromCommandLine(const std::optional<std::string>& CompanyCode, const TDownloadRequest& Request);

    // The client of the road that is running; none between downloads.
    TDorvelQuarrow* Client() const { return dorvel.get(); }

private:
    struct TDriverSteps;
    class TClientScope;
    // Opens the company, walks its active drivers with one client and frees them again; answers whether
    // every driver's answer came through.
    bool DownloadCompany(const std::string& CompanyCode, const TDownloadRequest& Request, const TDriverSteps& Steps);

    TDownloadOutput& FOutput;
    std::unique_ptr<TDorvelQuarrow> dorvel;
};
