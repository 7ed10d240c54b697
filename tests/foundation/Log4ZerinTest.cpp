/*
 * Tests the logging facade, which reads the section "Log4Zerin" of VT5.ini in WINDIR on each call.
 * The level key picks which calls are written, the format key shapes each line, and the appender
 * key picks where the line goes. The program name comes from the executable path. SetUp installs
 * CatchEvent as the event log writer, so event-log output lands in Events for the checks; TearDown
 * removes it and finalizes the store. Later tests cover rereading a changed or moved file and
 * retrying a read that failed for want of descriptors.
 */
#include "foundation/Log4Zerin.h"

#include "platform/rtl/CommandLine.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

using namespace rtl;

namespace {

// One entry handed to the event log writer: the source, the numeric event type and the formatted
// line.
struct TEvent {
    std::string Source;
    int Type;
    std::string Line;
};
// Filled only by CatchEvent and cleared in SetUp, so each test sees only its own entries.
std::vector<TEvent> Events;

void CatchEvent(const std::string& source, int eventType, const std::string& line) {
    Events.push_back({source, eventType, line});
}

}  // namespace

class Log4ZerinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir.Path() / "windows");
        // The program name used in keys and lines, "QuarrowDownloader", is derived from this path.
        SetExecutablePath("/opt/quarrow/QuarrowDownloader.exe");
        InitializeLog4Zerin();
        Events.clear();
        TLog4Zerin::SetEventLogWriter(CatchEvent);
    }
    void TearDown() override {
        TLog4Zerin::SetEventLogWriter(nullptr);
        FinalizeLog4Zerin();
        SetExecutablePath("");
    }

    // The section "Log4Zerin" of VT5.ini, one key=value per entry.
    void Configure(const std::string& lines) { Dir.Write("windows/VT5.ini", "[Log4Zerin]\n" + lines); }

    // What the call wrote to the standard output and the standard error.
    template <typename F>
    std::pair<std::string, std::string> Capture(F call) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        call();
        std::string out = ::testing::internal::GetCapturedStdout();
        return {out, ::testing::internal::GetCapturedStderr()};
    }

    TempDir Dir;
    // Declared after Dir, so it is built once Dir exists and WINDIR is put back before the folder
    // goes.
    ScopedWindir Windir{Dir / "windows"};
};

TEST_F(Log4ZerinTest, NothingIsWrittenWithoutConfiguration) {
    auto [out, err] = Capture([] {
        TLog4Zerin::Debug("X", "a");
        TLog4Zerin::Info("X", "b");
        TLog4Zerin::Warning("X", "c");
        TLog4Zerin::Error("X", "d");
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(Events.empty());
    // Logging without configuration doesn't create VT5.ini.
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "windows/VT5.ini"));
}

TEST_F(Log4ZerinTest, TheDefaultLineNamesProgramLevelTimeCallerAndMessage) {
    Configure("root.level=info\nroot.appender=console\n");
    auto [out, err] = Capture([] {
        TLog4Zerin::Info("X", "hello");
        TLog4Zerin::Debug("X", "dropped");
    });
    // The default line reads: [program] level [M/D/YYYY h:mm:ss AM/PM] caller: message. The debug
    // call is below the info threshold and leaves no line.
    EXPECT_TRUE(std::regex_match(
        out, std::regex(R"(\[QuarrowDownloader\] info \[\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d [AP]M\] X: hello\n)")))
        << out;
    EXPECT_EQ(err, "");
}

