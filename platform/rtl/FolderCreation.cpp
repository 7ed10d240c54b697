#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace rtl {

namespace {

std::atomic<void (*)()> PauseBeforeMaking{nullptr};

}  // namespace

void detail::SetPauseBeforeMakingFolder(void (*pause)()) { PauseBeforeMaking = pause; }

// Folders are made under an advisory lock on the folder above them, and looked for again under it: two runs that
// both found no folder under a name, in two letter cases, make one folder between them, and every later look
// finds it. Where the folder above cannot be opened or refuses locks, the folder is made without.
bool CreateDir(std::string_view dir) {
    if (dir.empty()) return false;
    std::string path = ResolvePath(dir);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return false;  // an entry holds the name in some letter case
    if (void (*pause)() = PauseBeforeMaking.load()) pause();
    const std::string folder = ExcludeTrailingPathDelimiter(path);
    const std::string above = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
    const std::string aboveName = above.empty() ? (folder.starts_with('/') ? "/" : ".") : above;
    const int fd = ::open(aboveName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && detail::LockWithinLimit(fd) == detail::TLockWait::HeldElsewhere) {
        ::close(fd);
        detail::RaiseLockedElsewhere(aboveName);
    }
    path = ResolvePath(dir);
    const bool made = ::mkdir(path.c_str(), 0777) == 0;
    const int error = errno;
    if (fd >= 0) detail::UnlockAndClose(fd);
    errno = error;
    return made;
}

bool ForceDirectories(std::string_view dir) {
    std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.empty()) return dir == "/";
    if (DirectoryExists(d)) return true;
    std::string parent = ExtractFileDir(d);
    if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
    return CreateDir(d) || DirectoryExists(d);
}

}  // namespace rtl
