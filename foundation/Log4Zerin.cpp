#include "foundation/Log4Zerin.h"

#include "foundation/DirectoryList.h"
#include "platform/rtl/ChangeNotices.h"
#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Forks.h"
#include "platform/rtl/IniFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace rtl;

namespace {

const std::string Section = "Log4Zerin";
const std::string DefaultFormat = "[%P] %L [%T] %N: %M";

std::unique_ptr<TQmStaticMemory>& Settings() {
    static std::unique_ptr<TQmStaticMemory> settings;
    return settings;
}

void SystemLogWriter(const std::string& source, int eventType, const std::string& line) {
    int priority = eventType == 1 ? LOG_ERR : eventType == 2 ? LOG_WARNING : LOG_INFO;
    // Registered anew for every line: each line may come from another source.
    openlog(source.c_str(), LOG_PID, LOG_USER);
    syslog(priority, "%s", line.c_str());
    closelog();
}

TLog4Zerin::TEventLogWriter& EventLogWriter() {
    static TLog4Zerin::TEventLogWriter writer = SystemLogWriter;
    return writer;
}

// The executable's file name without folder and extension: QuarrowDownloader.
std::string ProgramName() {
    thread_local std::string path, name;
    std::string now = ExecutablePath();
    if (now != path) {
        name = ExtractFileNameNoExt(ExtractFileName(now));
        path = std::move(now);
    }
    return name;
}

// The coarsest tick of the file times of a supported file system (vfat's two seconds). A change within the tick of
// the one seen may leave every time as it was.
constexpr std::chrono::seconds CoarsestTick(2);

// What a file or folder is, in the detail that tells any change of it: another file under the same name, another
// size, another modification or status change time.
struct TStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};

    static TStamp Of(const std::string& path) {
        TStamp s;
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
        s.Exists = true;
        s.Device = st.st_dev;
        s.Inode = st.st_ino;
        s.Size = st.st_size;
        s.Modified = st.st_mtim;
        s.Changed = st.st_ctim;
        return s;
    }
    bool operator==(const TStamp& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
    // Whether both times lie a whole coarsest tick before `before`: any later change then moves one of them. A
    // younger stamp is not trusted yet, nor one from the future (another machine's clock).
    bool Settled(std::chrono::system_clock::time_point before) const {
        using namespace std::chrono;
        auto at = [](const timespec& t) {
            auto since = duration_cast<system_clock::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec));
            return system_clock::time_point(since);
        };
        return at(Modified) + CoarsestTick < before && at(Changed) + CoarsestTick < before;
    }
};

// Changes to a file, to the folders on its path and to the mount table as the kernel reports them: a look costs
// one poll that finds nothing, where a stat walks the whole path. The file itself is watched too, so a change
// through another name (a hard link, the source of a bind mount) shows as well. Only for a plain path (no links,
// no "." or "..") on a local file system, where every change made on this machine is reported before the call
// that made it returns; anything unclear counts as a change.
class TPathWatch {
public:
    ~TPathWatch() { Stop(); }

    bool Active() const { return FNotices.IsOpen(); }

    void Stop() {
        FNotices.Close();
        if (FMounts >= 0) ::close(FMounts);
        FMounts = -1;
        FBelow.clear();
    }

    // Starts watching `file`; false (and not watching) when it cannot.
    bool Start(const std::string& file) {
        Stop();
        // Nothing is made for a path that cannot be watched: closing a notice descriptor costs a wait in the kernel.
        if (!Plain(file)) return false;
        // The mount table first: a mount from here on shows, also one that puts the path on another file system.
        FMounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        const std::string folder = file.substr(0, file.rfind('/'));
        struct statfs fs;
        if (FMounts < 0 || ::statfs(folder.empty() ? "/" : folder.c_str(), &fs) != 0 ||
            !ReportsEveryChange(fs.f_type) || ::statfs(file.c_str(), &fs) != 0 || !ReportsEveryChange(fs.f_type)) {
            Stop();
            return false;
        }
        if (!FNotices.Open()) {
            Stop();
            return false;
        }
        const uint32_t entries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
        // Each folder from the root down, watched before the name below it is looked at again: a link or another
        // folder put there from then on shows.
        bool plain = ForEachStep(file, [&](const std::string& dir, const std::string& below, const std::string& path,
                                           bool last) { return Add(dir, entries, below) && Step(path, last); });
        // The file itself, whatever name a change comes through.
        if (!plain ||
            !Add(file, IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW, "")) {
            Stop();
            return false;
        }
        return true;
    }

