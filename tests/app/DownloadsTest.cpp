// The download roads of the window against the stand-in service: the one driver, all drivers, the files they
// write into the company's import folder, and what a failure leaves behind.
#include "app/EventLogger.h"
#include "hos/DorvelQuarrowInterface.h"
#include "platform/ado/ADODB.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainWindowSupport.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace rtl;
using hos_sandbox::TFailure;

namespace {

// What the service was asked for: IdNumber, start code and end code of each request.
struct TSent {
    // Filled from the three captured groups of a request body, in order; the defaulted `==` lets
    // whole vectors be compared in `EXPECT_EQ`.
    std::string IdNumber, StartDate, EndDate;
    bool operator==(const TSent&) const = default;
};

// Gives gtest readable failure output, for example "1001 M to T".
std::ostream& operator<<(std::ostream& out, const TSent& s) {
    return out << s.IdNumber << " " << s.StartDate << " to " << s.EndDate;
}

// The service starts after the window fixture's set-up, so the requests it records belong to this
// test.
class DownloadsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartService();
    }

    std::vector<TSent> Sent() {
        // Only "DutyStatusCompanyDriver" requests whose body matches are kept; Login, Logout and
        // other requests are skipped.
        static const std::regex fields(
            "<CompanyDriverID>(.*)</CompanyDriverID><StartDate>(.*)</StartDate>"
            "<EndDate>(.*)</EndDate>");
        std::vector<TSent> sent;
        for (const auto& request : Service->Service().Requests()) {
            std::smatch m;
            if (request.Operation == "DutyStatusCompanyDriver" && std::regex_search(request.Body, m, fields))
                sent.push_back({m[1], m[2], m[3]});
        }
        return sent;
    }

    // The answer the service gives for a driver, fetched by a client of the test's own.
    std::string Answer(const std::string& idNumber) {
        // Clearing the requests after this extra fetch keeps it out of `Sent()`, which would
        // otherwise show one request more per call.
        std::string answer = sandbox::DriverAnswer(idNumber);
        Service->Service().ClearRequests();
        return answer;
    }

    // A window on ACME with the account typed in and the driver at `index` selected (-1: none).
    std::unique_ptr<TTestableMain> Window(int index, const char* password = sandbox::Password) {
        // The memo is cleared last, so `MemoLines()` holds only what the download writes and not
        // the memo's initial text "Memo1".
        auto frm = WindowOnAcme();
        frm->edtUsername->setText(sandbox::Username);
        frm->edtPassword->setText(password);
        // Index -1 clears the selection, and the tests use this for the all-drivers download.
        frm->cbxDriverId->setCurrentIndex(index);
        frm->Memo1->clear();
        return frm;
    }

    std::string Elog(const std::string& idNumber) {
        std::filesystem::path file = Install.ElogFile("ACME", idNumber);
        // `ElogFile` gives an empty path when there is no file; "<no file>" lets that case be
        // compared as text instead of failing on a read.
        return file.empty() ? std::string("<no file>") : ReadFile(file);
    }
};

// Matches four characters of driver id, an underscore, the fourteen-digit "yyyymmddhhnnss" time
// stamp built by the `name` lambdas below, and ".xml".
const std::regex ElogName(R"(\d{4}_\d{14}\.xml)");

}  // namespace

TEST_F(DownloadsTest, DownloadWithoutACompanyDoesNothing) {
    // A window made without `WindowOnAcme` has no company code, so the click leaves the memo at
    // "Memo1" and sends nothing.
    TTestableMain frm;
    frm.cbxStartDate->setCurrentIndex(0);
    frm.Button1Click();
    EXPECT_EQ(frm.Memo1->toPlainText(), "Memo1");
    EXPECT_TRUE(Service->Service().Requests().empty());
}

