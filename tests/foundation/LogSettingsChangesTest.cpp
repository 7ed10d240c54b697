// Changes of "VT5.ini" that another process makes through another name, below a mount or within one tick of a
// coarse clock: the next logging call writes by the new settings.
#include "foundation/Log4Zerin.h"

#include "platform/rtl/CommandLine.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace rtl;

namespace {

// Both texts have the same size: a rewrite in place changes neither the size nor, on a coarse clock, the times.
const std::string Errors = "[Log4Zerin]\nroot.level=error\nroot.appender=console\nroot.format=%L %M\n";
const std::string Debug = "[Log4Zerin]\nroot.level=debug\nroot.appender=console\nroot.format=%L %M\n";

// Runs the action in a child process and waits for it; whether it ran through.
bool InAnotherProcess(const std::function<void()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            action();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the text over the file's bytes: the same file (inode), so neither its folder nor its name changes.
void RewriteInPlace(const std::string& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0)
        throw std::runtime_error("cannot rewrite " + file);
}

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error(command);
}

// The mount points at or below the folder, the deepest last.
std::vector<std::string> MountsBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::istringstream table(ReadFile("/proc/self/mounts"));
    std::string device, point, rest;
    while (table >> device >> point && std::getline(table, rest))
        if (point == folder || point.rfind(folder + "/", 0) == 0) found.push_back(point);
    return found;
}

std::string Capture(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    call();
    return ::testing::internal::GetCapturedStdout();
}

// Waits for the start of the next second and a little more, so what follows falls within one second.
void StartOfASecond() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    std::this_thread::sleep_until(ceil<seconds>(now) + milliseconds(100));
}

// Waits for the start of the next odd second and a little more: FAT keeps times in steps of two seconds, and
// what follows falls within the second half of one step, a whole second after the time the file shows.
void StartOfTheSecondHalfOfAFatTick() {
    using namespace std::chrono;
    auto next = ceil<seconds>(system_clock::now());
    if (next.time_since_epoch().count() % 2 == 0) next += seconds(1);
    std::this_thread::sleep_until(next + milliseconds(100));
}

enum class TVolume {
    Local,   // the temporary folder, where the file is watched
    Mounts,  // the same, with bind mounts (the super-user; skipped where refused)
    Coarse,  // a loop-mounted ext4 with 128-byte inodes: times in whole seconds (skipped where it cannot mount)
    Fat,     // FAT through FUSE: no change notices, times in steps of two seconds (skipped where it cannot mount)
};

struct TChangeCase {
    const char* Name;
    TVolume Volume;
    const char* Windir;                                      // the Windows directory, below the volume
    const char* File;                                        // the file first written with Errors, below the volume
    std::function<void(const std::string& volume)> Prepare;  // links and mounts, after the first write
    std::function<void(const std::string& volume)> Change;   // in another process: from Errors to Debug
    bool LaterToo;                                           // seen again 1.5 s later
};

void PrintTo(const TChangeCase& c, std::ostream* out) { *out << c.Name; }

const TChangeCase Cases[] = {
    {"HardLinkInAnotherFolder", TVolume::Local, "windows", "windows/VT5.ini",
     [](const std::string& v) {
         std::filesystem::create_directories(v + "/elsewhere");
         std::filesystem::create_hard_link(v + "/windows/VT5.ini", v + "/elsewhere/machine.ini");
     },
     [](const std::string& v) { RewriteInPlace(v + "/elsewhere/machine.ini", Debug); }, true},
    {"SourceOfABindMountedFile", TVolume::Mounts, "windows", "source/machine.ini",
     [](const std::string& v) {
         WriteFile(v + "/windows/VT5.ini", "");
         Run("mount --bind " + v + "/source/machine.ini " + v + "/windows/VT5.ini");
     },
     [](const std::string& v) { RewriteInPlace(v + "/source/machine.ini", Debug); }, false},
    {"FolderMountedOverAFolderAbove", TVolume::Mounts, "above/windows", "above/windows/VT5.ini",
     [](const std::string& v) { WriteFile(v + "/other/windows/VT5.ini", Debug); },
     [](const std::string& v) { Run("mount --bind " + v + "/other " + v + "/above"); }, false},
    {"CoarseSavedUnderAnotherSpelling", TVolume::Coarse, "windows", "windows/vt5.ini", nullptr,
     [](const std::string& v) { RewriteInPlace(v + "/windows/vt5.ini", Debug); }, false},
    {"CoarseThroughASymbolicLink", TVolume::Coarse, "link", "windows/VT5.ini",
     [](const std::string& v) { std::filesystem::create_directory_symlink("windows", v + "/link"); },
     [](const std::string& v) { RewriteInPlace(v + "/windows/VT5.ini", Debug); }, false},
    {"CoarseJoinedByTheExactSpelling", TVolume::Coarse, "windows", "windows/vt5.ini", nullptr,
     [](const std::string& v) { WriteFile(v + "/windows/VT5.ini", Debug); }, false},
    // The folders and the file freed and made again within the second reuse their inode numbers.
    {"CoarseFolderAboveSwapped", TVolume::Coarse, "srv/site/windows", "srv/site/windows/vt5.ini", nullptr,
     [](const std::string& v) {
         std::filesystem::rename(v + "/srv/site", v + "/srv/site.old");
         std::filesystem::remove_all(v + "/srv/site.old");
         WriteFile(v + "/srv/site/windows/vt5.ini", Debug);
     },
     false},
    {"CoarseFolderAboveSwappedBehindALink", TVolume::Coarse, "link", "srv/site/windows/VT5.ini",
     [](const std::string& v) { std::filesystem::create_directory_symlink("srv/site/windows", v + "/link"); },
     [](const std::string& v) {
         std::filesystem::rename(v + "/srv/site", v + "/srv/site.old");
         std::filesystem::remove_all(v + "/srv/site.old");
         WriteFile(v + "/srv/site/windows/VT5.ini", Debug);
     },
     false},
    // Not watched: the file is read again while its time is less than two seconds old, and a rewrite of the same
    // size within that time leaves every time as it was.
    {"FatRewrittenWithinItsTick", TVolume::Fat, "windows", "windows/VT5.ini", nullptr,
     [](const std::string& v) { RewriteInPlace(v + "/windows/VT5.ini", Debug); }, false},
};

}  // namespace

class LogSettingsChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetExecutablePath("/opt/quarrow/QuarrowDownloader.exe");
        InitializeLog4Zerin();
    }
    void TearDown() override {
        FinalizeLog4Zerin();
        SetExecutablePath("");
        auto mounts = MountsBelow(Dir.Path().string());
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }

    // Why bind mounts cannot be made here; empty when they can.
    std::string WhyNoBindMounts() {
        WriteFile(Dir / "probe/a", "");
        WriteFile(Dir / "probe/b", "");
        if (std::system(("mount --bind " + (Dir / "probe/a") + " " + (Dir / "probe/b") + " 2>/dev/null").c_str()) != 0)
            return "mount --bind is refused here";
        ::umount2((Dir / "probe/b").c_str(), MNT_DETACH);
        return "";
    }

    // Makes and mounts an ext4 with 128-byte inodes; why it cannot, or empty.
    std::string MountCoarseVolume(const std::string& at) {
        const std::string image = Dir / "coarse.img";
        std::filesystem::create_directories(at);
        if (std::system(
                ("truncate -s 16M " + image + " && mkfs.ext4 -q -F -I 128 " + image + " >/dev/null 2>&1").c_str()) != 0)
            return "mkfs.ext4 -I 128 is not at hand";
        if (std::system(("mount -o loop " + image + " " + at + " 2>/dev/null").c_str()) != 0)
            return "cannot mount a loop device here (needs the super-user and loop devices)";
        return "";
    }

    // Makes a FAT image and mounts it through FUSE; why it cannot, or empty.
    std::string MountFatVolume(const std::string& at) {
        const std::string image = Dir / "fat.img";
        std::filesystem::create_directories(at);
        if (std::system(
                ("truncate -s 32M " + image + " && PATH=$PATH:/usr/sbin:/sbin mkfs.vfat " + image + " >/dev/null 2>&1")
                    .c_str()) != 0)
            return "mkfs.vfat is not at hand";
        if (std::system(("fusefat -o rw+ " + image + " " + at + " >/dev/null 2>&1").c_str()) != 0)
            return "cannot mount FAT through FUSE here (needs fusefat and /dev/fuse)";
        return "";
    }

    TempDir Dir{"qd-logchanges"};
};

class LogSettingsChangeSeen : public LogSettingsChangesTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(LogSettingsChangeSeen, AtTheNextCall) {
    const TChangeCase& c = GetParam();
    std::string volume = Dir.Path().string();
    if (c.Volume == TVolume::Mounts)
        if (std::string why = WhyNoBindMounts(); !why.empty()) GTEST_SKIP() << why;
    if (c.Volume == TVolume::Coarse) {
        volume = Dir / "coarse";
        if (std::string why = MountCoarseVolume(volume); !why.empty()) GTEST_SKIP() << why;
        // The first read and the change within the second the file was written in.
        StartOfASecond();
    }
    if (c.Volume == TVolume::Fat) {
        volume = Dir / "fat";
        if (std::string why = MountFatVolume(volume); !why.empty()) GTEST_SKIP() << why;
        StartOfTheSecondHalfOfAFatTick();
    }
    WriteFile(volume + "/" + c.File, Errors);
    if (c.Prepare) c.Prepare(volume);
    ScopedWindir windir(volume + "/" + c.Windir);

    EXPECT_EQ(Capture([] { TLog4Zerin::Error("X", "m"); }), "error m\n");
    EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }), "");
    ASSERT_TRUE(InAnotherProcess([&] { c.Change(volume); }));
    EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }), "debug m\n");
    if (c.LaterToo) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }), "debug m\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, LogSettingsChangeSeen, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TChangeCase>& param) { return param.param.Name; });

// A child made by fork holds copies of the parent's descriptors; the notices are the parent's to read.
TEST_F(LogSettingsChangesTest, AForkedChildLeavesTheParentsNoticesAlone) {
    Dir.Write("windows/VT5.ini", Errors);
    ScopedWindir windir(Dir / "windows");
    EXPECT_EQ(Capture([] { TLog4Zerin::Error("X", "m"); }), "error m\n");
    ASSERT_TRUE(InAnotherProcess([&] { RewriteInPlace(Dir / "windows/VT5.ini", Debug); }));
    // The child logs too, and sees the change itself.
    const std::string childOut = Dir / "child.txt";
    EXPECT_TRUE(InAnotherProcess([&] {
        const int fd = ::open(childOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) throw std::runtime_error("no output");
        TLog4Zerin::Debug("X", "child");
        std::fflush(stdout);
    }));
    EXPECT_EQ(Dir.Read("child.txt"), "debug child\n");
    EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }), "debug m\n");
}
