/*
 * Checks that a command line set by the test replaces the real one: ParamStr gives an empty string
 * outside 0..ParamCount, CmdLine quotes an argument holding a space, and with both overrides empty
 * the executable path falls back to the running program.
 */
#include "platform/rtl/CommandLine.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(CommandLine, ArgumentsAndTheWholeLine) {
    SetCommandLine({"/opt/q/QuarrowDownloader", "/CompanyCode", "ACME", "/password", "two words"});
    SetExecutablePath("/opt/q/QuarrowDownloader");
    EXPECT_EQ(ParamCount(), 4);
    EXPECT_EQ(ParamStr(0), "/opt/q/QuarrowDownloader");
    EXPECT_EQ(ParamStr(2), "ACME");
    EXPECT_EQ(ParamStr(5), "");
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(CmdLine(), "/opt/q/QuarrowDownloader /CompanyCode ACME /password \"two words\"");

    SetCommandLine(std::vector<std::string>{});
    SetExecutablePath("");
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(CmdLine(), "");
    // Without an override, the running test program itself.
    EXPECT_NE(ExecutablePath().find("test_rtl"), std::string::npos);
}
