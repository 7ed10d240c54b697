// Paths and entries: names resolved without regard to case, entries tested, removed and renamed, and the errors
// of the file functions.
#include "platform/rtl/FileSystem.h"

#include "platform/rtl/FolderListings.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace rtl {

namespace {

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

using detail::FindSpelling;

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

// Network file systems change on the server, FUSE in its daemon, and others may not report renames as two
// halves: only these are trusted.
bool ReportsEveryChange(long fileSystemType) {
    switch (static_cast<unsigned long>(fileSystemType)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
        return true;
    default: return false;
    }
}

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

}  // namespace rtl
