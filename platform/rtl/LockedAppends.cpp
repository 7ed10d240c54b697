// Lines appended to a file that several runs append to at once, each whole or not at all.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace rtl {

namespace {

// Writes all of the bytes; False with errno set when the file refuses some.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Whether the open file is still the one under `name`: not renamed, replaced or removed meanwhile.
bool StillNamed(int fd, const std::string& name) {
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(name.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[noreturn]] void RaiseSymbolicLink(const std::string& name) {
    throw EInOutError(name + " is a symbolic link; the run does not write through it");
}

}  // namespace

void AppendTextLine(std::string_view fileName, std::string_view text) {
    const std::string name = ResolvePath(fileName);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RaiseSymbolicLink(name);
    // Only a file is appended to: a FIFO or a device at the name would make the run wait or write elsewhere.
    if ((::stat(name.c_str(), &st) == 0) && !S_ISREG(st.st_mode)) RaiseInOutError(EACCES, name);
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    // A few turns at most: each one means another process renamed, removed or created the file meanwhile.
    for (int turn = 1;; ++turn) {
        const bool lastTurn = turn == 10;
        bool created = false;
        // Without waiting: something other than a file may have taken the name since the look above.
        int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0666);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST && !lastTurn) continue;
        }
        if (fd < 0 && errno == ELOOP) RaiseSymbolicLink(name);
        if (fd < 0) RaiseInOutError(errno == ENXIO ? EACCES : errno, name);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            RaiseInOutError(EACCES, name);
        }
        // Runs that append to one file take turns; one that got the file before another renamed or removed it
        // opens it again. Where locks are refused, the appends go on without; a lock that another process holds
        // past the bound ends the append before it wrote anything.
        const detail::TLockWait locked = detail::LockWithinLimit(fd);
        if (locked == detail::TLockWait::HeldElsewhere) {
            ::close(fd);
            detail::RaiseLockedElsewhere(name);
        }
        if (locked == detail::TLockWait::Locked && !StillNamed(fd, name) && !lastTurn) {
            detail::UnlockAndClose(fd);
            continue;
        }
        const off_t start = ::fstat(fd, &st) == 0 ? st.st_size : 0;
        bool written = WriteAll(fd, line);
        int error = errno;
        if (!written) {
            // What this append wrote goes again; blocks that others appended before it stay.
            [[maybe_unused]] int ignored = ::ftruncate(fd, start);
            if (created && ::fstat(fd, &st) == 0 && st.st_size == 0 && StillNamed(fd, name)) ::unlink(name.c_str());
        }
        const dev_t dev = st.st_dev;
        const ino_t ino = st.st_ino;
        if (detail::UnlockAndClose(fd) == 0 && written) return;
        if (written) {
            // The close reported a write that failed late (a network share): cut the block back unless another
            // run appended after it.
            error = errno;
            fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                const off_t end = start + static_cast<off_t>(line.size());
                if (detail::LockWithinLimit(fd) != detail::TLockWait::HeldElsewhere && ::fstat(fd, &st) == 0 &&
                    st.st_dev == dev && st.st_ino == ino && st.st_size > start && st.st_size <= end) [[maybe_unused]]
                    int ignored = ::ftruncate(fd, start);
                detail::UnlockAndClose(fd);
            }
        }
        RaiseInOutError(error, name);
    }
}

}  // namespace rtl
