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
// Creates the folder and every missing folder above it; True when it exists afterwards, in any spelling.
bool ForceDirectories(std::string_view dir);
// Creates the folder; False when an entry holds its name in any letter case or it cannot be made. The look and
// the making hold an advisory lock on the folder above, waited for as the locks of saves are (EInOutError past
// the bound), so two processes never make one folder twice in two spellings.
bool CreateDir(std::string_view dir);
bool RemoveDir(std::string_view dir);  // an empty folder only
bool DeleteFile(std::string_view fileName);
bool RenameFile(std::string_view oldName, std::string_view newName);

// The folder where bare INI file names live: the environment variable WINDIR when set and not
// empty, else DefaultWindowsDirectory.
constexpr const char* DefaultWindowsDirectory = "/etc/vantrell";
std::string WindowsDirectory();

// Whether the kernel reports every change made on a file system of this type (statfs's f_type) to those who
// watch it: the local disk file systems, where a change cannot happen without passing through this kernel.
bool ReportsEveryChange(long fileSystemType);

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
// Opens or creates the file, appends text and CR LF, closes it. Appends of several processes to one file
// take turns under an advisory lock on the open file (where the file system refuses locks they go on
// without; a lock that another process holds for 10 seconds ends the append with EInOutError "<file> is locked
// by another process; the run gave up waiting for it after 10 seconds", before it wrote); a file renamed or removed
// while waiting for the lock is opened again under its name. When the append fails, the file is cut back to where this
// append began (a file it created, and that still holds nothing else, is removed), so it never holds part of the text.
// A symbolic link at the name is never followed: EInOutError "<file> is a symbolic link; the run does not write through
// it".
void AppendTextLine(std::string_view fileName, std::string_view text);

// A new file for a folder that several runs save into at once (the e-log files). It is written under a
// temporary name ("~qd" + six characters + ".tmp") in that folder, then given a name that no entry of the
// folder holds in any letter case (a file, folder or link, a dangling one too): an entry is never replaced
// and a link at the name is never followed. The name is taken without replacing: renameat2 with
// RENAME_NOREPLACE, else a hard link and the temporary name removed; where the file system refuses both
// (FAT, some network shares), the check and a plain rename hold an advisory lock on the lock file
// "~qdsave.lck" of the folder. Otherwise the check and the install hold an advisory lock on the folder, so
// our own savers never give one folder two names that differ only by case. Each lock is waited for 10 seconds at
// most; past that Install raises EInOutError naming the folder or the lock file, as AppendTextLine does. The first new
// file of a process in a folder removes the temporary files that saves killed more than a day ago left there.
class TNewFile {
public:
    // fileName: the first name meant for the file; its folder gets the file, and failures name it.
    explicit TNewFile(std::string_view fileName);
    ~TNewFile();  // a file that got no name leaves no trace
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    void Write(std::string_view text);
    void WriteLn(std::string_view text = {});
    // Ends the writing at the first call (a failed write or close raises EInOutError, and nothing stays),
    // then gives the file `name`, a bare name in the folder. False when an entry holds the name in any
    // letter case: the file waits for another name.
    bool Install(std::string_view name);
    // The file's path once it has a name.
    const std::string& FileName() const { return FInstalled; }

private:
    std::FILE* FFile = nullptr;
    std::string FName;       // the first name meant, as resolved, for messages
    std::string FFolder;     // resolved, with a trailing delimiter
    std::string FTemp;       // empty once the file has a name
    std::string FInstalled;  // the file's path once it has a name
    int FError = 0;          // the first failed write, which the close reports again
};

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