TEST_F(DownloadsTest, OneDriverWithDataIsSavedAsItsElogFileAndTheClientSignsOut) {
    const std::string expected = Answer("1001");
    // The answer must be XML, so the test exercises the data path and not a failure text.
    ASSERT_EQ(expected.rfind("<?xml", 0), 0u) << expected;
    // The folder is absent beforehand, so the save must create it.
    ASSERT_FALSE(std::filesystem::exists(Install.VantrellFolder("ACME")));
    auto frm = Window(0);
    frm->cbxStartDate->setCurrentText("M");
    frm->Button1Click();

    std::vector<std::string> files = Install.VantrellFiles("ACME");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], ElogName)) << files[0];
    EXPECT_EQ(files[0].substr(0, 5), "1001_");
    // The saved file is the answer followed by CRLF.
    EXPECT_EQ(Elog("1001"), expected + "\r\n");
    EXPECT_EQ(frm->MemoLines(), (std::vector<std::string>{"Saving data for Smith, John A (1001)"}));
    // The codes go as they stand: an empty end box sends an empty code.
    EXPECT_EQ(Sent(), (std::vector<TSent>{{"1001", "M", ""}}));
    EXPECT_EQ(Calls("Login"), 1);
    EXPECT_EQ(Calls("Logout"), 1);
    // The log file receives "SaveData: " followed by the XML.
    EXPECT_NE(ReadFile(Install.LogFile()).find("SaveData: <?xml"), std::string::npos);
}

TEST_F(DownloadsTest, AnAnswerWithoutDataGoesToTheMemoWithTheCodesAsSelected) {
    // Okafor (1005) made active: the service does not know the driver.
    {
        // The connection lives only in this block and is closed before any window reads the
        // database.
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        db.Execute("update vt_driver set TermDate = NULL where IdNumber = '1005'");
    }
    struct TCase {
        int DriverIndex, StartIndex, EndIndex;
        const char* DateRange;
        const char* Answer;
    } cases[] = {{2, -1, -1, "Date Range:  to ", "1004 No Data"},
                 {2, 3, 2, "Date Range: M to T", "1004 No Data"},
                 {3, 1, 0, "Date Range: W to Y", "1005 No such company driver"}};
    for (const TCase& c : cases) {
        auto frm = Window(c.DriverIndex);
        frm->cbxStartDate->setCurrentIndex(c.StartIndex);
        frm->cbxEndDate->setCurrentIndex(c.EndIndex);
        frm->Button1Click();
        // A driver without data gives four memo lines, the last one empty, and no file, as checked
        // after the loop.
        EXPECT_EQ(frm->MemoLines(),
                  (std::vector<std::string>{"Company: Acme Freight Lines (ACME)", c.DateRange, c.Answer, ""}));
    }
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
}

TEST_F(DownloadsTest, AWrongPasswordIsSavedAsTheDriversFile) {
    // With the wrong password the login fails, and the text "Login Failed" is saved as driver
    // 1002's file just as data would be.
    auto frm = Window(1, "wrong");
    frm->Button1Click();
    EXPECT_EQ(Elog("1002"), "Login Failed\r\n");
    EXPECT_EQ(frm->MemoLines(), (std::vector<std::string>{"Saving data for Garcia, Maria (1002)"}));
}

TEST_F(DownloadsTest, AllDriversWithOneClientAndTheDefaultCodesForEmptyBoxes) {
    const std::string answer1001 = Answer("1001"), answer1006 = Answer("1006");
    auto frm = Window(-1);
    // The click goes through the button's signal; with both boxes empty, W and Y are sent, and
    // this road writes "Saving Data" with a capital D, unlike the one-driver road.
    frm->Button1->click();

    EXPECT_EQ(frm->MemoLines(),
              (std::vector<std::string>{"Downloading for company code: ACME", "Company: Acme Freight Lines",
                                        "Date Range: W to Y", "Saving Data for Smith, John A (1001)",
                                        "Saving Data for Garcia, Maria (1002)", "1004 No Data",
                                        "Saving Data for Kowalski, Anna M (1006)", "Done"}));
    EXPECT_EQ(Sent(),
              (std::vector<TSent>{{"1001", "W", "Y"}, {"1002", "W", "Y"}, {"1004", "W", "Y"}, {"1006", "W", "Y"}}));
    // One client serves all four drivers: one Login and one Logout.
    EXPECT_EQ(Calls("Login"), 1);
    EXPECT_EQ(Calls("Logout"), 1);
    std::vector<std::string> files = Install.VantrellFiles("ACME");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(Elog("1001"), answer1001 + "\r\n");
    EXPECT_EQ(Elog("1006"), answer1006 + "\r\n");
    EXPECT_TRUE(Elog("1004") == "<no file>");
}

