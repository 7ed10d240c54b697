/*
 * Checks TVtDirectories, which takes its folders from a machine INI file. The required keys are
 * Data, MorbeckBatches, MorbeckSkipped, MorbeckDiscarded and ImageArchive; optional keys fall back
 * to folders under the data root, and company folders append the company code and a slash. Most
 * tests write the machine file through InstallationFixture, construct from the name VT5.ini, and
 * compare the getters with the fixture's Dir and DataRoot paths. Some getters reread their files
 * at each call, so tests rewrite files between calls on one object. One test forks a child process
 * to race two first runs that make the same import folder.
 */
#include "foundation/uVtDbSession.h"
#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"
#include "platform/rtl/SysUtils.h"
#include "tests/foundation/InstallationFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Constructs a TVtDirectories and returns, through the fixture's ErrorOf, the message of whatever
// its constructor throws; the object itself is thrown away.
std::string CreationError(const std::string& machineIni) {
    return InstallationFixture::ErrorOf([&] { TVtDirectories directories(machineIni); });
}

}  // namespace

using VtDirectoriesTest = InstallationFixture;

TEST_F(VtDirectoriesTest, OnlyTheRequiredKeysGiveTheFallbacksAndWriteBackFormDefinitions) {
    WriteMachineIni();

    // With only the required keys, completed batches fall back to the batches folder and image
    // export falls back to Export/ under the data root.
    TVtDirectories directories("VT5.ini");
    EXPECT_EQ(directories.GetRootDataPath(), DataRoot());
    EXPECT_EQ(directories.GetRootBatchesPath(), Dir("batches"));
    EXPECT_EQ(directories.GetRootCompletedBatchesPath(), Dir("batches"));
    EXPECT_EQ(directories.GetRootSkippedPath(), Dir("skipped"));
    EXPECT_EQ(directories.GetRootDiscardedPath(), Dir("discarded"));
    EXPECT_EQ(directories.GetRootArchivePath(), Dir("archive"));
    EXPECT_EQ(directories.GetImageExportPath(), DataRoot() + "Export/");
    // The first object gives the FormDefinitions fallback without a trailing slash, which is the
    // same text it writes back to the machine file.
    EXPECT_EQ(directories.GetFormDefinitionPath(), DataRoot() + "Defs");
    EXPECT_NE(ReadFile(MachineIni()).find("FormDefinitions=" + DataRoot() + "Defs\n"), std::string::npos);

    directories.SetCompanyCode("ACME");
    EXPECT_EQ(directories.GetCompanyEobLogImportPath(), DataRoot() + "EobLogImport/ACME/");

    // A second object reads the written-back key as an optional key, and a slash is appended on
    // read, so Defs here becomes Defs/.
    TVtDirectories again("VT5.ini");
    EXPECT_EQ(again.GetFormDefinitionPath(), DataRoot() + "Defs/");
}

TEST_F(VtDirectoriesTest, OptionalKeysAreReadWithTheirDelimiterAndNothingIsWritten) {
    // The export root is written without a trailing slash, yet the getter's expected value,
    // Dir("export"), ends with one, so the delimiter is added when the key is read.
    WriteMachineIni("EobLogImportRoot=" + Dir("imports") +
                    "\n"
                    "CompletedBatches=" +
                    Dir("completed") +
                    "\n"
                    "FormDefinitions=" +
                    Dir("defs") +
                    "\n"
                    "ImageExportRoot=" +
                    (Root / "export").string() + "\n");
    // Snapshot of the machine file. With FormDefinitions present nothing is written back, which
    // the byte-for-byte comparison at the end checks.
    const std::string before = ReadFile(MachineIni());

    TVtDirectories directories("VT5.ini");
    EXPECT_EQ(directories.GetRootCompletedBatchesPath(), Dir("completed"));
    EXPECT_EQ(directories.GetFormDefinitionPath(), Dir("defs"));
    EXPECT_EQ(directories.GetImageExportPath(), Dir("export"));
    directories.SetCompanyCode("ACME");
    EXPECT_EQ(directories.GetCompanyEobLogImportPath(), Dir("imports") + "ACME/");
    EXPECT_EQ(ReadFile(MachineIni()), before);
}

