// Lookups without case against changes other processes make to the folder: every answer must be the one
// a fresh look at the disk gives, however the folder's timestamps move.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FolderListings.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fscrypt.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace rtl;

namespace {

// Runs the action in a child process and waits for it; True when it ran through and exited with 0.
bool InChild(const std::function<bool()>& action) {
    const pid_t child = ::fork();
    if (child == 0) _exit(action() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Create(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 && ::close(fd) == 0;
}

// Puts the folder's modification time back to a fixed old value, as a change within one tick of a coarse
// clock leaves it: a listing that trusts the timestamp cannot tell that anything happened.
void HideChanges(const std::string& dir) {
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
}

// The names in the folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where a test's folder lives: a plain local file system; an ext4 whose timestamps move in whole seconds
// (128-byte inodes), loop-mounted; a ramfs, whose changes the lookups do not take from the kernel, so they
// look at the disk each time.
enum class TKind { Local, Coarse, Unreported };

const char* Name(TKind kind) {
    return kind == TKind::Local ? "local" : kind == TKind::Coarse ? "coarse" : "unreported";
}

// A file system mounted for the tests of this process; its path is empty when it cannot be mounted here.
class TMount {
public:
    static const std::string& Path(TKind kind) {
        static TMount coarse(TKind::Coarse), unreported(TKind::Unreported);
        return kind == TKind::Coarse ? coarse.FMounted : unreported.FMounted;
    }
    static std::string Why(TKind kind) {
        return std::string("cannot mount the ") + Name(kind) + " file system here (needs root and loop devices)";
    }

private:
    explicit TMount(TKind kind) {
        char pattern[] = "/tmp/qd-mount-XXXXXX";
        if (::geteuid() != 0 || !::mkdtemp(pattern)) return;
        FRoot = pattern;
        const std::string image = FRoot + "/image", mnt = FRoot + "/mnt";
        std::error_code ignored;
        std::filesystem::create_directory(mnt, ignored);
        std::string commands = "mount -t ramfs ramfs '" + mnt + "'";
        if (kind == TKind::Coarse) {
            if (!Create(image) || ::truncate(image.c_str(), 16 << 20) != 0) return;
            commands = "mkfs.ext4 -q -F -I 128 '" + image + "' && mount -o loop '" + image + "' '" + mnt + "'";
        }
        if (std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0) FMounted = mnt;
    }
    ~TMount() {
        if (!FMounted.empty() && ::umount(FMounted.c_str()) != 0) ::umount2(FMounted.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!FRoot.empty()) std::filesystem::remove_all(FRoot, ignored);
    }
    std::string FRoot, FMounted;
};

// A new empty folder for one test.
class TFolder {
public:
    explicit TFolder(TKind kind) {
        const std::string base = kind == TKind::Local ? FTemp.Path().string() : TMount::Path(kind);
        if (base.empty()) return;
        static int count = 0;
        FPath = base + "/f" + std::to_string(::getpid()) + "_" + std::to_string(count++);
        std::filesystem::create_directory(FPath);
    }
    ~TFolder() {
        std::error_code ignored;
        if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
    }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }
    const std::string& Path() const { return FPath; }

private:
    TempDir FTemp{"qd-listings"};
    std::string FPath;
};

// The wall clock's nanoseconds into its second.
long SubSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_nsec;
}

// Waits until the wall clock is early in a second, so what follows happens within that second.
void StartOfASecond() {
    while (SubSecond() < 100'000'000 || SubSecond() > 300'000'000) ::usleep(5'000);
}

class FolderListings : public ::testing::TestWithParam<TKind> {
protected:
    void SetUp() override {
        if (GetParam() != TKind::Local && TMount::Path(GetParam()).empty()) GTEST_SKIP() << TMount::Why(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(, FolderListings, ::testing::Values(TKind::Local, TKind::Coarse, TKind::Unreported),
                         [](const ::testing::TestParamInfo<TKind>& p) { return Name(p.param); });

}  // namespace

// One process saves file after file while another creates files beside them, between the start of a save
// and its end: right after each save every file the other process made is found under another case.
TEST_P(FolderListings, SavesSeeTheFilesAnotherProcessCreates) {
    TFolder folder(GetParam());
    int ask[2], told[2];
    ASSERT_EQ(::pipe2(ask, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ask[1]);
        ::close(told[0]);
        int n = 0;
        while (::read(ask[0], &n, sizeof n) == sizeof n && n >= 0) {
            const char done = Create(folder / ("b" + std::to_string(n) + ".dat")) ? 'y' : 'n';
            if (::write(told[1], &done, 1) != 1) _exit(2);
        }
        _exit(0);
    }
    ::close(ask[0]);
    ::close(told[1]);
    const int rounds = 300;
    int missed = 0;
    for (int n = 0; n < rounds; ++n) {
        TTextFile file;
        file.Replace(folder / ("9" + std::to_string(100000 + n) + "_20240101120000.xml"));
        file.WriteLn("<elog/>");
        char done = 0;
        ASSERT_EQ(::write(ask[1], &n, sizeof n), static_cast<ssize_t>(sizeof n));
        ASSERT_EQ(::read(told[0], &done, 1), 1);
        ASSERT_EQ(done, 'y');
        file.Close();
        if (!FileExists(folder / ("B" + std::to_string(n) + ".DAT"))) ++missed;
    }
    const int stop = -1;
    ASSERT_EQ(::write(ask[1], &stop, sizeof stop), static_cast<ssize_t>(sizeof stop));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ask[1]);
    ::close(told[0]);
    EXPECT_EQ(missed, 0) << "of " << rounds << " files the other process created";
    for (int n = 0; n < rounds; ++n) EXPECT_TRUE(FileExists(folder / ("b" + std::to_string(n) + ".DAT"))) << n;
}

// Timestamps in whole seconds: the folder is looked at, then another process adds a file within the same
// second, which leaves the folder's modification time as it was.
TEST(FolderListingsCoarse, AFileMadeInTheSameSecondIsFoundAndReplaced) {
    if (TMount::Path(TKind::Coarse).empty()) GTEST_SKIP() << TMount::Why(TKind::Coarse);
    for (int attempt = 0; attempt < 5; ++attempt) {
        TFolder folder(TKind::Coarse);
        StartOfASecond();
        const time_t second = std::time(nullptr);
        ASSERT_TRUE(Create(folder / "other.txt"));
        ::usleep(60'000);
        ASSERT_FALSE(FileExists(folder / "report.txt"));
        ASSERT_TRUE(InChild([&] { return Create(folder / "Report.txt"); }));
        const bool sameSecond = std::time(nullptr) == second;
        EXPECT_TRUE(FileExists(folder / "report.txt"));
        TTextFile file;
        file.Replace(folder / "report.txt");
        file.WriteLn("new");
        file.Close();
        EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"Report.txt", "other.txt"}));
        EXPECT_EQ(ReadFile(folder / "Report.txt"), "new\r\n");
        if (sameSecond) return;
    }
    ADD_FAILURE() << "the change never fell into the second of the look before it";
}

// No root needed: another process's change whose trace in the folder's modification time is put back.
TEST(FolderListingsLocal, AChangeIsSeenWhateverTheModificationTimeSays) {
    TFolder folder(TKind::Local);
    ASSERT_TRUE(Create(folder / "other.txt"));
    HideChanges(folder.Path());
    ::usleep(60'000);
    ASSERT_FALSE(FileExists(folder / "report.txt"));
    ASSERT_TRUE(InChild([&] { return Create(folder / "Report.txt"); }));
    HideChanges(folder.Path());
    EXPECT_TRUE(FileExists(folder / "report.txt"));
    EXPECT_EQ(ResolvePath(folder / "REPORT.TXT"), folder / "Report.txt");
    ASSERT_TRUE(InChild([&] { return ::unlink((folder / "Report.txt").c_str()) == 0; }));
    HideChanges(folder.Path());
    EXPECT_FALSE(FileExists(folder / "report.txt"));
}

namespace {

// Renames as renameat2 makes them: an exchange of two names (as "mv --exchange"), or a rename that leaves
// a whiteout under the old name (as an overlay's upper folder gets). False with errno where refused.
bool Exchange(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
}
bool RenameLeavingWhiteout(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_WHITEOUT) == 0;
}

// Why a rename leaving a whiteout cannot be made on the folder's file system; empty when it can.
std::string WhyNoWhiteouts(TKind kind) {
    TFolder probe(kind);
    if (!Create(probe / "a") || RenameLeavingWhiteout(probe / "a", probe / "b")) return "";
    return std::string("no rename leaving a whiteout on the ") + Name(kind) + " file system: " + std::strerror(errno) +
           (errno == EPERM ? " (needs the super-user)" : "");
}

}  // namespace

// With several spellings of one name the first in byte order answers; when another process takes it away,
// adds one before it or swaps names, the answer is the one a fresh listing gives. Each change is hidden
// from the folder's modification time.
TEST_P(FolderListings, TheNextCaseVariantComesUp) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::function<bool(const TFolder&)> change;
        std::string before, after;
        std::string ask = "a.TXT";
        bool whiteout = false;
    } cases[] = {
        {"deleted",
         {"A.txt", "a.txt"},
         [](const TFolder& f) { return ::unlink((f / "A.txt").c_str()) == 0; },
         "A.txt",
         "a.txt"},
        {"renamed away",
         {"A.txt", "a.txt"},
         [](const TFolder& f) { return ::rename((f / "A.txt").c_str(), (f / "b.txt").c_str()) == 0; },
         "A.txt",
         "a.txt"},
        {"renamed onto the second",
         {"A.txt", "a.txt"},
         [](const TFolder& f) { return ::rename((f / "A.txt").c_str(), (f / "a.txt").c_str()) == 0; },
         "A.txt",
         "a.txt"},
        {"three, the first deleted",
         {"A.TXT", "A.txt", "a.txt"},
         [](const TFolder& f) { return ::unlink((f / "A.TXT").c_str()) == 0; },
         "A.TXT",
         "A.txt"},
        {"a first one made", {"a.txt"}, [](const TFolder& f) { return Create(f / "A.txt"); }, "a.txt", "A.txt"},
        {"renamed in as a first one",
         {"a.txt", "x.dat"},
         [](const TFolder& f) { return ::rename((f / "x.dat").c_str(), (f / "A.txt").c_str()) == 0; },
         "a.txt",
         "A.txt"},
        {"the last one deleted",
         {"A.txt"},
         [](const TFolder& f) { return ::unlink((f / "A.txt").c_str()) == 0; },
         "A.txt",
         ""},
        {"exchanged with another name",
         {"Alpha.txt", "Beta.txt"},
         [](const TFolder& f) { return Exchange(f / "Alpha.txt", f / "Beta.txt"); },
         "Beta.txt",
         "Beta.txt",
         "BETA.TXT"},
        {"exchanged with a spelling of itself",
         {"A.txt", "a.txt"},
         [](const TFolder& f) { return Exchange(f / "a.txt", f / "A.txt"); },
         "A.txt",
         "A.txt"},
        {"renamed away leaving a whiteout",
         {"a.txt"},
         [](const TFolder& f) { return RenameLeavingWhiteout(f / "a.txt", f / "b.txt"); },
         "a.txt",
         "a.txt",
         "a.TXT",
         true},
    };
    const std::string noWhiteouts = WhyNoWhiteouts(GetParam());
    for (const auto& c : cases) {
        if (c.whiteout && !noWhiteouts.empty()) {
            std::cout << "left out: " << c.what << ": " << noWhiteouts << "\n";
            continue;
        }
        TFolder folder(GetParam());
        for (const auto& name : c.files) ASSERT_TRUE(Create(folder / name)) << name;
        HideChanges(folder.Path());
        ::usleep(60'000);
        EXPECT_EQ(detail::FindSpelling(folder.Path() + "/", c.ask), c.before) << c.what;
        ASSERT_TRUE(InChild([&] { return c.change(folder); })) << c.what;
        HideChanges(folder.Path());
        EXPECT_EQ(detail::FindSpelling(folder.Path() + "/", c.ask), c.after) << c.what;
        EXPECT_EQ(FileExists(folder / c.ask), !c.after.empty()) << c.what;
        EXPECT_EQ(ResolvePath(folder / c.ask), folder / (c.after.empty() ? c.ask : c.after)) << c.what;
    }
}

