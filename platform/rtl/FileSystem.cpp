#include "platform/rtl/FileSystem.h"

#include "platform/rtl/FolderListings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <unordered_map>

namespace rtl {

namespace {

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

using detail::FindSpelling;
using detail::ListNames;

// A short name for a new file that no one else picks and that no reader of the folder's files takes
// for one of them: it never ends in a name's extension.
std::string NewTempName() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned n = random() ^ (counter++ * 2654435761u);
    std::string name = "~qd";
    for (int i = 0; i < 6; ++i, n /= 36) name += digits[n % 36];
    return name + ".tmp";
}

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

// Writes text to a buffered file; the first failure is kept in firstError, for the close to report again.
void WriteChecked(std::FILE* file, int& firstError, const std::string& name, std::string_view text) {
    if (!file) throw EInOutError("File not open");
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size()) return;
    const int error = errno ? errno : EIO;
    if (!firstError) firstError = error;
    RaiseInOutError(error, name);
}

TDateTime UnixToLocalDateTime(time_t t) {
    tm local{};
    LocalTime(t, local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

}  // namespace

std::string ResolvePath(std::string_view path) {
    if (path.empty()) return std::string();
    bool absolute = path[0] == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    auto join = [&](size_t count) {
        std::string joined = absolute ? "/" : "";
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) joined += '/';
            joined.append(parts[i]);
        }
        return joined;
    };
    auto finish = [&](std::string resolved) {
        if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
        return resolved;
    };
    // A path that exists as written needs no lookup: the kernel found every component of it. One that
    // ends in a new name needs a lookup of that name only when its folder exists as written.
    if (!parts.empty()) {
        std::string whole = join(parts.size());
        if (Exists(whole)) return finish(std::move(whole));
        std::string folder = join(parts.size() - 1);
        const std::string_view last = parts.back();
        if (parts.size() == 1 || Exists(folder)) {
            if (parts.size() > 1) folder += '/';
            if (last != "." && last != "..") {
                std::string found = FindSpelling(folder, std::string(last));
                if (!found.empty()) return finish(folder + found);
            }
            return finish(std::move(whole));
        }
    }
    std::string cur = absolute ? "/" : "";
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part(parts[i]);
        if (!missing && part != "." && part != ".." && !Exists(cur + part)) {
            std::string found = FindSpelling(cur, part);
            if (found.empty())
                missing = true;
            else
                part = found;
        }
        cur += part;
        if (i + 1 < parts.size()) cur += '/';
    }
    if (path.back() == '/' && !cur.empty() && cur.back() != '/') cur += '/';
    return cur;
}

bool FileExists(std::string_view fileName) {
    struct stat st;
    return !fileName.empty() && Stat(ResolvePath(fileName), st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view dir) {
    struct stat st;
    return !dir.empty() && Stat(ResolvePath(dir), st) && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dir) { return !dir.empty() && ::mkdir(ResolvePath(dir).c_str(), 0777) == 0; }

bool ForceDirectories(std::string_view dir) {
    std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.empty()) return dir == "/";
    if (DirectoryExists(d)) return true;
    std::string parent = ExtractFileDir(d);
    if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
    return CreateDir(d) || DirectoryExists(d);
}

bool RemoveDir(std::string_view dir) { return !dir.empty() && ::rmdir(ResolvePath(dir).c_str()) == 0; }

