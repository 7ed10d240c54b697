#pragma once
// A sandbox Vantrell installation in a temporary folder: WINDIR points at its "windows" folder (where
// "VT5.ini" and the registry store live), "data" is the data root. The program runs as
// /opt/quarrow/QuarrowDownloader without arguments. WINDIR, the command line and the process-wide
// session objects are put back when the test ends.
#include "foundation/uVtDbSession.h"
#include "platform/rtl/CommandLine.h"
#include "tests/support/FileFaults.h"
#include "tests/support/MachineIni.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class InstallationFixture : public ::testing::Test {
public:
    // The message of the error that run raises; empty when it raises none.
    template <class Run>
    static std::string ErrorOf(Run run) {
        try {
            run();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qd-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        std::filesystem::create_directories(Root / "windows");
        std::filesystem::create_directories(Root / "data");
        Windir.emplace((Root / "windows").string());
        rtl::SetCommandLine({"/opt/quarrow/QuarrowDownloader"});
        rtl::SetExecutablePath("/opt/quarrow/QuarrowDownloader");
    }

    void TearDown() override {
        FinalizeVtDbSession();
        SetPromptConnectionStringHook(nullptr);
        rtl::SetCommandLine(std::vector<std::string>{});
        rtl::SetExecutablePath("");
        Windir.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    // Folder under the sandbox, with a trailing delimiter, as the folder resolver reports folders.
    std::string Dir(const std::string& relative) const { return (Root / relative).string() + "/"; }
    std::string DataRoot() const { return Dir("data"); }
    std::filesystem::path MachineIni() const { return Root / "windows" / "VT5.ini"; }

    // "VT5.ini" with the five required folders, plus extra lines.
    void WriteMachineIni(const std::string& extraDirectories = "", const std::string& otherSections = "") {
        WriteFile(MachineIni(),
                  IniSection("Directories", InstallationFolders(Root)) + extraDirectories + otherSections);
    }

    std::filesystem::path Root;

    // Makes a folder of the sandbox and its files unwritable for this process while it lives. The
    // super-user, whom permissions do not stop, acts as the user "nobody" meanwhile.
    class ReadOnlyFolder {
    public:
        ReadOnlyFolder(const std::filesystem::path& root, const std::filesystem::path& folder) : FFolder(folder) {
            namespace fs = std::filesystem;
            fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    fs::permissions(entry.path(),
                                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            FNobody.emplace();
        }
        ~ReadOnlyFolder() {
            namespace fs = std::filesystem;
            FNobody.reset();
            fs::permissions(FFolder, fs::perms::owner_all);
            for (const auto& entry : fs::directory_iterator(FFolder))
                if (entry.is_regular_file())
                    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
        }
        ReadOnlyFolder(const ReadOnlyFolder&) = delete;
        ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    private:
        std::filesystem::path FFolder;
        std::optional<TActAsNobody> FNobody;
    };

private:
    std::optional<ScopedWindir> Windir;
};