namespace {

// An ext4 with encryption on, loop-mounted, and a key for its folders; Why() says what is missing here.
class TEncryptedVolume {
public:
    TEncryptedVolume() {
        if (::geteuid() != 0) {
            FWhy = "needs the super-user (loop mount, encryption keys)";
            return;
        }
        const std::string image = FTemp / "image";
        FMnt = FTemp / "mnt";
        std::filesystem::create_directory(FMnt);
        if (!Create(image) || ::truncate(image.c_str(), 16 << 20) != 0 ||
            std::system(("mkfs.ext4 -q -F -O encrypt '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
            FWhy = "mkfs.ext4 -O encrypt failed";
            return;
        }
        if (std::system(("mount -o loop '" + image + "' '" + FMnt + "' >/dev/null 2>&1").c_str()) != 0) {
            FWhy = "cannot mount a loop device here";
            return;
        }
        FMounted = true;
        FRoot = ::open(FMnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!AddKey()) FWhy = std::string("the kernel takes no encryption key here: ") + std::strerror(errno);
    }
    ~TEncryptedVolume() {
        if (FRoot >= 0) ::close(FRoot);
        if (FMounted && ::umount(FMnt.c_str()) != 0) ::umount2(FMnt.c_str(), MNT_DETACH);
    }
    const std::string& Why() const { return FWhy; }
    const std::string& Path() const { return FMnt; }

    // Makes an empty folder whose names are encrypted with the key.
    bool MakeEncryptedFolder(const std::string& dir) const {
        if (::mkdir(dir.c_str(), 0755) != 0) return false;
        fscrypt_policy_v2 policy{};
        policy.version = FSCRYPT_POLICY_V2;
        policy.contents_encryption_mode = FSCRYPT_MODE_AES_256_XTS;
        policy.filenames_encryption_mode = FSCRYPT_MODE_AES_256_CTS;
        policy.flags = FSCRYPT_POLICY_FLAGS_PAD_32;
        std::memcpy(policy.master_key_identifier, FKeyId, sizeof FKeyId);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SET_ENCRYPTION_POLICY, &policy) == 0;
        if (fd >= 0) ::close(fd);
        return set;
    }
    // The key taken away: the folder's names read as their encoded forms.
    bool RemoveKey() const {
        fscrypt_remove_key_arg arg{};
        arg.key_spec.type = FSCRYPT_KEY_SPEC_TYPE_IDENTIFIER;
        std::memcpy(arg.key_spec.u.identifier, FKeyId, sizeof FKeyId);
        return ::ioctl(FRoot, FS_IOC_REMOVE_ENCRYPTION_KEY, &arg) == 0;
    }
    bool AddKey() {
        alignas(fscrypt_add_key_arg) unsigned char buffer[sizeof(fscrypt_add_key_arg) + 64] = {};
        auto* arg = reinterpret_cast<fscrypt_add_key_arg*>(buffer);
        arg->key_spec.type = FSCRYPT_KEY_SPEC_TYPE_IDENTIFIER;
        arg->raw_size = 64;
        for (size_t i = 0; i < 64; ++i) buffer[sizeof(fscrypt_add_key_arg) + i] = static_cast<unsigned char>(i * 7 + 1);
        if (FRoot < 0 || ::ioctl(FRoot, FS_IOC_ADD_ENCRYPTION_KEY, arg) != 0) return false;
        std::memcpy(FKeyId, arg->key_spec.u.identifier, sizeof FKeyId);
        return true;
    }

private:
    TempDir FTemp{"qd-encrypted"};
    std::string FMnt, FWhy;
    bool FMounted = false;
    int FRoot = -1;
    unsigned char FKeyId[FSCRYPT_KEY_IDENTIFIER_SIZE]{};
};

}  // namespace

// An encrypted folder looked at while its key is away shows encoded names; once another process adds the
// key its real names show, and the kernel reports no change of names for that.
TEST(FolderListingsEncrypted, NamesShowOnceTheKeyIsAdded) {
    TEncryptedVolume volume;
    if (!volume.Why().empty()) GTEST_SKIP() << volume.Why();
    const std::string dir = volume.Path() + "/secret";
    ASSERT_TRUE(volume.MakeEncryptedFolder(dir)) << std::strerror(errno);
    ASSERT_TRUE(Create(dir + "/Report.txt"));
    ASSERT_TRUE(volume.RemoveKey()) << std::strerror(errno);
    ASSERT_NE(Names(dir), std::vector<std::string>{"Report.txt"}) << "the names stayed readable without the key";
    EXPECT_EQ(detail::FindSpelling(dir + "/", "report.txt"), "");
    ASSERT_TRUE(InChild([&] { return volume.AddKey(); }));
    ASSERT_EQ(Names(dir), std::vector<std::string>{"Report.txt"});
    EXPECT_EQ(detail::FindSpelling(dir + "/", "REPORT.TXT"), "Report.txt");
    EXPECT_TRUE(FileExists(dir + "/report.TXT"));
}

// A forked child starts with its parent's listings: each of the two sees what the other changes, whatever
// the folder's modification time says.
TEST_P(FolderListings, AForkedChildAndItsParentSeeEachOthersChanges) {
    TFolder folder(GetParam());
    ASSERT_TRUE(Create(folder / "Start.txt"));
    HideChanges(folder.Path());
    ::usleep(60'000);
    ASSERT_TRUE(FileExists(folder / "start.TXT"));
    ASSERT_FALSE(FileExists(folder / "parent.txt"));
    int go[2], done[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(done[0]);
        char c = 0;
        bool right = FileExists(folder / "START.txt") && !FileExists(folder / "parent.txt");
        right = ::write(done[1], &c, 1) == 1 && right;
        right = ::read(go[0], &c, 1) == 1 && right;  // the parent made its file
        right = FileExists(folder / "PARENT.TXT") && right;
        right = Create(folder / "Child.txt") && right;
        HideChanges(folder.Path());
        right = FileExists(folder / "child.txt") && right;
        right = ::write(done[1], &c, 1) == 1 && right;
        right = ::read(go[0], &c, 1) == 1 && right;  // the parent deleted its file
        right = !FileExists(folder / "parent.txt") && FileExists(folder / "CHILD.txt") && right;
        _exit(right ? 0 : 1);
    }
    ::close(go[0]);
    ::close(done[1]);
    char c = 'x';
    ASSERT_EQ(::read(done[0], &c, 1), 1);  // the child has looked
    ASSERT_TRUE(Create(folder / "Parent.txt"));
    HideChanges(folder.Path());
    EXPECT_TRUE(FileExists(folder / "parent.TXT"));
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    ASSERT_EQ(::read(done[0], &c, 1), 1);  // the child made its file
    EXPECT_TRUE(FileExists(folder / "CHILD.TXT"));
    EXPECT_EQ(ResolvePath(folder / "child.txt"), folder / "Child.txt");
    ASSERT_TRUE(DeleteFile(folder / "parent.txt"));
    HideChanges(folder.Path());
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's lookups were wrong";
    EXPECT_FALSE(FileExists(folder / "PARENT.txt"));
    ::close(go[1]);
    ::close(done[0]);
}

// No change is reported to a folder's watch when a folder above it is renamed or replaced, a symbolic link
// on the way is pointed elsewhere or a file system is mounted over the way: the path leads to another
// folder, whose names answer.
TEST(FolderListingsLocal, AnotherFolderAtTheSamePathIsListedAnew) {
    const struct {
        const char* what;
        std::function<bool(const std::string&)> swap;  // makes <t>/way/Sub lead to a folder holding Other.txt
        bool needsRoot;
    } cases[] = {
        {"a folder above renamed and another put in its place",
         [](const std::string& t) {
             return ::rename((t + "/way").c_str(), (t + "/old").c_str()) == 0 &&
                    std::filesystem::create_directories(t + "/way/Sub") && Create(t + "/way/Sub/Other.txt");
         },
         false},
        {"a symbolic link on the way pointed elsewhere",
         [](const std::string& t) {
             return std::filesystem::create_directories(t + "/two/Sub") && Create(t + "/two/Sub/Other.txt") &&
                    ::symlink("two", (t + "/new").c_str()) == 0 &&
                    ::rename((t + "/new").c_str(), (t + "/way").c_str()) == 0;
         },
         false},
        {"a file system mounted over a folder above",
         [](const std::string& t) {
             return std::system(("mount -t tmpfs tmpfs '" + t + "/mounted' >/dev/null 2>&1").c_str()) == 0 &&
                    std::filesystem::create_directories(t + "/mounted/Sub") && Create(t + "/mounted/Sub/Other.txt");
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "left out, needs root: " << c.what << "\n";
            continue;
        }
        TempDir t("qd-listings");
        const std::string top = t.Path().string();
        t.Write("one/Sub/Report.txt", "");
        t.Write("mounted/Sub/Report.txt", "");
        ASSERT_EQ(::symlink(c.needsRoot ? "mounted" : "one", (top + "/way").c_str()), 0);
        if (std::string(c.what).find("renamed") != std::string::npos) {
            ASSERT_EQ(::unlink((top + "/way").c_str()), 0);
            t.Write("way/Sub/Report.txt", "");
        }
        const std::string sub = top + "/way/Sub/";
        ASSERT_EQ(detail::FindSpelling(sub, "report.TXT"), "Report.txt") << c.what;
        ASSERT_TRUE(InChild([&] { return c.swap(top); })) << c.what;
        EXPECT_EQ(detail::FindSpelling(sub, "report.TXT"), "") << c.what;
        EXPECT_EQ(detail::FindSpelling(sub, "OTHER.txt"), "Other.txt") << c.what;
        EXPECT_FALSE(FileExists(sub + "REPORT.txt")) << c.what;
        if (c.needsRoot) ::umount((top + "/mounted").c_str());
    }
}

namespace {

// The kernel watches this process holds, over all its change-report descriptors.
int Watches() {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fd.path(), ignored).string() != "anon_inode:inotify") continue;
        std::istringstream info(ReadFile("/proc/self/fdinfo/" + fd.path().filename().string()));
        for (std::string line; std::getline(info, line);) count += line.rfind("inotify wd:", 0) == 0;
    }
    return count;
}

}  // namespace

// Lookups in many folders keep a bounded number of listings, and a listing that goes takes its watch with
// it: a long run does not use up the system's watches.
TEST(FolderListingsLocal, ListingsAndTheirWatchesStayBounded) {
    TempDir t("qd-listings");
    detail::SetFolderListingsEnabled(false);  // no listings of earlier tests
    detail::SetFolderListingsEnabled(true);
    const int before = Watches();
    for (int n = 0; n < 40; ++n) {
        const std::string dir = t / ("d" + std::to_string(n)) + "/";
        t.Write("d" + std::to_string(n) + "/File" + std::to_string(n) + ".txt", "");
        EXPECT_EQ(detail::FindSpelling(dir, "FILE" + std::to_string(n) + ".TXT"), "File" + std::to_string(n) + ".txt");
    }
    EXPECT_LE(Watches() - before, 16);
    EXPECT_GT(Watches() - before, 0) << "no listing kept on a local file system";
    // The folders go; their watches with them once the kernel's reports are read.
    for (int n = 0; n < 40; ++n) std::filesystem::remove_all(t / ("d" + std::to_string(n)));
    EXPECT_EQ(detail::FindSpelling(t.Path().string() + "/", "D0"), "");
    EXPECT_EQ(Watches() - before, 1);
}
