#include "foundation/Log4Zerin.h"

#include "foundation/DirectoryList.h"
#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <syslog.h>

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
std::string ProgramName() { return ExtractFileNameNoExt(ExtractFileName(ExecutablePath())); }

// The first non-empty of caller + suffix, program + suffix, "root" + suffix.
std::string Lookup(const std::string& caller, const std::string& program, const std::string& suffix,
                   const std::string& rootDefault) {
    TQmStaticMemory& settings = *Settings();
    std::string value = settings.Get(Section, caller + suffix, std::string());
    if (value.empty()) value = settings.Get(Section, program + suffix, std::string());
    if (value.empty()) value = settings.Get(Section, "root" + suffix, rootDefault);
    return value;
}

void WriteLine(std::FILE* stream, const std::string& line) {
    std::string text = line + "\n";
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
        RaiseInOutError(errno ? errno : EIO);
}

}  // namespace

TQmStaticMemory* LogSettings() { return Settings().get(); }

void InitializeLog4Zerin() {
    try {
        Settings() = std::make_unique<TQmIniStaticMemory>("VT5.ini");
    } catch (...) {
    }
}

void FinalizeLog4Zerin() {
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
    std::string program = ProgramName();
    if (LevelRank(Lookup(caller, program, ".level", "")) < LevelRank(level)) return;
    std::string appender = Lookup(caller, program, ".appender", "");
    std::string format = Lookup(caller, program, ".format", DefaultFormat);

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

void TLog4Zerin::AppendToEventViewer(const std::string& caller, const std::string& level,
                                     const std::string& lineType, const std::string& message,
                                     const std::string& format) {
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
