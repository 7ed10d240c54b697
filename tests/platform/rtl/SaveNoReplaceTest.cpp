// New files that several processes save into one folder at once: a name that anything holds, in any letter
// case, is never taken again, a link at the name is never followed, and on a file system that offers no way
// to take a name without replacing (FAT) the folder's lock file keeps the savers apart.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"

#include "tests/support/FileFaults.h"
#include "tests/support/HeldLock.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace rtl;

namespace {

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes text as a new file under the first free name of `names`; the name it got, empty when none was free.
std::string SaveUnderFirstFree(const std::string& folder, const std::vector<std::string>& names,
                               const std::string& text) {
    TNewFile file(folder + names.front());
    file.Write(text);
    for (const auto& name : names)
        if (file.Install(name)) return name;
    return {};
}

// `processes` children start together and each saves `saves` files under the first free of the names
// "<prefix>_<n>.xml", n counting from 0; the prefix of child p is prefixes[p % size]. Every child must end 0.
void SaveFromProcessesAtOnce(const std::string& folder, int processes, int saves,
                             const std::vector<std::string>& prefixes) {
    const std::vector<int> statuses = RunTogether(processes, [&](int p) {
        const std::string& prefix = prefixes[static_cast<size_t>(p) % prefixes.size()];
        std::vector<std::string> names;
        for (int n = 0; n < processes * saves; ++n) names.push_back(prefix + "_" + std::to_string(n) + ".xml");
        for (int s = 0; s < saves; ++s)
            if (SaveUnderFirstFree(folder, names, std::to_string(p) + "/" + std::to_string(s)).empty()) return 1;
        return 0;
    });
    ASSERT_EQ(statuses.size(), static_cast<size_t>(processes));
    for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// What the savers left: every document once, under names that differ without regard to case.
void ExpectEveryDocumentOnce(const std::filesystem::path& folder, int processes, int saves) {
    std::set<std::string> documents, namesWithoutCase;
    int files = 0;
    for (const auto& name : Names(folder)) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
        ++files;
        documents.insert(ReadFile(folder / name));
        EXPECT_TRUE(namesWithoutCase.insert(AnsiLowerCase(name)).second) << name;
    }
    EXPECT_EQ(files, processes * saves);
    for (int p = 0; p < processes; ++p)
        for (int s = 0; s < saves; ++s)
            EXPECT_EQ(documents.count(std::to_string(p) + "/" + std::to_string(s)), 1u) << p << "/" << s;
    for (const auto& name : Names(folder)) EXPECT_EQ(name.rfind("~qd", 0) == 0 && name.size() == 13, false) << name;
}

// A FAT file system in an image file, mounted through FUSE while this lives. FAT holds no links and refuses
// to rename without replacing. Not mounted where the tools or FUSE are missing.
class TFatMount {
public:
    TFatMount() {
        const std::string image = FDir / "fat.img";
        std::filesystem::create_directory(FDir.Path() / "mnt");
        const std::string make = "truncate -s 32M " + image + " && PATH=$PATH:/usr/sbin:/sbin mkfs.vfat " + image;
        const std::string mount = "fusefat -o rw+ " + image + " " + (FDir / "mnt");
        FMounted = std::system((make + " >/dev/null 2>&1").c_str()) == 0 &&
                   std::system((mount + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~TFatMount() {
        if (FMounted && std::system(("umount " + (FDir / "mnt") + " >/dev/null 2>&1").c_str()) != 0) [[maybe_unused]]
            int ignored = std::system(("fusermount -u " + (FDir / "mnt") + " >/dev/null 2>&1").c_str());
    }
    TFatMount(const TFatMount&) = delete;
    TFatMount& operator=(const TFatMount&) = delete;

    bool Mounted() const { return FMounted; }
    std::filesystem::path Path() const { return FDir.Path() / "mnt"; }

private:
    TempDir FDir{"qd-fat"};
    bool FMounted = false;
};

}  // namespace

TEST(NewFile, NeverTakesANameThatAnEntryHoldsInAnyCaseNorFollowsALinkThere) {
    TempDir dir, elsewhere;
    elsewhere.Write("target.xml", "elsewhere");
    ::chmod((elsewhere / "target.xml").c_str(), 0600);
    dir.Write("file.xml", "old");
    dir.Write("Other.XML", "old");
    std::filesystem::create_directory(dir.Path() / "folder.xml");
    std::filesystem::create_symlink(elsewhere / "target.xml", dir.Path() / "link.xml");
    std::filesystem::create_symlink(elsewhere / "missing.xml", dir.Path() / "dangling.xml");
    std::filesystem::create_symlink(elsewhere.Path(), dir.Path() / "linkedfolder.xml");
    const std::vector<std::string> before = Names(dir.Path());
    for (const char* taken : {"file.xml", "other.xml", "OTHER.XML", "folder.xml", "FOLDER.xml", "link.xml",
                              "dangling.xml", "Dangling.xml", "linkedfolder.xml"}) {
        TNewFile file(dir / taken);
        file.WriteLn("new");
        EXPECT_FALSE(file.Install(taken)) << taken;
        EXPECT_EQ(Names(dir.Path()).size(), before.size() + 1) << taken;  // the file waits under its temporary name
    }
    EXPECT_EQ(Names(dir.Path()), before);  // each was dropped unnamed
    EXPECT_EQ(dir.Read("file.xml"), "old");
    EXPECT_EQ(ReadFile(elsewhere.Path() / "target.xml"), "elsewhere");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() / "missing.xml"));
    EXPECT_EQ(Names(elsewhere.Path()), std::vector<std::string>{"target.xml"});