    // Whether the file or its path may have changed since the watch started.
    bool Changed() {
        if (FNotices.Inherited()) return true;  // the parent's notices
        pollfd fds[2] = {{FNotices.Descriptor(), POLLIN, 0}, {FMounts, POLLPRI, 0}};
        const int ready = ::poll(fds, 2, 0);
        if (ready == 0) return false;
        if (ready < 0 || fds[1].revents != 0 || fds[0].revents != POLLIN) return true;
        // Notices of other names in the folders on the path do not count.
        bool changed = false;
        const bool whole = FNotices.ReadWaiting([&](const inotify_event& e) {
            auto it = FBelow.find(e.wd);
            changed = it == FBelow.end() || e.len == 0 || (e.mask & (IN_IGNORED | IN_UNMOUNT)) || it->second == e.name;
            return !changed;
        });
        return changed || !whole;
    }

private:
    // Calls `step` for each folder on the path from the root down with the name below it, the path to that name
    // and whether it is the last; false as soon as a step is.
    template <typename F>
    static bool ForEachStep(const std::string& file, F step) {
        for (size_t at = 0; at != std::string::npos;) {
            const size_t next = file.find('/', at + 1);
            const std::string dir = at == 0 ? "/" : file.substr(0, at);
            const std::string below =
                file.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (!step(dir, below, next == std::string::npos ? file : file.substr(0, next), next == std::string::npos))
                return false;
            at = next;
        }
        return true;
    }

    // A name on the path that is there, no link, and a folder unless it is the last.
    static bool Step(const std::string& path, bool last) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (last || S_ISDIR(st.st_mode));
    }

    // An absolute path without "." or ".." or links, to a file that is there.
    static bool Plain(const std::string& file) {
        if (file.size() < 2 || file[0] != '/' || file.back() == '/' || file.find("//") != std::string::npos ||
            file.find("/./") != std::string::npos || file.find("/../") != std::string::npos)
            return false;
        return ForEachStep(file, [](const std::string&, const std::string&, const std::string& path, bool last) {
            return Step(path, last);
        });
    }

    bool Add(const std::string& path, uint32_t mask, const std::string& below) {
        const int wd = FNotices.Watch(path, mask);
        return wd >= 0 && FBelow.emplace(wd, below).second;
    }

    TChangeNotices FNotices;
    int FMounts = -1;
    std::unordered_map<int, std::string> FBelow;  // watch -> the name below its folder on the path; "" for the file
};

// The section "Log4Zerin" as last read, kept while the file, the folder it was found in and the Windows
// directory stay as they were: a call costs one poll where the file is watched, a stat or two where it is not, and
// no path resolution. Unwatched, a stamp younger than the coarsest tick is read again at every call. Keys without
// case.
struct TSectionCache {
    // The outermost of the fork-safe locks: the file's path is resolved under it.
    std::mutex& Mutex = ForkSafeLock(TLockRank::LogSettings);
    bool Valid = false;
    bool Exact = false;
    std::string WindowsDir;
    std::string Folder, File;
    TStamp FolderStamp, FileStamp;
    std::unordered_map<std::string, std::string> Values;
    TPathWatch Watch;

