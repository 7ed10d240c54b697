#include "app/uCoList.h"
#include "tests/app/AppTestSupport.h"

#include "platform/rtl/FileSystem.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace rtl;

namespace {

// acme, beta and Delta are companies; gamma has no company file; old.acme has an extension; zeta's
// name sorts first without regard to case; "notes" is a file without an extension.
void AddMixedCompanies(const TInstallation& install) {
    install.AddCompany("acme", "Acme Trucking\r\nsecond line\r\n");
    install.AddCompany("beta", "Beta Freight\n");
    install.AddCompany("Delta", "Delta Co", "company.vt5");
    install.AddCompany("old.acme", "Old Acme\r\n");
    install.AddCompany("zeta", "aardvark Lines\r\n");
    install.Root().Write("data/gamma/readme.txt", "no company here");
    install.Root().Write("data/notes", "a file");
}

}  // namespace

TEST(CoListTest, ListsFolderCompaniesSortedByEntryWithoutCase) {
    TInstallation install;
    AddMixedCompanies(install);
    TCoList list;

    const std::vector<std::string> expected{"aardvark Lines (ZETA)", "Acme Trucking (ACME)", "Beta Freight (BETA)",
                                            "Delta Co (DELTA)"};
    EXPECT_EQ(list.GetCompanyList()->ToVector(), expected);
    // Each read looks at the folder again.
    install.AddCompany("carol", "Carol Cartage");
    EXPECT_EQ(list.GetCompanyList()->Count(), 5);
    EXPECT_EQ(list.GetCompanyList()->Strings(3), "Carol Cartage (CAROL)");
}

TEST(CoListTest, ListWithValuesKeepsFolderSearchOrder) {
    TInstallation install;
    AddMixedCompanies(install);
    TCoList list;

    const std::vector<std::string> expected{"Acme Trucking (ACME)=ACME", "Beta Freight (BETA)=BETA",
                                            "Delta Co (DELTA)=DELTA", "aardvark Lines (ZETA)=ZETA"};
    EXPECT_EQ(list.GetCompanyListWithValues()->ToVector(), expected);
    EXPECT_EQ(list.GetCompanyListWithValues()->Values("Beta Freight (BETA)"), "BETA");
    EXPECT_EQ(TCoList::GetAllCompanies(install.DataDir() + "/")->ToVector(), expected);
    // The getters hand out the same list, refilled.
    EXPECT_EQ(list.GetCompanyList(), list.GetCompanyListWithValues());
}

TEST(CoListTest, EmptyCompanyFileAndNonAsciiFolderName) {
    TInstallation install;
    install.AddCompany("café", "Café Haulage\r\n");
    install.AddCompany("blank", "");
    TCoList list;

    const std::vector<std::string> expected{" (BLANK)", "Café Haulage (CAFÉ)"};
    EXPECT_EQ(list.GetCompanyList()->ToVector(), expected);
    EXPECT_EQ(list.CoCode(1), "CAFÉ");
    EXPECT_EQ(list.IndexOf("café"), 1);
}

TEST(CoListTest, DataDirectoryGetsTrailingDelimiter) {
    struct Case {
        std::string Value;
        std::string Expected;
    } cases[] = {
        {"/srv/vantrell/data", "/srv/vantrell/data/"},
        {"/srv/vantrell/data/", "/srv/vantrell/data/"},
        {"", "/"},
        {"none", "none/"},  // only the upper-case marker means "not installed"
    };
    for (const Case& c : cases) {
        TInstallation install(c.Value);
        EXPECT_EQ(TCoList().GetDataDir(), c.Expected) << c.Value;
    }
}

TEST(CoListTest, NoDataFolderMeansNotInstalled) {
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("NONE")}) {
        TInstallation install(value);
        TCoList list;
        for (const auto& read :
             std::vector<std::function<void()>>{[&] { list.GetDataDir(); }, [&] { list.GetCompanyList(); },
                                                [&] { list.GetCompanyListWithValues(); }}) {
            try {
                read();
                ADD_FAILURE() << "no error for " << value.value_or("<missing>");
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Vantrell not installed.");
            }
        }
    }
}