    // The next free name takes the file whole; a name once given is not given again.
    EXPECT_EQ(SaveUnderFirstFree(dir / "", {"file.xml", "link.xml", "new.xml"}, "first"), "new.xml");
    EXPECT_EQ(SaveUnderFirstFree(dir / "", {"NEW.xml", "new2.xml"}, "second"), "new2.xml");
    EXPECT_EQ(dir.Read("new.xml"), "first");
    EXPECT_EQ(dir.Read("new2.xml"), "second");
}

TEST(NewFile, AFailedWriteLeavesNothing) {
    TempDir dir;
    dir.Write("old.xml", "old");
    const std::string big(100000, 'x');
    auto raised = RunUnderFileSizeLimit(10240, [&] {
        TNewFile file(dir / "new.xml");
        file.WriteLn(big);
        file.Install("new.xml");
    });
    ASSERT_TRUE(raised);
    EXPECT_EQ(*raised, "I/O error 27: File too large");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.xml"});
}

TEST(NewFile, ProcessesSavingIntoOneFolderAtOnceKeepEveryFile) {
    // The same names, and names that differ only by case: every file stays under a name of its own.
    TempDir dir;
    SaveFromProcessesAtOnce(dir / "", 4, 25, {"d", "D"});
    ExpectEveryDocumentOnce(dir.Path(), 4, 25);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "~qdsave.lck"));  // the names were taken without replacing
}

TEST(NewFile, OnAFatFileSystemTheLockFileKeepsSaversApart) {
    TFatMount fat;
    if (!fat.Mounted()) GTEST_SKIP() << "no FAT file system could be mounted (needs fusefat, mkfs.vfat and FUSE)";
    SaveFromProcessesAtOnce(fat.Path().string() + "/", 4, 25, {"d", "D"});
    ExpectEveryDocumentOnce(fat.Path(), 4, 25);
    EXPECT_TRUE(std::filesystem::exists(fat.Path() / "~qdsave.lck"));
}

TEST(NewFile, OnAFatFileSystemTwoSaversThatBothFoundANameFreeMeetAtTheLockFile) {
    TFatMount fat;
    if (!fat.Mounted()) GTEST_SKIP() << "no FAT file system could be mounted (needs fusefat, mkfs.vfat and FUSE)";
    const std::filesystem::path lockFile = fat.Path() / "~qdsave.lck";
    const std::chrono::milliseconds old = detail::LockWaitLimit();
    detail::SetLockWaitLimit(std::chrono::seconds(60));
    // Another process holds the lock file; each saver finds the name free in its look under the folder's lock,
    // then waits at the lock file, where both meet once it is let go.
    THeldLock other(lockFile.string(), std::chrono::seconds(60));
    ASSERT_TRUE(other.Held());
    std::vector<pid_t> savers;
    for (const char* text : {"first", "second"}) {
        const pid_t saver = ::fork();
        if (saver == 0) {
            try {
                bool named = false;
                {
                    TNewFile file(fat.Path().string() + "/same.xml");
                    file.Write(text);
                    named = file.Install("same.xml");
                }  // an unnamed file goes here
                ::_exit(named ? 0 : 1);
            } catch (...) {
                ::_exit(2);
            }
        }
        ASSERT_GT(saver, 0);
        savers.push_back(saver);
    }
    const auto atTheLockFile = [&](pid_t saver) {
        std::error_code gone;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(saver) + "/fd", gone)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(fd.path(), unreadable) == lockFile) return true;
        }
        return false;
    };
    for (int i = 0; i < 3000 && !(atTheLockFile(savers[0]) && atTheLockFile(savers[1])); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(atTheLockFile(savers[0]) && atTheLockFile(savers[1]));
    other.Release();
    std::vector<int> exits;
    for (const pid_t saver : savers) {
        int status = 0;
        ::waitpid(saver, &status, 0);
        exits.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    detail::SetLockWaitLimit(old);
    // One took the name, the other found it taken and left nothing.
    std::vector<int> sorted = exits;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1}));
    EXPECT_EQ(ReadFile(fat.Path() / "same.xml"), exits[0] == 0 ? "first" : "second");
    EXPECT_EQ(Names(fat.Path()), (std::vector<std::string>{"same.xml", "~qdsave.lck"}));
}

