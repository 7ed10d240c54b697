#pragma once
// The logging facade. A caller names itself and hands over a text; whether it is written, where to
// and in which line format is looked up in the section "Log4Zerin" of "VT5.ini" at every call
// (caller + ".level", program + ".level", "root.level"; likewise ".appender" and ".format").
// With nothing configured nothing is written.
#include "foundation/StaticMemory.h"

#include <string>

class TLog4Zerin {
public:
    static void Debug(const std::string& caller, const std::string& logString);
    static void Info(const std::string& caller, const std::string& logString);
    static void Warning(const std::string& caller, const std::string& logString);
    static void Error(const std::string& caller, const std::string& logString);

    // Where the "eventViewer" output goes: source name, event type (1 error, 2 warning,
    // 4 information) and line. The system log by default; tests may catch the entries.
    using TEventLogWriter = void (*)(const std::string& source, int eventType, const std::string& line);
    static void SetEventLogWriter(TEventLogWriter writer);  // nullptr: the system log again

private:
    static void Log(const std::string& caller, const std::string& level, const std::string& lineType,
                    const std::string& message);
    static std::string FormatLogLine(const std::string& caller, const std::string& level, const std::string& lineType,
                                     const std::string& message, const std::string& format);
    static int LevelRank(const std::string& level);
    static int LevelToEventType(const std::string& level);
    static void AppendToEventViewer(const std::string& caller, const std::string& level, const std::string& lineType,
                                    const std::string& message, const std::string& format);
    static void AppendToConsole(const std::string& caller, const std::string& level, const std::string& lineType,
                                const std::string& message, const std::string& format);
    static void AppendToCodeSite(const std::string& caller, const std::string& level, const std::string& lineType,
                                 const std::string& message, const std::string& format);
    static void AppendToFile(const std::string& path, const std::string& caller, const std::string& level,
                             const std::string& lineType, const std::string& message, const std::string& format);
};

// The unit's settings store on "VT5.ini" (in the Windows directory); null before start-up and after
// shut-down, when every message is dropped.
TQmStaticMemory* LogSettings();

// Start-up: creates the store, swallowing any failure. Shut-down: frees it, swallowing any failure.
void InitializeLog4Zerin();
void FinalizeLog4Zerin();
