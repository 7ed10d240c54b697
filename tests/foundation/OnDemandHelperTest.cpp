/*
 * Checks three lookups of the on-demand helper: the customer number cut from a company code, the
 * FTP folder built from the data root's settings template, and the scan user name read from the
 * machine file. The last two tests run on the installation fixture, and each case rewrites the
 * files it reads.
 */
#include "foundation/OnDemandHelper.h"
#include "foundation/uVtDbSession.h"
#include "tests/foundation/InstallationFixture.h"

#include <gtest/gtest.h>

using OnDemandHelperTest = InstallationFixture;

TEST(OnDemandHelper, TheCustomerNumberIsTheFirstThreeCharactersOfTheCode) {
    // The cut counts characters, not bytes, so "ÄÖÜX" gives the three umlauts; a code of three or
    // fewer characters comes back whole, and the empty code comes back empty.
    const std::pair<std::string, std::string> cases[] = {
        {"ACME12", "ACM"}, {"ACM", "ACM"}, {"AB", "AB"}, {"", ""}, {"ÄÖÜX", "ÄÖÜ"}, {"aÉbc", "aÉb"},
    };
    for (const auto& [code, customer] : cases)
        EXPECT_EQ(TOnDemandHelper::GetCustomerNumberFromCompanyCode(code), customer) << code;
}

TEST_F(OnDemandHelperTest, TheFtpFolderComesFromTheTemplateOfTheDataRoot) {
    WriteMachineIni();
    InitializeVtDbSession();
    // Section, key and the [Customer] and [COMPANY] markers match in any case, an unknown or
    // unclosed marker stays as written, and the result ends in exactly one slash.
    const std::pair<std::string, std::string> cases[] = {
        {"", "/FTP/FtpFiles/ACME12/"},
        {"[OnDemand]\nFtpTemplatePath=/srv/ftp/[Customer]/[COMPANY]\n", "/srv/ftp/ACM/ACME12/"},
        {"[ONDEMAND]\nftptemplatepath=/srv/[company]-[CUSTOMER]/[company]/\n", "/srv/ACME12-ACM/ACME12/"},
        {"[OnDemand]\nFtpTemplatePath=/srv/ftp\n", "/srv/ftp/"},
        {"[OnDemand]\nFtpTemplatePath=/srv/[comp]/[company\n", "/srv/[comp]/[company/"},
    };
    for (const auto& [settings, expected] : cases) {
        WriteFile(Root / "data" / "settings.ini", settings);
        EXPECT_EQ(TOnDemandHelper::GetFtpFilesPath("ACME12"), expected) << settings;
    }
}

TEST_F(OnDemandHelperTest, TheScanUserNameComesFromTheMachineFile) {
    WriteMachineIni();
    EXPECT_EQ(TOnDemandHelper::GetScanUsername(), "");
    WriteMachineIni("", "[OnDemand]\nScanUsername=scanner\n");
    EXPECT_EQ(TOnDemandHelper::GetScanUsername(), "scanner");
}