TEST_F(DownloadsTest, AllDriversSendTheSelectedCodes) {
    auto frm = Window(-1);
    frm->cbxStartDate->setCurrentText("M");
    frm->cbxEndDate->setCurrentText("T");
    frm->Button1Click();
    EXPECT_EQ(frm->MemoLines()[2], "Date Range: M to T");
    // Checks each request's codes; the count check below keeps the loop from passing on an empty
    // list.
    for (const TSent& sent : Sent()) EXPECT_EQ(sent.StartDate + sent.EndDate, "MT") << sent;
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(DownloadsTest, AFailedSignOutEndsTheRoadAfterItsFilesAreWritten) {
    // Logout answers HTTP 500: the one-driver road throws only after its file is written, and the
    // all-drivers road shows a message box that the driver closes.
    Service->Service().SetFailure("Logout", TFailure::Http500);

    auto one = Window(0);
    EXPECT_ANY_THROW(one->Button1Click());
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 1u);

    auto all = Window(-1);
    TModalDriver closeBox([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->accept();
    });
    all->Button1->click();
    EXPECT_EQ(closeBox.Seen(), 1);
    const std::vector<std::string> lines = all->MemoLines();
    EXPECT_EQ(lines.back(), "Saving Data for Kowalski, Anna M (1006)");
    // Two Logout calls in total, one from each road.
    EXPECT_EQ(Calls("Logout"), 2);  // one attempt per client, none repeated by its destruction
}

TEST_F(DownloadsTest, AnErrorInARoadFreesItsClientWhichStillSignsOut) {
    // A plain file where the company folder should be makes the first save fail, with the folder
    // path and a trailing "/" in the message; one request has been sent, Logout still runs once,
    // and "Done" is never written.
    WriteFile(Install.VantrellFolder("ACME"), "a file where the folder belongs");
    auto frm = Window(-1);
    try {
        frm->DownloadAllDrivers(sandbox::Username, sandbox::Password, "", "");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to create directory " + Install.VantrellFolder("ACME").string() + "/");
    }
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Calls("Logout"), 1);
    EXPECT_NE(frm->MemoLines().back(), "Done");

    // The window goes on: the next download runs with a client of its own.
    std::filesystem::remove(Install.VantrellFolder("ACME"));
    frm->Button1Click();
    EXPECT_EQ(frm->MemoLines().back(), "Done");
    EXPECT_EQ(Calls("Logout"), 2);
}

TEST_F(DownloadsTest, ADriverWhoseIdNumberCannotNameAFileIsReportedAndTheWalkGoesOn) {
    {
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        // A "/" in the id keeps it from naming a file.
        db.Execute("update vt_driver set IdNumber = '1002/x' where IdNumber = '1002'");
    }
    // A wrong password: every answer is saved, so each driver's file is named.
    auto all = Window(-1, "wrong");
    // The report replaces the save line for 1002, and the other three drivers' files are written,
    // three in all.
    all->Button1Click();
    EXPECT_EQ(all->MemoLines(),
              (std::vector<std::string>{"Downloading for company code: ACME", "Company: Acme Freight Lines",
                                        "Date Range: W to Y", "Saving Data for Smith, John A (1001)",
                                        "1002/x cannot be part of a file name", "Saving Data for Nguyen, Linh (1004)",
                                        "Saving Data for Kowalski, Anna M (1006)", "Done"}));
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 3u);

    auto one = Window(1, "wrong");
    // The one-driver road for 1002 writes only the report and adds no file; Logout is still called
    // once per run, two in all.
    one->Button1Click();
    EXPECT_EQ(one->MemoLines(), (std::vector<std::string>{"1002/x cannot be part of a file name"}));
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 3u);
    EXPECT_EQ(Calls("Logout"), 2);
}