TEST(CoListTest, MissingDataFolderGivesEmptyList) {
    TInstallation install("/nonexistent/vantrell/data");
    EXPECT_EQ(TCoList().GetCompanyList()->Count(), 0);
}

TEST(CoListTest, MachineStoreCanBeReplaced) {
    TInstallation install;
    install.Root().Write("other.ini", "[Directories]\r\nData=" + (install.Root() / "elsewhere") + "\r\n");
    install.Root().Write("elsewhere/omega/Company.VT5", "Omega Transport\r\n");
    TCoList list;
    list.SetMachineIni(std::make_unique<TQmIniStaticMemory>(install.Root() / "other.ini"));
    EXPECT_EQ(list.GetCompanyList()->ToVector(), std::vector<std::string>{"Omega Transport (OMEGA)"});
}

TEST(CoListTest, UnreadableCompanyFileFailsTheRead) {
    TInstallation install;
    install.AddCompany("acme", "Acme Trucking\r\n");
    install.AddCompany("beta", "Beta Freight\r\n");
    // Permissions do not bind the superuser: it reads as the user "nobody", for whom the rest of the
    // installation stays readable.
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(install.Root().Path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(install.Root().Path(), fs::perms(0755));
    ASSERT_EQ(chmod((install.Root() / "data/beta/Company.VT5").c_str(), 0), 0);
    TActAsNobody nobody;
    if (geteuid() == 0) GTEST_SKIP() << "could not act as an unprivileged user";
    TCoList list;
    EXPECT_THROW(list.GetCompanyList(), EInOutError);
    // The list keeps what was read before the failure.
    EXPECT_EQ(list.CoCode(0), "ACME");
}

TEST(CoListTest, CodesComeFromTheFolderEvenWhenTheNameHasParentheses) {
    TInstallation install;
    install.AddCompany("acme", "Acme Trucking\r\n");
    install.AddCompany("smith", "Smith (Holdings) Ltd\r\n");
    install.AddCompany("foo", "Foo (ACME) Services\r\n");
    TCoList list;
    const std::vector<std::string> entries{"Acme Trucking (ACME)", "Foo (ACME) Services (FOO)",
                                           "Smith (Holdings) Ltd (SMITH)"};
    ASSERT_EQ(list.GetCompanyList()->ToVector(), entries);

    const struct {
        int Index;
        std::string Code;
    } codes[] = {{-1, ""}, {0, "ACME"}, {1, "FOO"}, {2, "SMITH"}, {3, ""}};
    for (const auto& c : codes) EXPECT_EQ(list.CoCode(c.Index), c.Code) << c.Index;

    const struct {
        std::string Code;
        int Index;
    } lookups[] = {{"acme", 0}, {"ACME", 0}, {"foo", 1}, {"Smith", 2}, {"holdings", -1}, {"gamma", -1}, {"", -1}};
    for (const auto& l : lookups) EXPECT_EQ(list.IndexOf(l.Code), l.Index) << l.Code;

    // The list with values gives the same codes.
    list.GetCompanyListWithValues();
    EXPECT_EQ(list.CoCode(list.IndexOf("SMITH")), "SMITH");
}

TEST(CoListTest, CodeOfAnEntryChangedAfterFilling) {
    TInstallation install;
    install.AddCompany("acme", "Acme Trucking\r\n");
    TCoList list;
    TStringList* entries = list.GetCompanyList();
    entries->SetStrings(0, "Renamed (RENAMED)");
    EXPECT_EQ(list.CoCode(0), "RENAMED");
    entries->Add("No code at all");
    EXPECT_EQ(list.CoCode(1), "");
}

TEST(CoListTest, CodeOfEntryTakesTheLastParentheses) {
    const struct {
        std::string Entry;
        std::string Code;
    } cases[] = {
        {"Acme Trucking (ACME)", "ACME"},
        {"Smith (Holdings) Ltd (SMITH)", "SMITH"},
        {"Acme Trucking (ACME)=ACME", "ACME"},
        {" (BLANK)", "BLANK"},
        {"No parentheses", ""},
        {"Unclosed (ACME", ""},
        {"Empty ()", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TCoList::CodeOfEntry(c.Entry), c.Code) << c.Entry;
}