// Level values match only in lower case, and an unknown or missing level lets errors only through.
// The keys are tried in order: caller, then program name, then root, and the first set key
// decides. For example, with "X.level=error" ahead of the program's "debug", a debug call from X
// is dropped.
TEST_F(Log4ZerinTest, LevelsAndFirstMatchingKey) {
    struct {
        const char* config;
        const char* caller;
        const char* level;  // the operation called
        bool written;
    } cases[] = {
        {"root.level=debug\n", "A", "debug", true},
        {"root.level=info\n", "A", "debug", false},
        {"root.level=info\n", "A", "info", true},
        {"root.level=warning\n", "A", "info", false},
        {"root.level=warning\n", "A", "warning", true},
        {"root.level=warning\n", "A", "error", true},
        {"root.level=error\n", "A", "warning", false},
        {"root.level=error\n", "A", "error", true},
        {"root.level=Debug\n", "A", "warning", false},  // spelled with a capital: errors only
        {"root.level=bogus\n", "A", "error", true},
        {"", "A", "error", true},
        {"X.level=debug\nroot.level=error\n", "X", "debug", true},
        {"X.level=debug\nroot.level=error\n", "Y", "debug", false},
        {"x.level=debug\n", "X", "debug", true},  // key names compare without case
        {"QuarrowDownloader.level=debug\nroot.level=error\n", "Y", "debug", true},
        {"X.level=error\nQuarrowDownloader.level=debug\n", "X", "debug", false},
        {"X.level=\nQuarrowDownloader.level=info\n", "X", "info", true},  // empty counts as not set
        {".level=debug\n", "", "debug", true},
    };
    for (const auto& c : cases) {
        // With the format "%L %N", a written line is the level and the caller, such as "debug A".
        Configure(std::string(c.config) + "root.appender=console\nroot.format=%L %N\n");
        std::string level = c.level;
        std::string caller = c.caller;
        auto [out, err] = Capture([&] {
            if (level == "debug") TLog4Zerin::Debug(caller, "m");
            if (level == "info") TLog4Zerin::Info(caller, "m");
            if (level == "warning") TLog4Zerin::Warning(caller, "m");
            if (level == "error") TLog4Zerin::Error(caller, "m");
        });
        EXPECT_EQ(out, c.written ? level + " " + caller + "\n" : "") << c.config << " " << level << " from " << caller;
    }
}

// %P goes in before %M, and %L and %N after it. So "%L and %l" inside a message is replaced, while
// "%P" inside a message stays as written. %T is not a placeholder.
TEST_F(Log4ZerinTest, PlaceholdersAreReplacedInOrderAndWithoutCase) {
    // With this path, %P yields "Release", the folder part before its dot, as the first case
    // shows.
    SetExecutablePath("/opt/Release.2016/QuarrowDownloader.exe");
    struct {
        const char* format;
        const char* caller;
        const char* message;
        const char* expected;
    } cases[] = {
        {"%p|%l|%n|%m", "Y", "hi", "Release|warning|Y|hi"},
        {"%M", "Y", "50%n done", "50Y done"},
        {"%M", "Y", "%L and %l", "warning and warning"},
        {"%M", "Y", "at %T from %P", "at %T from %P"},
        {"%N%N", "Z", "", "ZZ"},
        {"plain", "Y", "m", "plain"},
    };
    for (const auto& c : cases) {
        Configure("root.level=debug\nroot.appender=console\nroot.format=" + std::string(c.format) + "\n");
        auto [out, err] = Capture([&] { TLog4Zerin::Warning(c.caller, c.message); });
        EXPECT_EQ(out, std::string(c.expected) + "\n") << c.format;
    }
    // The program name of the keys has no folder and no extension, whatever dots the folder holds.
    Configure("QuarrowDownloader.level=debug\nQuarrowDownloader.appender=console\nQuarrowDownloader.format=%M\n");
    auto [out, err] = Capture([] { TLog4Zerin::Debug("A", "keyed by program"); });
    EXPECT_EQ(out, "keyed by program\n");
}

