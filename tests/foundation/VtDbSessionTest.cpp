/*
 * Checks the database session and its folder resolver, both made by InitializeVtDbSession from the
 * machine file. Connection strings are looked up in the company settings, then in the data root
 * settings, then in the machine file's seed, which is then stored in the data root. The tests also
 * cover how saving and the dialog hook write strings, and the errors raised for an unwritable
 * folder, an empty string and a missing required folder. Each test builds its machine file through
 * the fixture and Start.
 */
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/SysUtils.h"
#include "tests/foundation/InstallationFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;

namespace {

// Section text as the settings files hold it: SqlSection("DSN=acme") gives
// "[Sql]\nConnection=DSN=acme\n".
std::string SqlSection(const std::string& connection) { return "[Sql]\nConnection=" + connection + "\n"; }

// A missing file compares as nullopt, unlike an empty file, so a case can check that nothing was
// written.
std::optional<std::string> Contents(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    return ReadFile(file);
}

}  // namespace

class VtDbSessionTest : public InstallationFixture {
protected:
    // Starts the process-wide objects on a machine file holding seed under "Sql" (none when empty).
    void Start(const std::string& seed = "") {
        // An empty seed leaves out the Sql section entirely rather than writing an empty
        // Connection key.
        WriteMachineIni("FormDefinitions=/f/\n", seed.empty() ? "" : SqlSection(seed));
        InitializeVtDbSession();
        // Stops the test if the session was not made, since every later call goes through it.
        ASSERT_TRUE(VtDbSessionAssigned());
    }

    fs::path RootSettings() const { return Root / "data" / "Settings.ini"; }
    fs::path CompanySettings() const { return Root / "data" / "ACME" / "Settings.ini"; }
};

TEST_F(VtDbSessionTest, ConnectionStringsFallBackAndSeedTheDataRoot) {
    struct Case {
        const char* name;
        std::optional<std::string> company;  // "Settings.ini" of ACME; nullopt: no file
        std::optional<std::string> root;     // "Settings.ini" of the data root
        std::string seed;                    // "Sql" / "Connection" of "VT5.ini"
        std::string expected;                // CreateAdoConnection for ACME
        bool seeded;                         // the data root's file receives the seed
    };
    // A company string wins over the others. An empty company key falls back to the data root.
    // When both are empty or missing, the seed is used and written to the data root's file. With
    // no seed anywhere, the result is empty.
    const Case cases[] = {
        {"company string", SqlSection("DSN=acme"), SqlSection("DSN=global"), "DSN=seed", "DSN=acme", false},
        {"data root string", "[Sql]\n", SqlSection("DSN=global"), "DSN=seed", "DSN=global", false},
        {"seed from VT5.ini", "[Sql]\nConnection=\n", "[General]\nUseCloud=0\n", "DSN=seed", "DSN=seed", true},
        {"seed, no settings files", std::nullopt, std::nullopt, "Provider=SQLite;Data Source=/v/t.db",
         "Provider=SQLite;Data Source=/v/t.db", true},
        {"no string anywhere", std::nullopt, std::nullopt, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the data root so that an earlier case's files cannot reach this one; Start then
        // rebuilds the session on the new files.
        fs::remove_all(Root / "data");
        fs::create_directories(Root / "data");
        if (c.company) WriteFile(CompanySettings(), *c.company);
        if (c.root) WriteFile(RootSettings(), *c.root);
        Start(c.seed);
        // These copies show that the lookup writes nothing into the machine file, and nothing into
        // the data root's file unless the case seeds it.
        const std::string machineBefore = ReadFile(MachineIni());
        const auto rootBefore = Contents(RootSettings());

        VtDbSession().SetCompanyCode("ACME");
        // Creating a connection only resolves its string: it neither connects nor prompts for a
        // login.
        auto connection = VtDbSession().CreateAdoConnection();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->GetConnectionString(), c.expected);
        EXPECT_FALSE(connection->GetLoginPrompt());
        EXPECT_FALSE(connection->GetConnected());

        EXPECT_EQ(ReadFile(MachineIni()), machineBefore);
        EXPECT_EQ(Contents(CompanySettings()), c.company);
        // A seeded case checks the stored value through the session rather than through the exact
        // file text.
        if (c.seeded)
            EXPECT_EQ(VtDbSession().GetGlobalConnectionString(), c.seed);
        else
            EXPECT_EQ(Contents(RootSettings()), rootBefore);
    }
}

