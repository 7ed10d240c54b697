// What the download roads leave in the import folder when a write fails (a file-size limit stands in for a
// full disk) or a run is killed: e-log files are whole or absent, "Logfile.txt" never holds half a block, and
// the temporary file of a killed save goes with a later run.
#include "platform/rtl/IniFiles.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace rtl;

namespace {

class FilesOnAFaultTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The debug lines would carry the text into the log file and meet the limit first.
        TIniFile(Install.WindowsDir() + "/VT5.ini").WriteString("Log4Zerin", "root.level", "error");
        VtDirectories().SetCompanyCode("ACME");
    }
};

TEST_F(FilesOnAFaultTest, AnElogFileIsWholeOrAbsent) {
    TTestableMain frm;
    // The files a save in the next seconds may name stay as they were.
    const double secondsNow = std::floor(Now() * 86400.0);
    std::vector<std::string> names;
    for (int s = 0; s < 5; ++s) {
        names.push_back("1001_" + FormatDateTime("yyyymmddhhnnss", (secondsNow + s + 0.5) / 86400.0) + ".xml");
        WriteFile(Install.VantrellFolder("ACME") / names.back(), "<old/>\r\n");
    }
    const std::string xml = "<elog>" + std::string(200000, 'x') + "</elog>";
    auto raised = RunUnderFileSizeLimit(65536, [&] { frm.SaveDriverXml(xml, "1001"); });
    EXPECT_TRUE(raised);
    EXPECT_EQ(Install.VantrellFiles("ACME"), names);
    for (const auto& name : names) EXPECT_TRUE(ReadFile(Install.VantrellFolder("ACME") / name) == "<old/>\r\n") << name;

    std::filesystem::remove_all(Install.VantrellFolder("ACME"));
    raised = RunUnderFileSizeLimit(65536, [&] { frm.SaveDriverXml(xml, "1002"); });
    EXPECT_TRUE(raised);
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
}

TEST_F(FilesOnAFaultTest, AFailedLogAppendLeavesNoHalfBlock) {
    TTestableMain frm;
    frm.WriteLogText("Company: A\r\nDate Range: W to Y\r\n", 1);
    const std::string before = ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt");
    std::string block = "Company: A\r\nDate Range: W to Y\r\n";
    for (int i = 0; i < 5000; ++i) block += std::to_string(1000 + i) + " No Data\r\n";
    auto raised = RunUnderFileSizeLimit(16384, [&] { frm.WriteLogText(block, 1); });
    EXPECT_TRUE(raised);
    EXPECT_TRUE(ReadFile(Install.VantrellFolder("ACME") / "Logfile.txt") == before);
}

TEST_F(FilesOnAFaultTest, ASaveKilledHalfwayLeavesItsTemporaryFileOnlyUntilALaterRunADayLater) {
    TTestableMain frm;
    const std::filesystem::path folder = Install.VantrellFolder("ACME");
    // A run is killed in the middle of writing a file: it stops itself where the disk is full and is killed there.
    const pid_t child = fork();
    if (child == 0) {
        struct sigaction stop {};
        stop.sa_handler = [](int) { raise(SIGSTOP); };
        sigaction(SIGXFSZ, &stop, nullptr);
        rlimit small{65536, 65536};
        if (setrlimit(RLIMIT_FSIZE, &small) == 0) frm.SaveDriverXml(std::string(200000, 'x'), "1001");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    const std::vector<std::string> left = Install.VantrellFiles("ACME");
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(std::regex_match(left[0], std::regex("~qd[0-9a-z]{6}\\.tmp")));

    // A day and more later, the next run's first save removes it.
    const auto age = [&](const std::string& name) {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 25 * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    age(left[0]);
    const pid_t laterRun = fork();
    if (laterRun == 0) {
        try {
            frm.SaveDriverXml("<later/>", "1002");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    waitpid(laterRun, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> after = Install.VantrellFiles("ACME");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].rfind("1002_", 0), 0u);
}

}  // namespace