bool DeleteFile(std::string_view fileName) {
    if (fileName.empty()) return false;
    std::string p = ResolvePath(fileName);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(p.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
    std::string target = ResolvePath(newName);
    if (Exists(target)) return false;  // never replaces an existing file
    return ::rename(ResolvePath(oldName).c_str(), target.c_str()) == 0;
}

std::string WindowsDirectory() {
    const char* env = std::getenv("WINDIR");
    if (env && *env) return env;
    return DefaultWindowsDirectory;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool MatchFrom(std::string_view name, size_t n, std::string_view mask, size_t m) {
    while (m < mask.size()) {
        char c = mask[m];
        if (c == '*') {
            while (m < mask.size() && mask[m] == '*') ++m;
            if (m == mask.size()) return true;
            for (size_t k = n; k <= name.size(); ++k)
                if (MatchFrom(name, k, mask, m)) return true;
            return false;
        }
        if (n >= name.size()) return false;
        if (c != '?' &&
            std::toupper(static_cast<unsigned char>(c)) != std::toupper(static_cast<unsigned char>(name[n])))
            return false;
        ++n;
        ++m;
    }
    return n == name.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    if (mask == "*" || mask == "*.*") return true;
    if (!mask.empty() && mask.back() == '.') {
        if (name.find('.') != std::string_view::npos) return false;
        mask.remove_suffix(1);
    }
    return MatchFrom(name, 0, mask, 0);
}

std::vector<TSearchRec> FindFiles(std::string_view pathMask, int attr) {
    std::string dir = ExtractFilePath(pathMask);
    std::string mask = ExtractFileName(pathMask);
    std::string resolved = ResolvePath(dir);
    std::vector<TSearchRec> found;
    for (const auto& name : ListNames(resolved)) {
        if (!MatchesMask(name, mask)) continue;
        struct stat st;
        if (!Stat(resolved + name, st)) continue;
        TSearchRec r;
        r.Name = name;
        if (S_ISDIR(st.st_mode)) {
            if (!(attr & faDirectory)) continue;
            r.Attr = faDirectory;
        } else {
            r.Attr = faArchive;
            r.Size = st.st_size;
        }
        if (!name.empty() && name[0] == '.') r.Attr |= faHidden;
        if (::access((resolved + name).c_str(), W_OK) != 0) r.Attr |= faReadOnly;
        r.Time = UnixToLocalDateTime(st.st_mtime);
        found.push_back(std::move(r));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TSearchRec& a, const TSearchRec& b) { return CompareText(a.Name, b.Name) < 0; });
    return found;
}

// ---------------------------------------------------------------------------------------------

void RaiseInOutError(int errorCode, std::string_view fileName) {
    const std::string named = fileName.empty() ? std::string() : ": " + std::string(fileName);
    switch (errorCode) {
    case ENOENT:
    case ENOTDIR: throw EInOutError("File not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: throw EInOutError("File access denied" + named);
    case ENOSPC: throw EInOutError("Disk full" + named);
    case ENAMETOOLONG:
    case EINVAL: throw EInOutError("Invalid filename" + named);
    case EMFILE:
    case ENFILE: throw EInOutError("Too many open files");
    default: throw EInOutError("I/O error " + std::to_string(errorCode) + ": " + SysErrorMessage(errorCode));
    }
}

std::string ReadFileBytes(std::string_view fileName) {
    const std::string name = ResolvePath(fileName);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseInOutError(errno, name);
    struct stat st;
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EACCES : 0;
    if (error != 0) {
        ::close(fd);
        RaiseInOutError(error, name);
    }
    // Read in the size the file has now, then on until the end, in case it grew meanwhile.
    std::string bytes(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, '\0');
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(std::max<size_t>(bytes.size() * 2, 4096));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            RaiseInOutError(EIO, name);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

void WriteFileBytes(std::string_view fileName, std::string_view bytes) {
    TTextFile f;
    f.Rewrite(fileName);
    f.Write(bytes);
    f.Close();
}

namespace {

// Takes an exclusive advisory lock on the open file; False where the file system refuses locks.
bool LockOpenFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Gives the lock up, then closes the file. The lock goes with the open file, not the descriptor: a child forked
// meanwhile holds a copy, and without the unlock the lock would stay until that child ends, its own next lock
// of the file waiting for itself.
int UnlockAndClose(int fd) {
    ::flock(fd, LOCK_UN);
    return ::close(fd);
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
    if (Stat(name, st) && !S_ISREG(st.st_mode)) RaiseInOutError(EACCES, name);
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
        // opens it again. Where locks are refused, the appends go on without.
        if (LockOpenFile(fd) && !StillNamed(fd, name) && !lastTurn) {
            UnlockAndClose(fd);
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
        if (UnlockAndClose(fd) == 0 && written) return;
        if (written) {
            // The close reported a write that failed late (a network share): cut the block back unless another
            // run appended after it.
            error = errno;
            fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                const off_t end = start + static_cast<off_t>(line.size());
                LockOpenFile(fd);
                if (::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino && st.st_size > start &&
                    st.st_size <= end) [[maybe_unused]]
                    int ignored = ::ftruncate(fd, start);
                UnlockAndClose(fd);
            }
        }
        RaiseInOutError(error, name);
    }
}

// ---------------------------------------------------------------------------------------------
// New files that never replace an entry

namespace {

struct TSaveFolder {
    bool Swept = false;  // the leftovers of killed saves were looked for
};

std::mutex& SaveFoldersLock = rtl::ForkSafeLock(rtl::TLockRank::SaveFolders);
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
        FFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd >= 0) LockOpenFile(FFd);
    }
    void OnLockFile(const std::string& folder) {
        Release();
        const std::string name = folder + SaveLockName;
        FFd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (FFd < 0) FFd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);  // made by another user
        if (FFd >= 0) LockOpenFile(FFd);
    }

private:
    void Release() {
        if (FFd >= 0) UnlockAndClose(FFd);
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

// A name as NewTempName makes them.
bool IsTempName(std::string_view name) {
    if (name.size() != 13 || name.substr(0, 3) != "~qd" || name.substr(9) != ".tmp") return false;
    return std::all_of(name.begin() + 3, name.begin() + 9,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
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
        if (!IsTempName(e->d_name)) continue;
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
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        FTemp = FFolder + NewTempName();
        fd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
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

void TNewFile::Write(std::string_view text) { WriteChecked(FFile, FError, FName, text); }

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

TTextFile::~TTextFile() { Discard(); }

void TTextFile::Discard() noexcept {
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
    if (!FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
    }
}

void TTextFile::Open(std::string_view fileName, const char* mode) {
    if (FFile) Close();
    if (fileName.empty()) RaiseInOutError(ENOENT);
    FName = ResolvePath(fileName);
    FError = 0;
    struct stat st;
    if (Stat(FName, st) && S_ISDIR(st.st_mode)) RaiseInOutError(EACCES, FName);
    FFile = std::fopen(FName.c_str(), mode);
    if (!FFile) RaiseInOutError(errno, FName);
}

void TTextFile::Replace(std::string_view fileName, bool inPlaceWhenFolderRefuses) {
    if (FFile) Close();
    if (fileName.empty()) RaiseInOutError(ENOENT);
    FName = ResolvePath(fileName);
    FError = 0;
    FTarget = FName;
    struct stat st;
    const bool named = ::lstat(FTarget.c_str(), &st) == 0;
    if (named && S_ISLNK(st.st_mode)) {
        char* target = ::realpath(FTarget.c_str(), nullptr);
        if (!target) {  // a link to nothing yet: writing through it creates its target
            Open(fileName, "wb");
            return;
        }
        FTarget = target;
        std::free(target);
    }
    const bool exists = named && Stat(FTarget, st);  // a new name is not looked up twice
    if (exists && S_ISDIR(st.st_mode)) RaiseInOutError(EACCES, FName);
    // A file this process may not write stays refused, although its folder would take a new one.
    if (exists && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) RaiseInOutError(errno, FName);

    const std::string folder = ExtractFilePath(FTarget);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        FTemp = folder + NewTempName();
        fd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int error = errno;
        FTemp.clear();
        if (inPlaceWhenFolderRefuses && exists && (error == EACCES || error == EPERM)) {
            Open(FTarget, "wb");
            return;
        }
        RaiseInOutError(error, FName);
    }
    // The new file takes the place of the old one with its permission bits (and owner, where allowed).
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) [[maybe_unused]]
        int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    if ((exists && ::fchmod(fd, st.st_mode & 07777) != 0) || !(FFile = ::fdopen(fd, "wb"))) {
        int error = errno;
        ::close(fd);
        Discard();
        RaiseInOutError(error, FName);
    }
}

void TTextFile::Reset(std::string_view fileName) { Open(fileName, "rb"); }
void TTextFile::Rewrite(std::string_view fileName) { Open(fileName, "wb"); }

void TTextFile::Append(std::string_view fileName) {
    if (!FileExists(fileName)) RaiseInOutError(ENOENT);
    Open(fileName, "ab");
}

void TTextFile::Close() {
    if (!FFile) return;
    int r = std::fclose(FFile);
    int error = FError ? FError : errno;
    FFile = nullptr;
    if (FTemp.empty()) {
        if (r != 0) RaiseInOutError(error, FName);
        return;
    }
    if (r == 0 && !FError) {
        if (::rename(FTemp.c_str(), FTarget.c_str()) == 0) {
            FTemp.clear();
            return;
        }
        error = errno;
    }
    Discard();
    RaiseInOutError(error, FName);
}

void TTextFile::Check(bool ok) {
    if (!FFile) throw EInOutError("File not open");
    if (ok) return;
    int error = errno ? errno : EIO;
    if (!FError) FError = error;
    RaiseInOutError(error, FName);
}

void TTextFile::Write(std::string_view text) { WriteChecked(FFile, FError, FName, text); }

void TTextFile::WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void TTextFile::Flush() {
    Check(true);
    Check(std::fflush(FFile) == 0);
}

bool TTextFile::ReadLn(std::string& line) {
    Check(true);
    line.clear();
    int c = std::fgetc(FFile);
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && c != '\r') {
        line += static_cast<char>(c);
        c = std::fgetc(FFile);
    }
    if (c == '\r') {
        int next = std::fgetc(FFile);
        if (next != '\n' && next != EOF) std::ungetc(next, FFile);
    }
    return true;
}

bool TTextFile::Eof() {
    Check(true);
    int c = std::fgetc(FFile);
    if (c == EOF) return true;
    std::ungetc(c, FFile);
    return false;
}

}  // namespace rtl