TEST_F(DownloadsTest, ASaveNeverReplacesWhatHoldsItsNameAndTakesTheNextFreeSecond) {
    TTestableMain frm;
    VtDirectories().SetCompanyCode("ACME");
    const std::filesystem::path folder = Install.VantrellFolder("ACME");
    std::filesystem::create_directories(folder);
    // `Now()` counts days, so multiplying by 86400 and flooring gives whole seconds; `name` adds
    // `later` seconds plus 0.5 before converting back to days, so formatting cannot round down
    // into the previous second.
    const double secondsNow = std::floor(Now() * 86400.0);
    const auto name = [&](int later) {
        return "1001_" + FormatDateTime("yyyymmddhhnnss", (secondsNow + later + 0.5) / 86400.0) + ".xml";
    };
    // Whatever holds the name of this second and of the next ones, in any letter case, stays as it is: a file,
    // a folder, a link to a file elsewhere, a link to nothing, a file in other letters. The save takes the
    // first free second after them.
    TempDir elsewhere;
    elsewhere.Write("target.xml", "not an e-log");
    ::chmod((elsewhere / "target.xml").c_str(), 0600);
    WriteFile(folder / name(0), "<old/>\r\n");
    std::filesystem::create_directory(folder / name(1));
    std::filesystem::create_symlink(elsewhere / "target.xml", folder / name(2));
    std::filesystem::create_symlink(elsewhere / "nothing.xml", folder / name(3));
    std::string upper = name(4);
    // The same stamp with ".XML" shows that a name in other letters also counts as taken.
    upper.replace(upper.size() - 4, 4, ".XML");
    WriteFile(folder / upper, "<upper/>\r\n");
    const std::vector<std::string> before = Install.VantrellFiles("ACME");

    frm.SaveDriverXml("<new/>", "1001");
    std::vector<std::string> after = Install.VantrellFiles("ACME");
    std::vector<std::string> added;
    // `set_difference` needs both listings sorted; the difference is what the save added.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    // The clock may pass a second boundary while the entries are made; the save then starts a second later.
    ASSERT_EQ(added.size(), 1u);
    // Seconds 0 to 4 are occupied, so the save lands on second 5.
    EXPECT_EQ(added[0], name(5));
    EXPECT_EQ(ReadFile(folder / added[0]), "<new/>\r\n");
    EXPECT_EQ(ReadFile(folder / name(0)), "<old/>\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder / name(1))));
    EXPECT_EQ(ReadFile(elsewhere / "target.xml"), "not an e-log");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "nothing.xml"));
    EXPECT_EQ(ReadFile(folder / upper), "<upper/>\r\n");

    // With sixty seconds taken the save fails, names the first, and leaves nothing of its own.
    for (int later = 6; later < 70; ++later) WriteFile(folder / name(later), "<old/>\r\n");
    after = Install.VantrellFiles("ACME");
    try {
        frm.SaveDriverXml("<newer/>", "1001");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        // The first name tried is the text before " is taken"; it is 0, 1 or 2 seconds later,
        // depending on how far the clock moved.
        const std::string firstName = e.Message().substr(0, e.Message().find(" is taken"));
        EXPECT_TRUE(firstName == (folder / name(0)).string() || firstName == (folder / name(1)).string() ||
                    firstName == (folder / name(2)).string())
            << e.Message();
        EXPECT_EQ(e.Message(), firstName + " is taken, and so are the names of the 59 seconds after it");
    }
    // An unchanged listing shows that the failed save left nothing behind.
    EXPECT_EQ(Install.VantrellFiles("ACME"), after);
}