TEST_F(VtDbSessionTest, TheGlobalConnectionIgnoresTheCompanyAndEqualsTheCompanyOneWithNoCompanyOpen) {
    WriteFile(CompanySettings(), SqlSection("DSN=acme"));
    Start("DSN=seed");

    // With no company code set, the company lookup skips the company file and reaches the seed, so
    // both connections get the same string.
    EXPECT_EQ(VtDbSession().GetCompanyCode(), "");
    const std::string company = VtDbSession().CreateAdoConnection()->GetConnectionString();
    const std::string global = VtDbSession().CreateGlobalAdoConnection()->GetConnectionString();
    EXPECT_EQ(company, "DSN=seed");
    EXPECT_EQ(global, company);

    VtDbSession().SetCompanyCode("ACME");
    // Once ACME is set, only the company connection picks up the company file; the global one
    // still ends at the seed.
    EXPECT_EQ(VtDbSession().CreateGlobalAdoConnection()->GetConnectionString(), "DSN=seed");
    EXPECT_EQ(VtDbSession().CreateAdoConnection()->GetConnectionString(), "DSN=acme");
}

TEST_F(VtDbSessionTest, TheCompanyCodeIsThatOfTheFolderResolver) {
    Start();
    VtDbSession().SetCompanyCode("ACME");
    EXPECT_EQ(VtDirectories().GetCompanyCode(), "ACME");
    EXPECT_EQ(VtDirectories().GetCompanyDataPath(), DataRoot() + "ACME/");
    // Setting the code on either object changes what the other reports, so the two share one
    // company code.
    VtDirectories().SetCompanyCode("");
    EXPECT_EQ(VtDbSession().GetCompanyCode(), "");
    EXPECT_TRUE(VtDbSession().GetIsTotallyAdo());
}

TEST_F(VtDbSessionTest, SaveWritesEachStringIntoItsOwnFile) {
    Start();
    fs::create_directories(Root / "data" / "ACME");
    VtDbSession().SetCompanyCode("ACME");
    VtDbSession().SaveCompanyConnectionString("DSN=acme");
    VtDbSession().SaveGlobalConnectionString("DSN=global");
    EXPECT_EQ(VtDbSession().GetCompanyConnectionString(), "DSN=acme");
    EXPECT_EQ(VtDbSession().GetGlobalConnectionString(), "DSN=global");
    EXPECT_NE(ReadFile(CompanySettings()).find("DSN=acme"), std::string::npos);
    // Each save goes to its own file: the company string to ACME's Settings.ini and the global
    // string elsewhere.
    EXPECT_EQ(ReadFile(CompanySettings()).find("DSN=global"), std::string::npos);
}

TEST_F(VtDbSessionTest, ACancelledDialogRewritesAStoredStringAndReportsNoneOtherwise) {
    Start();
    std::vector<std::pair<TWindowHandle, std::string>> shown;
    // A hook that returns its initial text unchanged stands for a dialog the user cancelled.
    const auto cancel = [&](TWindowHandle parent, const std::string& initial) {
        shown.emplace_back(parent, initial);
        return initial;
    };

    // Both a cancelled dialog and no hook give false when nothing is stored, and neither writes a
    // file.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "cancelled by the user" : "no dialog installed");
        fs::remove(RootSettings());
        SetPromptConnectionStringHook(installed ? TPromptConnectionStringHook(cancel) : nullptr);

        EXPECT_FALSE(VtDbSession().ChangeGlobalConnectionString(7));
        EXPECT_FALSE(fs::exists(RootSettings()));

        WriteFile(RootSettings(), "[Sql]\nConnection = DSN=global\n");
        // With a stored string the call reports true, and the value read back is unchanged,
        // without the spaces around '='.
        EXPECT_TRUE(VtDbSession().ChangeGlobalConnectionString(7));
        EXPECT_EQ(VtDbSession().GetGlobalConnectionString(), "DSN=global");
    }
    // Without a hook nothing is shown, so only the installed run's two calls are recorded, each
    // passing the parent handle 7 through.
    const std::vector<std::pair<TWindowHandle, std::string>> expected = {{7, ""}, {7, "DSN=global"}};
    EXPECT_EQ(shown, expected);
}