TEST_F(Log4ZerinTest, FormatFallsBackOnlyWhenTheRootKeyIsMissing) {
    Configure("root.level=debug\nroot.appender=console\nA.format=\nroot.format=\n");
    auto [out, err] = Capture([] { TLog4Zerin::Debug("A", "m"); });
    // The root format is present but empty, so each line is empty; the default format is not used.
    EXPECT_EQ(out, "\n");  // present but empty: an empty line
    Configure("root.level=debug\nroot.appender=console\nA.format=[%N]\nroot.format=%M\n");
    auto [out2, err2] = Capture([] {
        TLog4Zerin::Debug("A", "m");
        TLog4Zerin::Debug("B", "m");
    });
    // A's own format applies to A, and B falls back to the root format.
    EXPECT_EQ(out2, "[A]\nm\n");
}

// Appender names match with case, so "File[" and "Console" write nowhere. "file[" and "logfile["
// append to the named file with CRLF endings; "console" writes to stdout, "codeSite" to stderr,
// and "eventViewer" to the writer hook. An empty "file[]" writes to stdout.
TEST_F(Log4ZerinTest, OutputsByTheAppenderValue) {
    std::string log = Dir / "logs/q.log";
    std::filesystem::create_directories(Dir.Path() / "logs");
    struct {
        std::string appender;
        std::string out, err, file;
        size_t events;
    } cases[] = {
        {"console", "m\n", "", "", 0},
        {"codeSite", "", "m\n", "", 0},
        {"eventViewer", "", "", "", 1},
        {"file[" + log + "]", "", "", "m\r\n", 0},
        {"logfile[" + log + "]", "", "", "m\r\n", 0},
        {"File[" + log + "]", "", "", "", 0},
        {"file[" + log, "", "", "", 0},
        {"file[]", "m\n", "", "", 0},
        {"Console", "", "", "", 0},
        {"nowhere", "", "", "", 0},
    };
    for (const auto& c : cases) {
        // The log file is removed before each case, so every case reads only what it wrote itself.
        std::filesystem::remove(log);
        Events.clear();
        Configure("root.level=debug\nroot.format=%M\nroot.appender=" + c.appender + "\n");
        auto [out, err] = Capture([] { TLog4Zerin::Info("A", "m"); });
        EXPECT_EQ(out, c.out) << c.appender;
        EXPECT_EQ(err, c.err) << c.appender;
        EXPECT_EQ(Dir.Read("logs/q.log"), c.file) << c.appender;
        EXPECT_EQ(Events.size(), c.events) << c.appender;
    }
}

TEST_F(Log4ZerinTest, EventLogEntriesCarryTheProgramAndTheEventType) {
    Configure("root.level=debug\nroot.appender=eventViewer\nroot.format=%L: %M\n");
    TLog4Zerin::Error("A", "e");
    TLog4Zerin::Warning("A", "w");
    TLog4Zerin::Info("A", "i");
    TLog4Zerin::Debug("A", "d");
    ASSERT_EQ(Events.size(), 4u);
    // Errors use type 1, warnings 2, and info and debug share 4. The source of each entry is the
    // program name.
    int types[] = {1, 2, 4, 4};
    const char* lines[] = {"error: e", "warning: w", "info: i", "debug: d"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Events[i].Source, "QuarrowDownloader");
        EXPECT_EQ(Events[i].Type, types[i]);
        EXPECT_EQ(Events[i].Line, lines[i]);
    }
}

TEST_F(Log4ZerinTest, TheFileIsAppendedLineByLineAndAFailureReachesTheCaller) {
    std::string log = Dir / "q.log";
    Configure("root.level=debug\nroot.format=%N %M\nroot.appender=file[" + log + "]\n");
    TLog4Zerin::Debug("A", "one");
    // Read afresh at every call: a changed format applies at once.
    Configure("root.level=debug\nroot.format=%M!\nroot.appender=file[" + log + "]\n");
    TLog4Zerin::Debug("B", "two");
    // Each line is appended with CRLF, and the second line already uses the changed format.
    EXPECT_EQ(Dir.Read("q.log"), "A one\r\ntwo!\r\n");

    Configure("root.level=debug\nroot.appender=file[" + (Dir / "missing/q.log") + "]\n");
    // The file can't be opened in a missing folder; the EInOutError reaches the caller.
    EXPECT_THROW(TLog4Zerin::Error("A", "lost"), EInOutError);
}

