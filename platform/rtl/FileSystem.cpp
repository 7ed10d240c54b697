#include "platform/rtl/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TDateTime UnixToLocalDateTime(time_t t) {
    tm local{};
    localtime_r(&t, &local);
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
    std::string cur = absolute ? "/" : "";
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part(parts[i]);
        if (!missing && part != "." && part != ".." && !Exists(cur + part)) {
            // Sorted, so the same spelling wins every time when several differ only by case.
            std::string found;
            for (const auto& name : ListNames(cur))
                if (AnsiSameText(name, part)) {
                    found = name;
                    break;
                }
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

bool CreateDir(std::string_view dir) {
    return !dir.empty() && ::mkdir(ResolvePath(dir).c_str(), 0777) == 0;
}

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
        if (c != '?' && std::toupper(static_cast<unsigned char>(c)) != std::toupper(static_cast<unsigned char>(name[n])))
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

void RaiseInOutError(int errorCode) {
    switch (errorCode) {
    case ENOENT:
    case ENOTDIR: throw EInOutError("File not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: throw EInOutError("File access denied");
    case ENOSPC: throw EInOutError("Disk full");
    case ENAMETOOLONG:
    case EINVAL: throw EInOutError("Invalid filename");
    case EMFILE:
    case ENFILE: throw EInOutError("Too many open files");
    default: throw EInOutError("I/O error " + std::to_string(errorCode) + ": " + SysErrorMessage(errorCode));
    }
}

std::string ReadFileBytes(std::string_view fileName) {
    std::string bytes;
    if (!FileExists(fileName)) RaiseInOutError(DirectoryExists(fileName) ? EACCES : ENOENT);
    std::FILE* file = std::fopen(ResolvePath(fileName).c_str(), "rb");
    if (!file) RaiseInOutError(errno);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) RaiseInOutError(EIO);
    return bytes;
}

void WriteFileBytes(std::string_view fileName, std::string_view bytes) {
    TTextFile f;
    f.Rewrite(fileName);
    f.Write(bytes);
    f.Close();
}

void AppendTextLine(std::string_view fileName, std::string_view text) {
    TTextFile f;
    if (FileExists(fileName))
        f.Append(fileName);
    else
        f.Rewrite(fileName);
    f.WriteLn(text);
    f.Close();
}

TTextFile::~TTextFile() {
    if (FFile) std::fclose(FFile);
}

void TTextFile::Open(std::string_view fileName, const char* mode) {
    if (FFile) Close();
    if (fileName.empty()) RaiseInOutError(ENOENT);
    FName = ResolvePath(fileName);
    struct stat st;
    if (Stat(FName, st) && S_ISDIR(st.st_mode)) RaiseInOutError(EACCES);
    FFile = std::fopen(FName.c_str(), mode);
    if (!FFile) RaiseInOutError(errno);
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
    FFile = nullptr;
    if (r != 0) RaiseInOutError(errno);
}

void TTextFile::Check(bool ok) {
    if (!FFile) throw EInOutError("File not open");
    if (!ok) RaiseInOutError(errno ? errno : EIO);
}

void TTextFile::Write(std::string_view text) {
    Check(true);
    errno = 0;
    Check(std::fwrite(text.data(), 1, text.size(), FFile) == text.size());
}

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
