// What the download roads leave in the import folder when a write fails (a file-size limit stands in for a
// full disk): e-log files are whole or absent, and "Logfile.txt" never holds half a block.
#include "platform/rtl/IniFiles.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
