// New files that take a name no entry of their folder holds, in any letter case, and never replace one.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"
#include "platform/rtl/FolderListings.h"
#include "platform/rtl/Forks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace rtl {

namespace {

using detail::FindSpelling;

struct TSaveFolder {
    bool Swept = false;  // the leftovers of killed saves were looked for
};

std::mutex& SaveFoldersLock = ForkSafeLock(TLockRank::SaveFolders);
std::unordered_map<std::string, TSaveFolder>& SaveFolders() {
    static std::unordered_map<std::string, TSaveFolder> folders;
    return folders;
}

// The errors of a file system that cannot take a name that way at all.
bool Refused(int error) { return error == EINVAL || error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

constexpr const char* SaveLockName = "~qdsave.lck";

// An advisory lock held while it lives, on a folder or a lock file; nothing where it cannot be had.
class TSaveLock {
public:
    TSaveLock() = default;
    ~TSaveLock() { Release(); }
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    void OnFolder(const std::string& folder) {
        Release();
        const std::string name = folder.empty() ? "." : ExcludeTrailingPathDelimiter(folder);
        FFd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Lock(name);
    }
    void OnLockFile(const std::string& folder) {
        Release();
        const std::string name = folder + SaveLockName;
        FFd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (FFd < 0) FFd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);  // made by another user
        Lock(name);
    }

private:
    // Past the bound the save ends; its file waits unnamed, and goes with it.
    void Lock(const std::string& name) {
        if (FFd >= 0 && detail::LockWithinLimit(FFd) == detail::TLockWait::HeldElsewhere) {
            Release();
            detail::RaiseLockedElsewhere(name);
        }
    }
    void Release() {
        if (FFd >= 0) detail::UnlockAndClose(FFd);
        FFd = -1;
    }
    int FFd = -1;
};

// Whether an entry of the folder holds the name in any letter case.
bool NameTaken(const std::string& folder, const std::string& name) {
    struct stat st;
    if (::lstat((folder + name).c_str(), &st) == 0) return true;
    return !FindSpelling(folder, name).empty();
}

// A save killed before its rename leaves its temporary file; such files older than a day go, once a process
// and folder. Only regular files named as ours are: no save lasts a day.
void SweepLeftovers(const std::string& folder) {
    {
        std::lock_guard<std::mutex> lock(SaveFoldersLock);
        TSaveFolder& f = SaveFolders()[folder];
        if (f.Swept) return;
        f.Swept = true;
    }
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    const time_t dayAgo = std::time(nullptr) - 24 * 60 * 60;
    while (const dirent* e = ::readdir(d)) {
        if (!detail::IsTempName(e->d_name)) continue;
        const std::string path = folder + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < dayAgo) ::unlink(path.c_str());
    }
    ::closedir(d);
}

}  // namespace

TNewFile::TNewFile(std::string_view fileName) {
    if (fileName.empty()) RaiseInOutError(ENOENT);
    FFolder = ResolvePath(ExtractFilePath(fileName));
    FName = FFolder + ExtractFileName(fileName);
    SweepLeftovers(FFolder);
    const int fd = detail::CreateTempFile(FFolder, FTemp);
    if (fd < 0 || !(FFile = ::fdopen(fd, "wb"))) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(FTemp.c_str());
        }
        FTemp.clear();
        RaiseInOutError(error, FName);
    }
}

TNewFile::~TNewFile() {
    if (FFile) std::fclose(FFile);
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

void TNewFile::Write(std::string_view text) { detail::WriteChecked(FFile, FError, FName, text); }

void TNewFile::WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

bool TNewFile::Install(std::string_view name) {
    if (FTemp.empty()) throw EInOutError("File not open");
    if (FFile) {
        const int closed = std::fclose(FFile);
        const int error = FError ? FError : errno;
        FFile = nullptr;
        if (closed != 0 || FError) {
            ::unlink(FTemp.c_str());
            FTemp.clear();
            RaiseInOutError(error, FName);
        }
    }
    const std::string bare(name);
    const std::string target = FFolder + bare;
    // Each save tries the ways in turn rather than keep what worked last: the folder may be another file system
    // by now (a share mounted over it), and savers that chose differently would not keep each other out.
    const auto named = [&] {
        FTemp.clear();
        FInstalled = target;
        return true;
    };
    TSaveLock lock;
    lock.OnFolder(FFolder);
    if (NameTaken(FFolder, bare)) return false;
    if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return named();
    if (errno == EEXIST) return false;
    if (!Refused(errno)) RaiseInOutError(errno, FName);
    if (::link(FTemp.c_str(), target.c_str()) == 0) {
        ::unlink(FTemp.c_str());
        return named();
    }
    if (errno == EEXIST) return false;
    if (!Refused(errno)) RaiseInOutError(errno, FName);
    // Neither way is offered here: the check and the rename take turns on the folder's lock file.
    lock.OnLockFile(FFolder);
    if (NameTaken(FFolder, bare)) return false;
    if (::rename(FTemp.c_str(), target.c_str()) != 0) RaiseInOutError(errno, FName);
    return named();
}

}  // namespace rtl