TEST_F(VtDirectoriesTest, TheFirstMissingRequiredKeyIsNamed) {
    struct Case {
        std::string machineIni;
        std::string missing;
    };
    // Keys are checked in the order Data, MorbeckBatches, MorbeckSkipped, MorbeckDiscarded,
    // ImageArchive, so a file lacking several of them names the earliest. The third case shows
    // that the value NONE counts as absent.
    const Case cases[] = {
        {"[Directories]\n", "Data"},
        {"[Directories]\nMorbeckSkipped=/s/\n", "Data"},
        {"[Directories]\nData=NONE\nMorbeckBatches=/b/\n", "Data"},
        {"[Directories]\nData=/d/\n", "MorbeckBatches"},
        {"[Directories]\nData=/d/\nMorbeckBatches=/b/\nMorbeckDiscarded=/x/\nImageArchive=/a/\n", "MorbeckSkipped"},
        {"[Directories]\nData=/d/\nMorbeckBatches=/b/\nMorbeckSkipped=/s/\nImageArchive=/a/\n", "MorbeckDiscarded"},
        {"[Directories]\nData=/d/\nMorbeckBatches=/b/\nMorbeckSkipped=/s/\nMorbeckDiscarded=/x/\n", "ImageArchive"},
    };
    for (const Case& c : cases) {
        WriteFile(MachineIni(), c.machineIni);
        // The message spells the file VT5.INI in capitals, although the name passed is VT5.ini.
        EXPECT_EQ(CreationError("VT5.ini"), "Path [" + c.missing + "] not defined in VT5.INI. (Is Vantrell installed?)")
            << c.machineIni;
    }
    // A machine file that does not exist fails like an empty one, naming Data.
    fs::remove(MachineIni());
    EXPECT_EQ(CreationError("VT5.ini"), "Path [Data] not defined in VT5.INI. (Is Vantrell installed?)");
}

TEST_F(VtDirectoriesTest, OnlyTheExactWordNoneCountsAsMissing) {
    // NONE is compared case-sensitively. Lowercase none is kept as a relative path and gets the
    // delimiter, while NONE sends image export to its fallback.
    WriteMachineIni("CompletedBatches=none\nImageExportRoot=NONE\n");
    TVtDirectories directories("VT5.ini");
    EXPECT_EQ(directories.GetRootCompletedBatchesPath(), "none/");
    EXPECT_EQ(directories.GetImageExportPath(), DataRoot() + "Export/");
}

TEST_F(VtDirectoriesTest, AnEmptyDataRootBecomesTheDelimiter) {
    WriteFile(MachineIni(),
              "[Directories]\nData=\nMorbeckBatches=/b/\nMorbeckSkipped=/s/\n"
              "MorbeckDiscarded=/x/\nImageArchive=/a/\nFormDefinitions=/f/\n");
    TVtDirectories directories("VT5.ini");
    // An empty Data value becomes just the delimiter, so the data root is / and the MT folder
    // under it is /MT/.
    EXPECT_EQ(directories.GetRootDataPath(), "/");
    EXPECT_EQ(directories.GetMtDataPath(), "/MT/");
}

TEST_F(VtDirectoriesTest, AMachineFileThatCannotBeWrittenFailsTheCreationWithoutFormDefinitions) {
    WriteMachineIni();
    // ReadOnlyFolder takes write access from Root/windows for the rest of the test. Without
    // FormDefinitions the constructor has to write that key back, and the failure names the file
    // as passed, VT5.ini.
    ReadOnlyFolder readOnly(Root, Root / "windows");
    EXPECT_EQ(CreationError("VT5.ini"), "Unable to write to VT5.ini");
}