TEST_F(VtDbSessionTest, AConfirmedDialogSavesTheEditedStringInTheChosenFile) {
    Start();
    fs::create_directories(Root / "data" / "ACME");
    WriteFile(RootSettings(), SqlSection("DSN=global"));
    const std::string rootBefore = ReadFile(RootSettings());
    // The company key is empty, so the dialog starts blank rather than from the data root's
    // string. The edited string then goes only to the company file.
    SetPromptConnectionStringHook([](TWindowHandle, const std::string& initial) {
        EXPECT_EQ(initial, "");
        return std::string("DSN=edited");
    });

    VtDbSession().SetCompanyCode("ACME");
    EXPECT_TRUE(VtDbSession().ChangeCompanyConnectionString(0));
    EXPECT_EQ(VtDbSession().GetCompanyConnectionString(), "DSN=edited");
    EXPECT_EQ(ReadFile(RootSettings()), rootBefore);
}

TEST_F(VtDbSessionTest, ASettingsFileThatCannotBeWrittenFailsTheWrite) {
    Start("DSN=seed");
    ReadOnlyFolder readOnly(Root, Root / "data");
    // Start left no data root file, so each call below would write the seed there and fails with
    // that path in the message: the save and both connection creations.
    const std::string refused = "Unable to write to " + (Root / "data" / "Settings.ini").string();
    EXPECT_EQ(ErrorOf([] { VtDbSession().SaveGlobalConnectionString("DSN=x"); }), refused);
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateGlobalAdoConnection(); }), refused);
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateAdoConnection(); }), refused);
}

TEST_F(VtDbSessionTest, AnEmptyConnectionStringNamesTheFilesAndFolderLookedAt) {
    Start();
    const std::string data = (Root / "data").string() + "/";
    // The message lists each file looked in, in order, and adds a note when the data folder itself
    // is missing.
    const std::string none = "Connection string is empty: none under \"Sql\" \"Connection\" in ";
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateGlobalAdoConnection()->Open(); }), none + data + "Settings.ini");

    // With the data root gone, the company lookup names the company file, then the root file, then
    // the missing folder.
    fs::remove_all(Root / "data");
    VtDbSession().SetCompanyCode("ACME");
    const std::string missing = "; the data folder " + data + " does not exist";
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateAdoConnection()->Open(); }),
              none + data + "ACME/Settings.ini nor in " + data + "Settings.ini" + missing);
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateGlobalAdoConnection()->Open(); }),
              none + data + "Settings.ini" + missing);
}

TEST_F(VtDbSessionTest, AMissingRequiredFolderLeavesBothObjectsUnsetWithTheReason) {
    // Before a machine file is written here, reaching the session throws.
    EXPECT_NE(ErrorOf([] { VtDbSession(); }), "");

    // This machine file lacks the ImageArchive folder, so initializing makes neither object, and
    // each later use throws the same reason.
    WriteFile(MachineIni(), "[Directories]\nData=/d/\nMorbeckBatches=/b/\nMorbeckSkipped=/s/\nMorbeckDiscarded=/x/\n");
    InitializeVtDbSession();
    EXPECT_FALSE(VtDirectoriesAssigned());
    EXPECT_FALSE(VtDbSessionAssigned());
    const std::string reason = "Path [ImageArchive] not defined in VT5.INI. (Is Vantrell installed?)";
    EXPECT_EQ(ErrorOf([] { VtDirectories(); }), reason);
    EXPECT_EQ(ErrorOf([] { VtDbSession().CreateAdoConnection(); }), reason);

    // A complete machine file makes both objects. FinalizeVtDbSession releases both, after which
    // reaching the resolver throws rtl::Exception.
    WriteMachineIni();
    InitializeVtDbSession();
    EXPECT_TRUE(VtDirectoriesAssigned());
    EXPECT_TRUE(VtDbSessionAssigned());
    FinalizeVtDbSession();
    EXPECT_FALSE(VtDirectoriesAssigned());
    EXPECT_FALSE(VtDbSessionAssigned());
    EXPECT_THROW(VtDirectories(), rtl::Exception);
}