    void Refresh(TQmStaticMemory& settings) {
        std::string windowsDir = WindowsDirectory();
        if (Valid && windowsDir == WindowsDir &&
            (Watch.Active() ? !Watch.Changed()
                            : TStamp::Of(File) == FileStamp && (Exact || TStamp::Of(Folder) == FolderStamp)))
            return;
        auto before = std::chrono::system_clock::now();
        // Watch and stamps first, then the read: a change in between shows at the next call.
        File = TIniFile("VT5.ini").FullFileName();
        const std::string exactName = IncludeTrailingPathDelimiter(windowsDir) + "VT5.ini";
        if (File != exactName || !Watch.Start(File)) Watch.Stop();
        Folder = ExtractFileDir(File);
        FolderStamp = TStamp::Of(Folder);
        FileStamp = TStamp::Of(File);
        // A file found under the very name asked for wins over any other spelling, so its folder cannot change it.
        Exact = FileStamp.Exists && File == exactName;
        WindowsDir = std::move(windowsDir);
        Values.clear();
        const auto failedBefore = TIniFile::ReadsFailed();
        auto lines = settings.GetAreaValues(Section);
        // A file that was there and could not be read (no descriptor left, an I/O error) reads as empty: that is
        // kept for this call only, and the next reads again.
        const bool unread = FileStamp.Exists && TIniFile::ReadsFailed() != failedBefore;
        for (int i = 0; i < lines->Count(); ++i) {
            const std::string& line = (*lines)[i];
            auto eq = line.find('=');
            Values.try_emplace(AnsiLowerCase(line.substr(0, eq)), line.substr(eq + 1));
        }
        // A missing folder may come back under another spelling; a missing file shows in its folder's stamp.
        Valid = FolderStamp.Exists && (Exact || FolderStamp.Settled(before)) &&
                (!FileStamp.Exists || FileStamp.Settled(before));
        // The watch sees a change within the clock's tick as well.
        if (Exact && Watch.Active()) Valid = FolderStamp.Exists;
        if (!Exact) Watch.Stop();
        if (unread) Valid = false;
    }

    // The value of a key; the default when it is missing.
    const std::string& Get(const std::string& key, const std::string& def) const {
        auto it = Values.find(AnsiLowerCase(key));
        return it == Values.end() ? def : it->second;
    }
};

TSectionCache& SectionCache() {
    static TSectionCache cache;
    return cache;
}

// The first non-empty of caller + suffix, program + suffix, "root" + suffix.
std::string Lookup(const TSectionCache& settings, const std::string& caller, const std::string& program,
                   const std::string& suffix, const std::string& rootDefault) {
    static const std::string none;
    std::string value = settings.Get(caller + suffix, none);
    if (value.empty()) value = settings.Get(program + suffix, none);
    if (value.empty()) value = settings.Get("root" + suffix, rootDefault);
    return value;
}

void WriteLine(std::FILE* stream, const std::string& line) {
    std::string text = line + "\n";
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
        RaiseInOutError(errno ? errno : EIO);
}

void ForgetSection() {
    std::lock_guard lock(SectionCache().Mutex);
    SectionCache().Valid = false;
}

}  // namespace

TQmStaticMemory* LogSettings() { return Settings().get(); }

void InitializeLog4Zerin() {
    ForgetSection();
    try {
        Settings() = std::make_unique<TQmIniStaticMemory>("VT5.ini");
    } catch (...) {
    }
}

void FinalizeLog4Zerin() {
    ForgetSection();
    try {
        Settings().reset();
    } catch (...) {
    }
}

void TLog4Zerin::SetEventLogWriter(TEventLogWriter writer) { EventLogWriter() = writer ? writer : SystemLogWriter; }

void TLog4Zerin::Debug(const std::string& caller, const std::string& logString) {
    Log(caller, "debug", "end", logString);
}

void TLog4Zerin::Info(const std::string& caller, const std::string& logString) {
    Log(caller, "info", "end", logString);
}

void TLog4Zerin::Warning(const std::string& caller, const std::string& logString) {
    Log(caller, "warning", "end", logString);
}