TEST_F(DownloadsTest, ASaveTriesTheSecondOfTheSaveAndTheFiftyNineAfterItAndNoMore) {
    TTestableMain frm;
    VtDirectories().SetCompanyCode("ACME");
    const std::filesystem::path folder = Install.VantrellFolder("ACME");
    const auto name = [](double second, int later) {
        return "1001_" + FormatDateTime("yyyymmddhhnnss", (second + later + 0.5) / 86400.0) + ".xml";
    };
    // The names of the seconds 0 to 59 are taken but `free`; the one of second 60 is free. -1: none is free.
    for (const int free : {-1, 59, 0}) {
        // Made again while the clock passed a second boundary between the taking and the save, so the seconds
        // tried are the ones the case took.
        int attempt = 0;
        // Up to five tries of each case; a try whose second changed before the check is repeated.
        for (; attempt < 5; ++attempt) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const double second = std::floor(Now() * 86400.0);
            for (int later = 0; later < 60; ++later)
                if (later != free) WriteFile(folder / name(second, later), "<old/>\r\n");
            const std::vector<std::string> before = Install.VantrellFiles("ACME");
            std::string error;
            try {
                frm.SaveDriverXml("<new/>", "1001");
            } catch (const EInOutError& e) {
                error = e.Message();
            }
            // If the clock moved, the save may have started at a later second than the names it
            // found, so the result proves nothing and the case is built again.
            if (std::floor(Now() * 86400.0) != second) continue;
            std::vector<std::string> after = Install.VantrellFiles("ACME");
            std::vector<std::string> added;
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
            // With none free, the error names second 0 and no file is added; with 59 free, the
            // last second tried is taken; with 0 free, the first.
            if (free < 0) {
                EXPECT_EQ(error, (folder / name(second, 0)).string() +
                                     " is taken, and so are the names of the 59 seconds after it");
                EXPECT_TRUE(added.empty()) << added.front();
            } else {
                EXPECT_EQ(error, "") << free;
                EXPECT_EQ(added, std::vector<std::string>{name(second, free)}) << free;
                EXPECT_EQ(ReadFile(folder / name(second, free)), "<new/>\r\n") << free;
            }
            break;
        }
        EXPECT_LT(attempt, 5) << "the clock passed a second boundary at every attempt";
    }
}

TEST_F(DownloadsTest, AnIdNumberWithAPathDelimiterNamesNoFile) {
    TTestableMain frm;
    VtDirectories().SetCompanyCode("ACME");
    // "../../escaped" holds a path delimiter, so the save throws and writes nothing, inside the
    // folder or outside it.
    EXPECT_THROW(frm.SaveDriverXml("<x/>", "../../escaped"), EInOutError);
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
    EXPECT_FALSE(std::filesystem::exists(Install.Root() / "data" / "EobLogImport" / "escaped"));
}

namespace {
struct TEventEntry {
    std::string Source;
    int Type;
    std::string Message;
};
// Filled by `CatchEvent` once it is installed with `TEventLogger::SetWriter`; the test clears it
// first.
std::vector<TEventEntry> EventEntries;
void CatchEvent(const std::string& source, TEventLogger::TEventType type, const std::string& message) {
    EventEntries.push_back({source, type, message});
}
}  // namespace

TEST_F(DownloadsTest, LogTextIsAppendedWithCrLfOrGoesToTheEventLog) {
    TTestableMain frm;
    VtDirectories().SetCompanyCode("ACME");
    // Mode 1 appends to Logfile.txt with a CRLF after each text, so a text that already ends in
    // CRLF leaves a blank line, as the expected file shows.
    frm.WriteLogText("Company: A\r\nDate Range: W to Y\r\n", 1);
    frm.WriteLogText("second", 1);
    EXPECT_EQ(ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt"),
              "Company: A\r\nDate Range: W to Y\r\n\r\nsecond\r\n");

    EventEntries.clear();
    TEventLogger::SetWriter(CatchEvent);
    // Mode 0 sends the text to the event log under the downloader's source name as information,
    // and mode 2 writes it nowhere.
    frm.WriteLogText("to the event log", 0);
    frm.WriteLogText("nowhere", 2);
    // Resetting the writer keeps later tests from adding to this vector.
    TEventLogger::SetWriter(nullptr);
    ASSERT_EQ(EventEntries.size(), 1u);
    EXPECT_EQ(EventEntries[0].Source, "DorvelQuarrow Downloader");
    EXPECT_EQ(EventEntries[0].Type, TEventLogger::etInformation);
    EXPECT_EQ(EventEntries[0].Message, "to the event log");
    // Only Logfile.txt exists, so modes 0 and 2 wrote no file.
    EXPECT_EQ(Install.VantrellFiles("ACME"), (std::vector<std::string>{"Logfile.txt"}));
}