TEST_F(Log4ZerinTest, WithoutItsStoreTheFacadeDropsEverything) {
    Configure("root.level=debug\nroot.appender=console\n");
    FinalizeLog4Zerin();
    // After finalizing, there is no store, and calls are dropped without output or error.
    EXPECT_EQ(LogSettings(), nullptr);
    auto [out, err] = Capture([] { TLog4Zerin::Error("A", "m"); });
    EXPECT_EQ(out, "");
    InitializeLog4Zerin();
    EXPECT_NE(LogSettings(), nullptr);
}

TEST_F(Log4ZerinTest, AChangedFileIsSeenAtTheNextCall) {
    using namespace std::chrono_literals;
    const std::string ini = Dir / "windows/VT5.ini";
    auto config = [](const char* tag) {
        return std::string("[Log4Zerin]\nroot.level=debug\nroot.appender=console\nroot.format=") + tag + " %M\n";
    };
    // Rewrites the file in place and puts its modification time back: only the status change time tells.
    auto inPlaceSameTime = [&] {
        struct stat st;
        stat(ini.c_str(), &st);
        std::ofstream(ini, std::ios::binary | std::ios::in) << config("B");
        // Put back the access and modification times. config("B") is as long as config("A"), so
        // neither the size nor the time shows the change.
        timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, ini.c_str(), times, 0);
    };
    TempDir other;
    other.Write("VT5.ini", config("B"));
    std::optional<ScopedWindir> otherWindir;
    struct {
        const char* change;
        const char* name;  // the file's name at the first read
        bool settled;      // the first read saw a file older than the coarsest clock tick (2 s)
        std::function<void()> apply;
        const char* expected;
    } cases[] = {
        {"rewritten in place, same size and time", "VT5.ini", true, inPlaceSameTime, "B m\n"},
        {"rewritten so, right after the read", "VT5.ini", false, inPlaceSameTime, "B m\n"},
        {"replaced by another file of the same size and time", "VT5.ini", true,
         [&] {
             struct stat st;
             stat(ini.c_str(), &st);
             Dir.Write("windows/new.ini", config("B"));
             timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, (Dir / "windows/new.ini").c_str(), times, 0);
             // The rename gives VT5.ini a new file in place of the old one, with the same size and
             // times.
             std::filesystem::rename(Dir / "windows/new.ini", ini);
         },
         "B m\n"},
        {"removed", "VT5.ini", false, [&] { std::filesystem::remove(ini); }, ""},
        {"joined by the exact spelling", "vt5.INI", true, [&] { Dir.Write("windows/VT5.ini", config("B")); }, "B m\n"},
        {"saved through the store", "VT5.ini", false, [] { LogSettings()->Save("Log4Zerin", "root.format", "B %M"); },
         "B m\n"},
        {"another Windows directory", "VT5.ini", false, [&] { otherWindir.emplace(other.Path().string()); }, "B m\n"},
    };
    for (const auto& c : cases) {
        otherWindir.reset();
        // Both spellings are removed each round, so the case's own file is the only one found.
        std::filesystem::remove(Dir / "windows/vt5.INI");
        std::filesystem::remove(ini);
        Dir.Write(std::string("windows/") + c.name, config("A"));
        // The wait puts the file's time more than 2 s in the past before the first read.
        if (c.settled) std::this_thread::sleep_for(2100ms);
        auto [before, err] = Capture([] { TLog4Zerin::Debug("X", "m"); });
        EXPECT_EQ(before, "A m\n") << c.change;
        c.apply();
        auto [after, err2] = Capture([] { TLog4Zerin::Debug("X", "m"); });
        EXPECT_EQ(after, c.expected) << c.change;
    }
}

