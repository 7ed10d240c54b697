// Text files read, written, appended to or replaced whole, and whole files read and written at once.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace rtl {

namespace detail {

// Writes text to a buffered file; the first failure is kept in firstError, for the close to report again.
void WriteChecked(std::FILE* file, int& firstError, const std::string& name, std::string_view text) {
    if (!file) throw EInOutError("File not open");
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size()) return;
    const int error = errno ? errno : EIO;
    if (!firstError) firstError = error;
    RaiseInOutError(error, name);
}

}  // namespace detail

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
    if ((::stat(FName.c_str(), &st) == 0) && S_ISDIR(st.st_mode)) RaiseInOutError(EACCES, FName);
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
    const bool exists = named && (::stat(FTarget.c_str(), &st) == 0);  // a new name is not looked up twice
    if (exists && S_ISDIR(st.st_mode)) RaiseInOutError(EACCES, FName);
    // A file this process may not write stays refused, although its folder would take a new one.
    if (exists && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) RaiseInOutError(errno, FName);

    const std::string folder = ExtractFilePath(FTarget);
    const int fd = detail::CreateTempFile(folder, FTemp);
    if (fd < 0) {
        int error = errno;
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

void TTextFile::Write(std::string_view text) { detail::WriteChecked(FFile, FError, FName, text); }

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