void TLog4Zerin::Error(const std::string& caller, const std::string& logString) {
    Log(caller, "error", "end", logString);
}

void TLog4Zerin::Log(const std::string& caller, const std::string& level, const std::string& lineType,
                     const std::string& message) {
    if (!Settings()) return;  // no store: nothing is configured, so nothing is written
    std::string appender, format;
    {
        TSectionCache& settings = SectionCache();
        std::lock_guard lock(settings.Mutex);
        settings.Refresh(*Settings());
        if (settings.Values.empty()) return;  // no appender: nothing is written
        std::string program = ProgramName();
        if (LevelRank(Lookup(settings, caller, program, ".level", "")) < LevelRank(level)) return;
        appender = Lookup(settings, caller, program, ".appender", "");
        format = Lookup(settings, caller, program, ".format", DefaultFormat);
    }

    if (appender == "eventViewer") {
        AppendToEventViewer(caller, level, lineType, message, format);
    } else if (appender == "console") {
        AppendToConsole(caller, level, lineType, message, format);
    } else if (appender == "codeSite") {
        AppendToCodeSite(caller, level, lineType, message, format);
    } else if (appender.find("file") != std::string::npos) {
        auto open = appender.find('[');
        auto close = appender.find(']');
        if (open == std::string::npos || close == std::string::npos) return;
        std::string path = close > open ? appender.substr(open + 1, close - open - 1) : std::string();
        AppendToFile(path, caller, level, lineType, message, format);
    }
}

std::string TLog4Zerin::FormatLogLine(const std::string& caller, const std::string& level, const std::string&,
                                      const std::string& message, const std::string& format) {
    const int flags = rfReplaceAll | rfIgnoreCase;
    // The message goes in third, so a "%L" or "%N" inside it is replaced in turn.
    std::string line = StringReplace(format, "%P", ExtractFileName(CutAtFirstDot(ExecutablePath())), flags);
    line = StringReplace(line, "%T", DateTimeToStr(Now()), flags);
    line = StringReplace(line, "%M", message, flags);
    line = StringReplace(line, "%L", level, flags);
    line = StringReplace(line, "%N", caller, flags);
    return line;
}

int TLog4Zerin::LevelRank(const std::string& level) {
    if (level == "debug") return 8;
    if (level == "info") return 4;
    if (level == "warning") return 2;
    return 1;
}

int TLog4Zerin::LevelToEventType(const std::string& level) {
    if (level == "error") return 1;
    if (level == "warning") return 2;
    return 4;
}

void TLog4Zerin::AppendToEventViewer(const std::string& caller, const std::string& level, const std::string& lineType,
                                     const std::string& message, const std::string& format) {
    EventLogWriter()(ProgramName(), LevelToEventType(level), FormatLogLine(caller, level, lineType, message, format));
}

void TLog4Zerin::AppendToConsole(const std::string& caller, const std::string& level, const std::string& lineType,
                                 const std::string& message, const std::string& format) {
    WriteLine(stdout, FormatLogLine(caller, level, lineType, message, format));
}

void TLog4Zerin::AppendToCodeSite(const std::string& caller, const std::string& level, const std::string& lineType,
                                  const std::string& message, const std::string& format) {
    WriteLine(stderr, FormatLogLine(caller, level, lineType, message, format));
}

void TLog4Zerin::AppendToFile(const std::string& path, const std::string& caller, const std::string& level,
                              const std::string& lineType, const std::string& message, const std::string& format) {
    // An empty path stands for the standard output: a file output configured without a name still
    // shows its lines.
    if (path.empty()) {
        AppendToConsole(caller, level, lineType, message, format);
        return;
    }
    // Opened and closed for every line, so other programs may read or move the file meanwhile.
    TTextFile file;
    if (FileExists(path))
        file.Append(path);
    else
        file.Rewrite(path);
    file.WriteLn(FormatLogLine(caller, level, lineType, message, format));
    file.Close();
}