TEST_F(Log4ZerinTest, AFolderOnThePathSwappedForAnotherIsSeenAtTheNextCall) {
    using namespace std::chrono_literals;
    const std::string config = "[Log4Zerin]\nroot.level=debug\nroot.appender=console\nroot.format=";
    ScopedWindir deeper(Dir / "a/b/windows");
    for (const std::string level : {"a/b/windows", "a/b", "a"}) {
        std::filesystem::remove_all(Dir / "a");
        std::filesystem::remove_all(Dir / (level + ".old"));
        Dir.Write("a/b/windows/VT5.ini", config + "A %M\n");
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }).first, "A m\n") << level;
        // The renamed folder takes the old file with it, and a new file is written at the same
        // path.
        std::filesystem::rename(Dir / level, Dir / (level + ".old"));
        Dir.Write("a/b/windows/VT5.ini", config + "B %M\n");
        EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }).first, "B m\n") << level;
        // Written in place within the same tick, with nothing else to tell.
        Dir.Write("a/b/windows/VT5.ini", config + "C %M\n");
        EXPECT_EQ(Capture([] { TLog4Zerin::Debug("X", "m"); }).first, "C m\n") << level;
    }
}

namespace {

// What two logging calls in a child process write: the first while only `spare` more descriptors can be
// opened, the second once they are back.
std::string LogShortOfDescriptors(int spare) {
    // The pipe carries the child's stdout back to the parent.
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        ::close(out[0]);
        // Whatever the facade writes to stdout goes into the pipe.
        if (::dup2(out[1], STDOUT_FILENO) < 0) _exit(2);
        InitializeLog4Zerin();  // nothing kept from the parent's calls
        rlimit normal{};
        if (::getrlimit(RLIMIT_NOFILE, &normal) != 0) _exit(2);
        rlimit few = normal;
        // A limit of 64 descriptors keeps the loop below short.
        few.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
        std::vector<int> taken;
        // Duplicates stdin until the limit refuses, so no descriptor is left.
        for (int fd; (fd = ::dup(STDIN_FILENO)) >= 0;) taken.push_back(fd);
        // Freeing 0 to 8 descriptors makes the shortage strike at different points in reading
        // VT5.ini.
        for (int n = 0; n < spare && !taken.empty(); ++n) {
            ::close(taken.back());
            taken.pop_back();
        }
        try {
            // This line may be lost while descriptors are short. Only an exception counts as
            // failure, with exit code 3.
            TLog4Zerin::Debug("X", "short");
            for (const int fd : taken) ::close(fd);
            if (::setrlimit(RLIMIT_NOFILE, &normal) != 0) _exit(2);
            TLog4Zerin::Debug("X", "back");
        } catch (...) {
            _exit(3);
        }
        // _exit doesn't flush stdio buffers, so buffered lines would be lost without this flush.
        std::fflush(stdout);
        _exit(0);
    }
    ::close(out[1]);
    // The parent closed its copy of the write end above, so the read loop ends when the child
    // exits.
    std::string written;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    // A failed fork, a child killed by its alarm, or a nonzero exit code yields the failure text
    // rather than the output.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed: " + written;
    return written;
}

}  // namespace

// A read of "VT5.ini" that fails for want of descriptors is kept as nothing: the next call reads the file
// again, wherever in the call the descriptors ran out.
TEST_F(Log4ZerinTest, AFailedReadIsReadAgainAtTheNextCall) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers need descriptors of their own while the child has none to spare: the check of an
    // object's type opens a pipe to test that its memory can be read, and reports a false fault without one.
    GTEST_SKIP() << "left to the build without sanitizers: their checks need descriptors the child has not";
#endif
    Configure("root.level=debug\nroot.appender=console\nroot.format=%L %M\n");
    for (int spare = 0; spare <= 8; ++spare) {
        const std::string written = LogShortOfDescriptors(spare);
        // The "short" line may or may not appear, but "back" must always appear: the failed read
        // is not kept, and the next call reads the file again.
        EXPECT_TRUE(written == "debug back\n" || written == "debug short\ndebug back\n")
            << spare << " descriptors to spare: " << written;
    }
}