TEST_F(VtDirectoriesTest, CompanyFoldersFollowTheCompanyCode) {
    WriteMachineIni("CompletedBatches=" + Dir("completed") + "\n");
    TVtDirectories directories("VT5.ini");

    struct Expect {
        // A pointer to a const getter, so one table checks every company folder both before and
        // after a code is set.
        std::string (TVtDirectories::*property)() const;
        std::string root;
    };
    const Expect properties[] = {
        {&TVtDirectories::GetCompanyDataPath, DataRoot()},
        {&TVtDirectories::GetCompanyBatchesPath, Dir("batches")},
        {&TVtDirectories::GetCompanyCompletedBatchesPath, Dir("completed")},
        {&TVtDirectories::GetCompanyDiscardedPath, Dir("discarded")},
        {&TVtDirectories::GetCompanySkippedPath, Dir("skipped")},
    };
    // With no company code, each company getter gives its root folder unchanged; after
    // SetCompanyCode("ACME") each one gains ACME/.
    EXPECT_EQ(directories.GetCompanyCode(), "");
    for (const Expect& e : properties) EXPECT_EQ((directories.*e.property)(), e.root);
    directories.SetCompanyCode("ACME");
    for (const Expect& e : properties) EXPECT_EQ((directories.*e.property)(), e.root + "ACME/");
    // The MT program path and the application path do not depend on the company.
    EXPECT_EQ(directories.GetMtProgramPath(), DataRoot() + "MT/Program/");
    EXPECT_EQ(directories.GetApplicationPath(), "/opt/quarrow/");
}

TEST_F(VtDirectoriesTest, ProgramAndRescanAreReadAtEveryCall) {
    WriteMachineIni("FormDefinitions=/f/\n");
    TVtDirectories directories("VT5.ini");
    // Program and MorbeckRescan are not needed at construction. Their getters throw, naming the
    // key, for as long as the file lacks it.
    EXPECT_EQ(ErrorOf([&] { directories.GetProgramPath(); }),
              "Path [Program] not defined in VT5.INI. (Is Vantrell installed?)");
    EXPECT_EQ(ErrorOf([&] { directories.GetRescanPath(); }),
              "Path [MorbeckRescan] not defined in VT5.INI. (Is Vantrell installed?)");

    WriteMachineIni("FormDefinitions=/f/\nProgram=/prog\nMorbeckRescan=/rescan/\n");
    // They reread the file at each call, so the rewrite is seen, and /prog gets its slash.
    EXPECT_EQ(directories.GetProgramPath(), "/prog/");
    EXPECT_EQ(directories.GetRescanPath(), "/rescan/");
    EXPECT_EQ(directories.GetRootDataPath(), DataRoot());
}

TEST_F(VtDirectoriesTest, TheImportFolderNeedsACompanyAndIsCreatedWhenMissing) {
    WriteMachineIni("EobLogImportRoot=" + Dir("deep/imports") + "\n");
    TVtDirectories directories("VT5.ini");
    // Without a company code the import getter throws instead of returning the root.
    EXPECT_EQ(ErrorOf([&] { directories.GetCompanyEobLogImportPath(); }),
              "No Company is open. Cannot get CompanyEobLogImportPath.");

    directories.SetCompanyCode("ACME");
    EXPECT_EQ(directories.GetCompanyEobLogImportPath(), Dir("deep/imports") + "ACME/");
    // The company folder exists once the getter has been called.
    EXPECT_TRUE(fs::is_directory(Root / "deep" / "imports" / "ACME"));
}

TEST_F(VtDirectoriesTest, AnExistingCompanyFolderIsFoundWithoutRegardToCase) {
    WriteMachineIni("EobLogImportRoot=" + Dir("imports") + "\n");
    // An existing lowercase acme folder is taken for the code ACME, so no second folder in the
    // code's spelling is made.
    fs::create_directories(Root / "imports" / "acme");
    TVtDirectories directories("VT5.ini");
    directories.SetCompanyCode("ACME");
    directories.GetCompanyEobLogImportPath();
    EXPECT_FALSE(fs::exists(Root / "imports" / "ACME"));

    // The company settings file is also found in the existing acme folder under the lowercase name
    // settings.ini.
    WriteFile(Root / "data" / "acme" / "settings.ini", "[General]\nUseCloud=1\n");
    EXPECT_TRUE(directories.GetUseCloud());
}

