#pragma once
// Files and folders. Names are matched without regard to case, as on the system the data comes from: every
// component of a path is resolved to the entry that exists on disk under any spelling of its case
// ("Settings.Ini" finds "settings.ini"); components that do not exist in any spelling stay as given,
// so new files and folders are created under the name the caller wrote.
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// The path with each existing component replaced by its spelling on disk.
std::string ResolvePath(std::string_view path);

bool FileExists(std::string_view fileName);  // a file, not a folder
bool DirectoryExists(std::string_view dir);
// Creates the folder and every missing folder above it; True when it exists afterwards.
bool ForceDirectories(std::string_view dir);
bool CreateDir(std::string_view dir);
bool RemoveDir(std::string_view dir);  // an empty folder only
bool DeleteFile(std::string_view fileName);
bool RenameFile(std::string_view oldName, std::string_view newName);

// The folder where bare INI file names live: the environment variable WINDIR when set and not
// empty, else DefaultWindowsDirectory.
constexpr const char* DefaultWindowsDirectory = "/etc/vantrell";
std::string WindowsDirectory();

// ---------------------------------------------------------------------------------------------
// File search

enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

struct TSearchRec {
    std::string Name;  // the name on disk, without folder
    int Attr = 0;
    int64_t Size = 0;
    TDateTime Time = 0;  // last change, local time
};

// Wildcards "*" and "?", without regard to case; "*.*" and "*" match every name, and a mask that
// ends in "." ("*.") matches names without an extension.
bool MatchesMask(std::string_view name, std::string_view mask);

// The entries of the folder of pathMask ("/data/*.") whose names match its last component, ordered
// by name without case. Files always qualify; folders only when attr holds faDirectory. "." and
// ".." are never listed. A missing folder gives an empty list.
std::vector<TSearchRec> FindFiles(std::string_view pathMask, int attr);

// ---------------------------------------------------------------------------------------------
// Whole files and text files. Text is written as given (UTF-8); line breaks are CR LF.

std::string ReadFileBytes(std::string_view fileName);                    // EInOutError when it cannot be read
void WriteFileBytes(std::string_view fileName, std::string_view bytes);  // creates or replaces
// Opens or creates the file, appends text and CR LF, closes it. When that fails, the file is cut back to
// its old length (a file it created is removed), so it never holds part of the text.
void AppendTextLine(std::string_view fileName, std::string_view text);

// A text file opened for reading, writing from scratch or appending. Failures raise EInOutError
// with the operating system's reason ("File not found", "File access denied", ...).
class TTextFile {
public:
    TTextFile() = default;
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void Reset(std::string_view fileName);    // read
    void Rewrite(std::string_view fileName);  // create or empty
    void Append(std::string_view fileName);   // an existing file, at its end
    // Writes a new file beside fileName that Close puts in its place in one step, so the file is either
    // whole or as it was: a failed write or Close, or a file never closed, leaves no trace. An existing
    // file keeps its permission bits; a symbolic link keeps pointing at its target, which is replaced.
    // With inPlaceWhenFolderRefuses, a folder that refuses a new file while the file itself is writable
    // gets the file rewritten in place instead.
    void Replace(std::string_view fileName, bool inPlaceWhenFolderRefuses = false);
    void Close();
    bool IsOpen() const { return FFile != nullptr; }

    void Write(std::string_view text);
    void WriteLn(std::string_view text = {});
    void Flush();
    // The next line without its line break (CR LF, LF or CR); False at the end of the file.
    bool ReadLn(std::string& line);
    bool Eof();

private:
    void Open(std::string_view fileName, const char* mode);
    void Check(bool ok);

    void Discard() noexcept;

    std::FILE* FFile = nullptr;
    std::string FName;    // the file as resolved, for messages
    std::string FTemp;    // Replace: the new file, empty once it took the place of FTarget
    std::string FTarget;  // Replace: the file to put in place
    int FError = 0;       // the first failed write, which Close reports again
};

// EInOutError with the run-time library's text for errno; "File access denied", "Disk full" and
// "Invalid filename" name the file when one is given ("Disk full: /data/x.xml").
[[noreturn]] void RaiseInOutError(int errorCode, std::string_view fileName = {});

}  // namespace rtl