TEST(NewFile, OnAFatFileSystemASaveWaitsForTheLockFileWithinTheBound) {
    TFatMount fat;
    if (!fat.Mounted()) GTEST_SKIP() << "no FAT file system could be mounted (needs fusefat, mkfs.vfat and FUSE)";
    const std::string folder = fat.Path().string() + "/";
    const std::string lockFile = folder + "~qdsave.lck";
    const std::chrono::milliseconds old = detail::LockWaitLimit();
    // Held past the bound: the save ends with the lock file's name and leaves nothing of its own.
    detail::SetLockWaitLimit(std::chrono::milliseconds(300));
    {
        THeldLock other(lockFile, std::chrono::seconds(10));
        ASSERT_TRUE(other.Held());
        TNewFile file(folder + "held.xml");
        file.WriteLn("held");
        try {
            file.Install("held.xml");
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(
                e.Message(),
                lockFile + " is locked by another process; the run gave up waiting for it after 300 milliseconds");
        }
    }
    EXPECT_EQ(Names(fat.Path()), std::vector<std::string>{"~qdsave.lck"});
    // Released within the bound: the save goes on.
    detail::SetLockWaitLimit(std::chrono::seconds(20));
    {
        THeldLock other(lockFile, std::chrono::milliseconds(300));
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(SaveUnderFirstFree(folder, {"freed.xml"}, "freed"), "freed.xml");
    }
    detail::SetLockWaitLimit(old);
    EXPECT_EQ(Names(fat.Path()), (std::vector<std::string>{"freed.xml", "~qdsave.lck"}));
    EXPECT_EQ(ReadFile(fat.Path() / "freed.xml"), "freed");
}

TEST(NewFile, TheFirstSaveIntoAFolderRemovesTheTemporaryFilesOfSavesKilledADayAgo) {
    TempDir dir, other;
    const auto age = [&](const std::string& name, int hours) {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - hours * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    // Only regular files named as the temporary files are named, and older than a day, go.
    const std::map<std::string, bool> cases = {
        {"~qd0a9z3k.tmp", true},      {"~qdzzzzzz.tmp", true},
        {"~qd0a9z3k.TMP", false},     {"~qdA0a9z3.tmp", false},
        {"~qd0a9z3.tmp", false},      {"~qd0a9z3kk.tmp", false},
        {"x~qd0a9z3.tmp", false},     {"~qd0a9_3k.tmp", false},
        {"~qd0a9z3k.tmp.xml", false}, {"1001_20240101120000.xml", false},
    };
    for (const auto& [name, removed] : cases) {
        dir.Write(name, "left");
        age(name, 25);
    }
    dir.Write("~qdyoung1.tmp", "in the middle of a save");
    age("~qdyoung1.tmp", 23);
    std::filesystem::create_directory(dir.Path() / "~qdfolder.tmp");
    age("~qdfolder.tmp", 25);
    std::filesystem::create_symlink(other.Path() / "kept", dir.Path() / "~qdlinked.tmp");
    age("~qdlinked.tmp", 25);
    other.Write("kept", "");

    EXPECT_EQ(SaveUnderFirstFree(dir / "", {"saved.xml"}, "new"), "saved.xml");
    for (const auto& [name, removed] : cases) EXPECT_EQ(!std::filesystem::exists(dir.Path() / name), removed) << name;
    for (const char* kept : {"~qdyoung1.tmp", "~qdfolder.tmp", "~qdlinked.tmp"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.Path() / kept))) << kept;
    EXPECT_TRUE(std::filesystem::exists(other.Path() / "kept"));

    // Once a process and folder: a later save of the same process leaves a new leftover to the next run.
    dir.Write("~qd0a9z3k.tmp", "left again");
    age("~qd0a9z3k.tmp", 25);
    EXPECT_EQ(SaveUnderFirstFree(dir / "", {"saved2.xml"}, "new"), "saved2.xml");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "~qd0a9z3k.tmp"));
}
