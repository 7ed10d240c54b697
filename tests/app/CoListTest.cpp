#include "app/uCoList.h"
#include "tests/app/AppTestSupport.h"

#include "platform/rtl/FileSystem.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

namespace {

// What a listing in a child process saw: each entry's code and the length of its name, then the folders
// that IsCompanyFolder accepted; or how the child ended.
std::string ListInChild(const std::string& dataDir, const std::vector<std::string>& folders) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // A read that hangs or swells ends the child instead of the test program.
        alarm(10);
#if !defined(__SANITIZE_ADDRESS__)
        rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &memory);
#endif
        std::string report;
        try {
            TCoList list;
            const TStringList* entries = list.GetCompanyListWithValues();
            for (int i = 0; i < entries->Count(); ++i) {
                const std::string code = list.CoCode(i);
                const std::size_t nameLength = entries->Strings(i).size() - 2 * code.size() - 4;  // " (", ")=", code
                report += code + " " + std::to_string(nameLength) + "\n";
            }
            report += "accepted:";
            for (const std::string& folder : folders)
                if (TCoList::IsCompanyFolder(dataDir + "/", folder)) report += " " + folder;
        } catch (const std::exception& e) {
            report = std::string("raised: ") + e.what();
        }
        if (write(channel[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return report + "ended by signal " + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? " (the listing hung)" : "");
    return report;
}

}  // namespace

// Another installation's folder may hold anything under the company file's name. Only a regular file makes a
// company, for the list and for the code check alike, and only its first 4 KiB are read.
TEST(CoListTest, OnlyARegularCompanyFileMakesACompanyAndItIsReadNoFurtherThanItsFirstLine) {
    const struct {
        const char* Name;
        std::function<void(const std::string& folder)> Plant;
        std::string Listing;
    } cases[] = {
        {"a FIFO", [](const std::string& folder) { mkfifo((folder + "/Company.VT5").c_str(), 0644); },
         "ACME 13\naccepted: acme"},
        {"a link to /dev/zero",
         [](const std::string& folder) { std::filesystem::create_symlink("/dev/zero", folder + "/Company.VT5"); },
         "ACME 13\naccepted: acme"},
        {"a link to /dev/null",
         [](const std::string& folder) { std::filesystem::create_symlink("/dev/null", folder + "/company.vt5"); },
         "ACME 13\naccepted: acme"},
        {"a folder", [](const std::string& folder) { std::filesystem::create_directories(folder + "/Company.VT5"); },
         "ACME 13\naccepted: acme"},
        // 1 GiB without a line break, sparse so that it costs no disk.
        {"a large file without a line break",
         [](const std::string& folder) {
             WriteFile(folder + "/Company.VT5", "Odd Haulage");
             truncate((folder + "/Company.VT5").c_str(), off_t(1) << 30);
         },
         "ACME 13\nODD 4096\naccepted: acme odd ODD"},
    };
    for (const auto& c : cases) {
        TInstallation install;
        install.AddCompany("acme", "Acme Trucking\r\n");
        std::filesystem::create_directories(install.DataDir() + "/odd");
        c.Plant(install.DataDir() + "/odd");
        EXPECT_EQ(ListInChild(install.DataDir(), {"acme", "odd", "ODD"}), c.Listing) << c.Name;
    }
}

namespace {

// A long name shown by its length and its last bytes.
std::string Tail(const std::string& text) {
    std::string shown = std::to_string(text.size()) + " bytes ending in";
    for (std::size_t i = text.size() < 6 ? 0 : text.size() - 6; i < text.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(text[i]));
        shown += hex;
    }
    return shown;
}

}  // namespace

TEST(CoListTest, ALongFirstLineIsCutAtFourKibibytesBeforeAPartCharacter) {
    const std::string a4093(4093, 'a');
    const struct {
        std::string FirstLine;  // then a line break and more
        std::string Name;
    } cases[] = {
        {a4093 + "abc", a4093 + "abc"},                               // 4096 bytes: whole
        {a4093 + "abcd", a4093 + "abc"},                              // one byte more
        {a4093 + "ab\xC3\xA9", a4093 + "ab"},                         // "é" across the limit
        {a4093 + "a\xC3\xA9", a4093 + "a\xC3\xA9"},                   // "é" ends at the limit
        {a4093 + "a\xE2\x82\xAC", a4093 + "a"},                       // "€" cut after two of its bytes
        {a4093 + "\xF0\x9F\x9A\x9A", a4093},                          // a four-byte character cut after three
        {a4093 + "ab\xE9xyz", a4093 + "ab\xE9"},                      // a byte that is not UTF-8 is kept as it is
        {std::string(5000, 'b') + "\rrest", std::string(4096, 'b')},  // a line break further on does not matter
        // In a longer line, a character that begins on the last byte within the limit goes whole, the four-byte
        // one ending on the last byte read past the limit
        {a4093 + "aa\xC3\xA9xyz", a4093 + "aa"},
        {a4093 + "aa\xE2\x82\xACxyz", a4093 + "aa"},
        {a4093 + "aa\xF0\x9F\x9A\x9Axyz", a4093 + "aa"},
        {a4093 + "a\xC3\xA9xyz", a4093 + "a\xC3\xA9"},  // and one that ends at the limit
    };
    for (const auto& c : cases) {
        TInstallation install;
        install.AddCompany("long", c.FirstLine + "\r\nsecond line\r\n");
        TCoList list;
        ASSERT_EQ(list.GetCompanyList()->Count(), 1);
        const std::string entry = list.GetCompanyList()->Strings(0);
        ASSERT_EQ(entry.substr(entry.size() < 7 ? 0 : entry.size() - 7), " (LONG)");
        EXPECT_EQ(Tail(entry.substr(0, entry.size() - 7)), Tail(c.Name)) << Tail(c.FirstLine);
    }
}