TEST_F(VtDirectoriesTest, TwoFirstRunsWithTheCodeInTwoSpellingsMakeOneImportFolder) {
    WriteMachineIni("EobLogImportRoot=" + Dir("imports") + "\n");
    fs::create_directories(Root / "imports");
    // The first run has looked for its folder and found none; it is held there while the second run makes the
    // folder in its own spelling, and then goes on.
    static int paused[2], go[2];
    // paused tells the parent that the child has looked for the folder and is about to make it; go
    // releases the child. Both are static because the lambda captures nothing.
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        // The hook runs in the child just before it makes the folder. Exit code 3 means a pipe
        // call failed, 2 means an exception and 0 means success.
        rtl::detail::SetPauseBeforeMakingFolder([] {
            char c = 'p';
            if (::write(paused[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
        });
        try {
            TVtDirectories directories("VT5.ini");
            directories.SetCompanyCode("acme");
            directories.GetCompanyEobLogImportPath();
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
    }
    ASSERT_GT(first, 0);
    char c = 0;
    // Blocks until the child has searched and found no folder.
    ASSERT_EQ(::read(paused[0], &c, 1), 1);
    TVtDirectories second("VT5.ini");
    second.SetCompanyCode("ACME");
    // The parent makes imports/ACME while the child is held at the hook.
    EXPECT_EQ(second.GetCompanyEobLogImportPath(), Dir("imports") + "ACME/");
    // Releases the child, which must then settle on the parent's folder instead of making acme
    // beside it.
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(Root / "imports")) folders.push_back(entry.path().filename());
    // Only the parent's spelling exists afterwards.
    EXPECT_EQ(folders, std::vector<std::string>{"ACME"});
    // Every spelling finds it.
    for (const char* code : {"acme", "Acme", "ACME"}) {
        TVtDirectories directories("VT5.ini");
        directories.SetCompanyCode(code);
        // The result is compared after ResolvePath, so the check holds however the getter spells
        // the company part.
        EXPECT_EQ(rtl::ResolvePath(directories.GetCompanyEobLogImportPath()), Dir("imports") + "ACME/") << code;
    }
    for (int fd : {paused[0], paused[1], go[0], go[1]}) ::close(fd);
}

TEST_F(VtDirectoriesTest, OnDemandTakesTheFtpFolderAndCreatesNothing) {
    WriteMachineIni();
    // Settings.ini under the data root turns on-demand on and gives a template. With code ACME12
    // the expected path shows [Customer] as ACM, [COMPANY] as ACME12, and EOBR/ appended.
    WriteFile(Root / "data" / "Settings.ini", "[Settings]\nOnDemand=1\n[OnDemand]\nFtpTemplatePath=" +
                                                  (Root / "Ftp").string() + "/[Customer]/[COMPANY]\n");
    // Goes through the session's global TVtDirectories rather than a local object.
    InitializeVtDbSession();
    ASSERT_TRUE(VtDirectoriesAssigned());
    VtDirectories().SetCompanyCode("ACME12");
    EXPECT_TRUE(VtDirectories().GetIsOnDemand());
    EXPECT_EQ(VtDirectories().GetCompanyEobLogImportPath(), Dir("Ftp") + "ACM/ACME12/EOBR/");
    // Unlike the local import root, the FTP folder is not created.
    EXPECT_FALSE(fs::exists(Root / "Ftp"));
}

TEST_F(VtDirectoriesTest, QuillpostOnTheCommandLineWithThatCaseTurnsOnDemandOff) {
    WriteMachineIni();
    WriteFile(Root / "data" / "Settings.ini", "[Settings]\nOnDemand=5\n");
    TVtDirectories directories("VT5.ini");
    struct Case {
        std::vector<std::string> args;
        bool onDemand;
    };
    // QUILLPOST in capitals turns on-demand off wherever it appears: as an argument, inside one,
    // or in the program path. The spellings quillpost and QuillPost leave it on.
    const Case cases[] = {
        {{"/opt/quarrow/QuarrowDownloader"}, true},
        {{"/opt/quarrow/QuarrowDownloader", "QUILLPOST"}, false},
        {{"/opt/quarrow/QuarrowDownloader", "/username", "bob@QUILLPOST7"}, false},
        {{"/opt/QUILLPOST/QuarrowDownloader"}, false},
        {{"/opt/quarrow/QuarrowDownloader", "quillpost", "/x=QuillPost"}, true},
    };
    for (const Case& c : cases) {
        // The command line is read at each GetIsOnDemand call, so one object sees every case.
        rtl::SetCommandLine(c.args);
        EXPECT_EQ(directories.GetIsOnDemand(), c.onDemand) << rtl::CmdLine();
    }

    // Settings.ini is reread too, and OnDemand=0 turns on-demand off even with a plain command
    // line.
    WriteFile(Root / "data" / "Settings.ini", "[Settings]\nOnDemand=0\n");
    rtl::SetCommandLine({"/opt/quarrow/QuarrowDownloader"});
    EXPECT_FALSE(directories.GetIsOnDemand());
}

TEST_F(VtDirectoriesTest, UseCloudAndUseRecogniformComeFromEitherSettingsFile) {
    WriteMachineIni();
    TVtDirectories directories("VT5.ini");
    struct Case {
        std::string rootGeneral;
        std::string companyGeneral;
        std::string companyCode;
        bool cloud;
        bool recogniform;
    };
    // A 1 in either settings file turns a flag on, and a company 1 wins over a root 0. With no
    // company code only the root file counts. UseRecogniform=True does not turn the flag on.
    const Case cases[] = {
        {"", "", "ACME", false, false},
        {"UseCloud=1\n", "", "ACME", true, false},
        {"", "UseCloud=1\nUseRecogniform=1\n", "ACME", true, true},
        {"UseCloud=0\nUseRecogniform=1\n", "UseCloud=1\n", "ACME", true, true},
        {"", "UseCloud=1\n", "", false, false},
        {"UseRecogniform=True\n", "", "", false, false},
    };
    for (const Case& c : cases) {
        WriteFile(Root / "data" / "Settings.ini", "[General]\n" + c.rootGeneral);
        WriteFile(Root / "data" / "ACME" / "Settings.ini", "[General]\n" + c.companyGeneral);
        // An empty code clears the company, and every case reads the rewritten files afresh.
        directories.SetCompanyCode(c.companyCode);
        EXPECT_EQ(directories.GetUseCloud(), c.cloud) << c.rootGeneral << "|" << c.companyGeneral;
        EXPECT_EQ(directories.GetUseRecogniform(), c.recogniform) << c.rootGeneral << "|" << c.companyGeneral;
    }
}

TEST_F(VtDirectoriesTest, ParadoxLockAndNetFilesAreDeleted) {
    WriteMachineIni();
    TVtDirectories directories("VT5.ini");
    directories.SetCompanyCode("ACME");
    // The company folder for ACME is data/acme, and lock files there are matched without regard to
    // case, while other files are kept.
    WriteFile(Root / "data" / "acme" / "PDOXUSRS.LCK", "");
    WriteFile(Root / "data" / "acme" / "paradox.lck", "");
    WriteFile(Root / "data" / "acme" / "keep.db", "");
    directories.DeleteParadoxLckFiles();
    EXPECT_FALSE(fs::exists(Root / "data" / "acme" / "PDOXUSRS.LCK"));
    EXPECT_FALSE(fs::exists(Root / "data" / "acme" / "paradox.lck"));
    EXPECT_TRUE(fs::exists(Root / "data" / "acme" / "keep.db"));

    // Without the user lock the Paradox lock stays.
    WriteFile(Root / "data" / "acme" / "Paradox.LCK", "");
    // paradox.lck is removed only alongside PDOXUSRS.LCK, so once that file is gone Paradox.LCK
    // stays.
    directories.DeleteParadoxLckFiles();
    EXPECT_TRUE(fs::exists(Root / "data" / "acme" / "Paradox.LCK"));

    // Returns true both when no pdoxusrs.net exists under the data root and when it deletes one.
    EXPECT_TRUE(directories.DeleteParadoxNetFile());
    WriteFile(Root / "data" / "pdoxusrs.net", "");
    EXPECT_TRUE(directories.DeleteParadoxNetFile());
    EXPECT_FALSE(fs::exists(Root / "data" / "pdoxusrs.net"));
}

TEST_F(VtDirectoriesTest, TheCindralPathComesFromTheRegistryStore) {
    WriteMachineIni();
    TVtDirectories directories("VT5.ini");
    // Empty while the registry store file is absent or lacks the Quenmar Cindral section.
    EXPECT_EQ(directories.GetQuenmarCindralPath(), "");

    WriteFile(Root / "windows" / "Registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\npath=/opt/other/\n");
    EXPECT_EQ(directories.GetQuenmarCindralPath(), "");

    WriteFile(Root / "windows" / "Registry.ini",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\npath=/opt/other/\n"
              "[hkey_local_machine\\Software\\Quenmar\\Cindral]\nPath=/opt/cindral/\n");
    // The section is found despite its mixed-case spelling, and the path key in the other section
    // is not taken.
    EXPECT_EQ(directories.GetQuenmarCindralPath(), "/opt/cindral/");
}