TEST_F(DownloadsTest, TheConsoleRoadPrintsOneXPerDriverAndAppendsTheDriversWithoutData) {
    TTestableMain frm;
    testing::internal::CaptureStdout();
    // The console road prints one "x" for each of the four drivers and writes the company, the
    // range and the "No Data" line to the log, ending with a blank line; three e-log files plus
    // the log make four, and the memo keeps "Memo1".
    frm.RunFromCommandLine("ACME", sandbox::Username, sandbox::Password, "M", "T");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt"),
              "Company: Acme Freight Lines\r\nDate Range: M to T\r\n1004 No Data\r\n\r\n");
    EXPECT_EQ(Install.VantrellFiles("ACME").size(), 4u);
    EXPECT_EQ(Calls("Logout"), 1);
    EXPECT_EQ(frm.Memo1->toPlainText(), "Memo1");
}

TEST_F(DownloadsTest, AnEmptyIdNumberOrOneWithAControlCharacterNamesNoFileAndIsReportedOnOneLine) {
    {
        ado::TADOConnection db(VantrellConnectionString(Install.DatabaseFile()));
        // CR and LF, an empty id, and a tab with DEL: each control character is reported as "?",
        // and the empty id gives a report starting with a space.
        db.Execute("update vt_driver set IdNumber = 'x' || char(13) || char(10) || 'y' where IdNumber = '1002'");
        db.Execute("update vt_driver set IdNumber = '' where IdNumber = '1004'");
        db.Execute("update vt_driver set IdNumber = '10' || char(9) || '06' || char(127) where IdNumber = '1006'");
    }
    const std::vector<std::string> reports = {"x??y cannot be part of a file name", " cannot be part of a file name",
                                              "10?06? cannot be part of a file name"};
    // Only 1001's files and "Logfile.txt" may be written.
    auto onlyTheGoodDriversFiles = [&] {
        for (const std::string& name : Install.VantrellFiles("ACME"))
            EXPECT_TRUE(name == "Logfile.txt" || name.rfind("1001_", 0) == 0) << "[" << name << "]";
    };

    // A wrong password: every answer is saved, so each driver's file is named.
    auto all = Window(-1, "wrong");
    all->Button1Click();
    std::vector<std::string> memo = {"Downloading for company code: ACME", "Company: Acme Freight Lines",
                                     "Date Range: W to Y", "Saving Data for Smith, John A (1001)"};
    memo.insert(memo.end(), reports.begin(), reports.end());
    memo.push_back("Done");
    EXPECT_EQ(all->MemoLines(), memo);
    onlyTheGoodDriversFiles();

    auto one = Window(1, "wrong");
    one->Button1Click();
    EXPECT_EQ(one->MemoLines(), (std::vector<std::string>{reports[0]}));
    onlyTheGoodDriversFiles();

    TTestableMain console;
    testing::internal::CaptureStdout();
    // The console road also prints an "x" for each bad driver, ends with status `rsDriverFailed`,
    // and writes each report to the log on a line of its own.
    console.RunFromCommandLine("ACME", sandbox::Username, "wrong", "W", "Y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Downloading for company code: ACME\nxxxxDone\n");
    EXPECT_EQ(console.RunStatus(), rsDriverFailed);
    EXPECT_EQ(ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt"),
              "Company: Acme Freight Lines\r\nDate Range: W to Y\r\n" + reports[0] + "\r\n" + reports[1] + "\r\n" +
                  reports[2] + "\r\n\r\n");
    onlyTheGoodDriversFiles();
}
