/*
 * Tests the case-blind file layer: ResolvePath maps each component of a path onto the spelling
 * found on disk and keeps parts that do not exist as written, and existence checks, folder
 * creation, deletes, renames, mask searches and text files all go through that mapping. Text files
 * write CRLF, read any line break, and either Replace a file whole at Close or Append to it.
 * Several tests run appends in child processes under a file-size limit or against a held lock, to
 * check that a failed or delayed append leaves the file as other runs left it. Failures surface as
 * EInOutError with fixed messages.
 */
#include "platform/rtl/FileSystem.h"

#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

using namespace rtl;

namespace {
// Old is initialised before the constructor body runs, so it records the folder in use before the
// change and the destructor goes back to it.
struct TScopedCurrentDir {
    std::string Old = std::filesystem::current_path().string();
    explicit TScopedCurrentDir(const std::string& dir) { std::filesystem::current_path(dir); }
    ~TScopedCurrentDir() { std::filesystem::current_path(Old); }
};
}  // namespace

TEST(FileSystem, NamesMatchWithoutCaseAndNewNamesKeepTheirSpelling) {
    TempDir dir;
    dir.Write("Data/acme/Settings.ini", "x");
    EXPECT_EQ(ResolvePath(dir / "DATA/ACME/settings.INI"), dir / "Data/acme/Settings.ini");
    // A trailing slash survives resolution.
    EXPECT_EQ(ResolvePath(dir / "data/Acme/"), dir / "Data/acme/");
    // The missing part stays as written; the existing part above it is resolved.
    EXPECT_EQ(ResolvePath(dir / "data/NewCo/Sub/x.txt"), dir / "Data/NewCo/Sub/x.txt");
    // FileExists holds only for a file and DirectoryExists only for a folder, each under any
    // spelling; an empty name is neither.
    EXPECT_TRUE(FileExists(dir / "data/ACME/settings.ini"));
    EXPECT_FALSE(FileExists(dir / "data/ACME"));
    EXPECT_TRUE(DirectoryExists(dir / "DATA/acme/"));
    EXPECT_FALSE(DirectoryExists(dir / "data/acme/settings.ini"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(DirectoryExists(""));
}

TEST(FileSystem, PathsOfEveryShapeResolveComponentByComponent) {
    TempDir dir;
    dir.Write("Data/acme/Settings.ini", "x");
    // A dangling link and a link to a folder, so resolution of link names can be checked whether
    // or not the target exists.
    ASSERT_EQ(::symlink("nowhere", (dir / "Data/Dangling").c_str()), 0);
    ASSERT_EQ(::symlink("acme", (dir / "Data/Link").c_str()), 0);
    const std::string d = dir.Path().string();
    // Repeated slashes collapse to one, while "." and ".." stay as written and the names around
    // them are still matched; a dangling link counts as an existing entry, and past a missing
    // component or a file the rest stays as asked.
    const struct {
        std::string asked, resolved;
    } cases[] = {
        {d + "//Data///acme/Settings.ini", d + "/Data/acme/Settings.ini"},
        {d + "/data/./ACME/../acme/settings.ini", d + "/Data/./acme/../acme/Settings.ini"},
        {d + "/Data/acme/..", d + "/Data/acme/.."},
        {d + "/DATA/link/SETTINGS.INI", d + "/Data/Link/Settings.ini"},
        {d + "/data/dangling", d + "/Data/Dangling"},
        {d + "/data/dangling/", d + "/Data/Dangling/"},
        {d + "/data/Nothing/settings.ini", d + "/Data/Nothing/settings.ini"},
        {d + "/data/acme/settings.ini/x", d + "/Data/acme/Settings.ini/x"},
        {"/", "/"},
        {"//", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.asked), c.resolved) << c.asked;
    // Relative names start at the current folder.
    TScopedCurrentDir here(d + "/Data");
    // Relative names resolve against the current folder and come back relative, not made absolute.
    EXPECT_EQ(ResolvePath("ACME"), "acme");
    EXPECT_EQ(ResolvePath("acme/SETTINGS.ini"), "acme/Settings.ini");
    EXPECT_EQ(ResolvePath("./Acme/"), "./acme/");
    EXPECT_EQ(ResolvePath("new.txt"), "new.txt");
    // A folder renamed by someone else is found under its new spelling at once.
    ASSERT_EQ(::rename((d + "/Data/acme").c_str(), (d + "/Data/ACME").c_str()), 0);
    // No spelling is remembered across the rename: both absolute and relative lookups return the
    // new upper-case folder name at once.
    EXPECT_EQ(ResolvePath(d + "/data/acme/settings.ini"), d + "/Data/ACME/Settings.ini");
    EXPECT_EQ(ResolvePath("acme"), "ACME");
}

TEST(FileSystem, LookupsSeeWhatOthersAndWeChangeInTheFolder) {
    TempDir dir;
    dir.Write("Vantrell/old.xml", "");
    // A file not yet there keeps its asked name but takes the folder's spelling.
    EXPECT_EQ(ResolvePath(dir / "VANTRELL/a.xml"), dir / "Vantrell/a.xml");
    dir.Write("Vantrell/A.xml", "");  // by someone else, at once
    // Once the file appears with another spelling, the same lookup must return it rather than the
    // earlier miss.
    EXPECT_EQ(ResolvePath(dir / "vantrell/a.xml"), dir / "Vantrell/A.xml");
    TTextFile f;
    // Replace through a differently spelled folder creates B.XML inside the existing folder, and
    // the lookup right after finds it; old.xml is still matched.
    f.Replace(dir / "vantrell/B.XML");
    f.Close();
    EXPECT_EQ(ResolvePath(dir / "vantrell/b.xml"), dir / "Vantrell/B.XML");
    EXPECT_EQ(ResolvePath(dir / "vantrell/old.XML"), dir / "Vantrell/old.xml");
}

TEST(FileSystem, ForceDirectoriesCreatesWhatIsMissingUnderExistingSpellings) {
    TempDir dir;
    dir.Write("Imports/keep.txt", "");
    // The existing Imports folder is reused, not doubled by an IMPORTS beside it; only the missing
    // parts are created, spelled as asked.
    ASSERT_TRUE(ForceDirectories(dir / "IMPORTS/ACME/Vantrell/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Imports/ACME/Vantrell"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "IMPORTS"));
    EXPECT_TRUE(ForceDirectories(dir / "imports/acme"));  // already there
    dir.Write("file", "");
    // Fails when a component on the way is a file, and for an empty path.
    EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST(FileSystem, CreateRemoveDeleteAndRename) {
    TempDir dir;
    EXPECT_TRUE(CreateDir(dir / "a"));
    EXPECT_FALSE(CreateDir(dir / "A"));  // exists under another spelling
    dir.Write("a/f.txt", "1");
    EXPECT_FALSE(RemoveDir(dir / "a"));   // not empty
    EXPECT_FALSE(DeleteFile(dir / "A"));  // a folder is no file
    // Source and target both resolve through the existing folder a, so the file ends as a/g.txt.
    EXPECT_TRUE(RenameFile(dir / "A/F.TXT", dir / "a/g.txt"));
    EXPECT_FALSE(RenameFile(dir / "a/missing", dir / "a/h.txt"));
    EXPECT_TRUE(DeleteFile(dir / "A/G.txt"));
    // Already deleted, so the second delete fails.
    EXPECT_FALSE(DeleteFile(dir / "a/g.txt"));
    // The folder is empty again, so it can be removed through another spelling.
    EXPECT_TRUE(RemoveDir(dir / "A"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a"));
}

TEST(FileSystem, WindowsDirectoryComesFromWindirOrTheFixedFolder) {
    {
        // With windir set its value is returned as it is; an empty windir gives
        // DefaultWindowsDirectory.
        ScopedWindir windir("/tmp/some-windows");
        EXPECT_EQ(WindowsDirectory(), "/tmp/some-windows");
    }
    {
        ScopedWindir windir("");
        EXPECT_EQ(WindowsDirectory(), DefaultWindowsDirectory);
    }
}

TEST(FileSearch, MasksMatchLikeTheOriginalPlatform) {
    struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"acme", "*.", true},           {"acme.old", "*.", false}, {"acme.old", "*.*", true},  {"acme", "*.*", true},
        {"Company.VT5", "*.vt5", true}, {"a.txt", "?.TXT", true},  {"ab.txt", "?.txt", false}, {"abc", "a*c", true},
        {"abc", "a*d", false},          {"", "*", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(FileSearch, ListsFilesAndOnRequestFoldersInNameOrder) {
    TempDir dir;
    dir.Write("data/zeta/Company.VT5", "Z");
    dir.Write("data/Acme/Company.VT5", "A");
    dir.Write("data/beta.old/x", "");
    dir.Write("data/readme", "hello");
    dir.Write("data/notes.txt", "");
    auto names = [](const std::vector<TSearchRec>& found) {
        std::string s;
        for (const auto& r : found) s += r.Name + ((r.Attr & faDirectory) ? "/ " : " ");
        return s;
    };
    // With faDirectory folders join the files; "*." keeps readme and the folders without a dot,
    // drops beta.old and notes.txt, and lists them in name order.
    EXPECT_EQ(names(FindFiles(dir / "DATA/*.", faDirectory)), "Acme/ readme zeta/ ");
    // Without faDirectory only files come back.
    EXPECT_EQ(names(FindFiles(dir / "data/*.*", 0)), "notes.txt readme ");
    // A missing folder gives an empty list rather than an error.
    EXPECT_EQ(names(FindFiles(dir / "missing/*.*", faAnyFile)), "");
    // A mask without wildcards finds the one file under any spelling, with its size in bytes.
    auto readme = FindFiles(dir / "data/README", 0);
    ASSERT_EQ(readme.size(), 1u);
    EXPECT_EQ(readme[0].Size, 5);
}

TEST(TextFile, WritesCrLfAppendsAndReadsAnyLineBreak) {
    TempDir dir;
    TTextFile f;
    // Write adds no line break and WriteLn ends the line with CRLF, hence "xy\r\n".
    f.Rewrite(dir / "log.txt");
    f.Write("x");
    f.WriteLn("y");
    f.Close();
    // AppendTextLine finds log.txt under another spelling, and creates a file that is not there.
    AppendTextLine(dir / "LOG.TXT", "second");
    AppendTextLine(dir / "new.txt", "created");
    EXPECT_EQ(dir.Read("log.txt"), "xy\r\nsecond\r\n");
    EXPECT_EQ(dir.Read("new.txt"), "created\r\n");

    dir.Write("mixed.txt", "one\r\ntwo\nthree\rfour");
    // ReadLn takes CRLF, LF or a lone CR as a line end and still yields the last line without one.
    f.Reset(dir / "Mixed.txt");
    std::vector<std::string> lines;
    std::string line;
    while (f.ReadLn(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    f.Close();
    // ReadFileBytes returns the stored bytes with line breaks unchanged.
    EXPECT_EQ(ReadFileBytes(dir / "MIXED.TXT"), "one\r\ntwo\nthree\rfour");
}

TEST(TextFile, FailuresRaiseInOutErrors) {
    TempDir dir;
    TTextFile f;
    // Each action must raise EInOutError with its message: a missing file or folder gives "File
    // not found", opening a folder for writing gives access denied with the path, an over-long
    // name "Invalid filename", and writing to /dev/full fails by Close at the latest with "Disk
    // full".
    struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { f.Append(dir / "missing.txt"); }, "File not found"},
        {[&] { f.Reset(dir / "missing.txt"); }, "File not found"},
        {[&] { f.Rewrite(dir / "no/such/folder/x.txt"); }, "File not found"},
        {[&] { f.Rewrite(dir.Path().string()); }, "File access denied: " + dir.Path().string()},
        {[&] { ReadFileBytes(dir / "missing.txt"); }, "File not found"},
        {[&] { f.Write("x"); }, "File not open"},
        {[&] { f.Rewrite(dir / std::string(300, 'n')); }, "Invalid filename: " + dir / std::string(300, 'n')},
        {[&] {
             f.Rewrite("/dev/full");
             f.Write("x");
             f.Close();
         },
         "Disk full: /dev/full"},
    };
    // The cases share f, and each open before the Write case fails, so that Write finds no open
    // file.
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Names in a folder, sorted.
static std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // directory_iterator yields entries in no set order, hence the sort before comparing.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TextFile, AReplacedFileIsWholeOrAsItWas) {
    TempDir dir;
    dir.Write("old.xml", "old text");
    const std::string big(100000, 'x');
    for (const char* name : {"OLD.xml", "new.xml"}) {
        // The 100000-byte line cannot fit under a 10240-byte limit, so the write must fail, both
        // when replacing an existing file reached through another spelling and when creating a new
        // one.
        auto raised = RunUnderFileSizeLimit(10240, [&] {
            TTextFile f;
            f.Replace(dir / name);
            f.WriteLn(big);
            f.Close();
        });
        ASSERT_TRUE(raised) << name;
        EXPECT_EQ(*raised, "I/O error 27: File too large") << name;
        // After the failure the folder holds old.xml alone with its old text: no half-written file
        // and no other file is left.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.xml"}) << name;
        EXPECT_TRUE(dir.Read("old.xml") == "old text") << name;
    }
    TTextFile f;
    f.Replace(dir / "OLD.XML");
    f.WriteLn("new text");
    EXPECT_EQ(dir.Read("old.xml"), "old text");  // nothing shows before Close
    f.Close();
    // Close puts the new text in place under the existing spelling old.xml.
    EXPECT_EQ(dir.Read("old.xml"), "new text\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.xml"});
}

TEST(TextFile, AReplacedFileKeepsItsModeAndLinksKeepPointingAtIt) {
    TempDir dir;
    auto mode = [&](const std::string& name) {
        struct stat st {};
        lstat((dir / name).c_str(), &st);
        return st.st_mode;
    };
    auto replace = [&](const std::string& name, const std::string& text) {
        TTextFile f;
        f.Replace(dir / name);
        f.Write(text);
        f.Close();
    };
    dir.Write("plain", "");
    replace("new", "n");
    EXPECT_EQ(mode("new"), mode("plain"));  // a new file gets what any new file gets

    dir.Write("kept", "k");
    // Replace keeps the permission bits of the file it replaces.
    chmod((dir / "kept").c_str(), 0604);
    replace("kept", "k2");
    EXPECT_EQ(mode("kept") & 07777, 0604u);

    dir.Write("real/target.ini", "t");
    std::filesystem::create_symlink(dir.Path() / "real/target.ini", dir.Path() / "link.ini");
    // Replacing through a symbolic link writes its target: the link stays a link, the target gets
    // the text and no other file is left beside it.
    replace("LINK.INI", "t2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.ini"));
    EXPECT_EQ(dir.Read("real/target.ini"), "t2");
    EXPECT_EQ(Names(dir.Path() / "real"), std::vector<std::string>{"target.ini"});
}

TEST(TextFile, AFailedAppendCutsTheFileBackToItsOldLength) {
    TempDir dir;
    dir.Write("log.txt", "first block\r\n");
    const std::string big(100000, 'x');
    for (const char* name : {"LOG.TXT", "new.txt"}) {
        // An append that fails at the size limit cuts an existing file back to its old length and
        // leaves no file where none was.
        auto raised = RunUnderFileSizeLimit(10240, [&] { AppendTextLine(dir / name, big); });
        ASSERT_TRUE(raised) << name;
        EXPECT_EQ(*raised, "I/O error 27: File too large") << name;
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"log.txt"});
    EXPECT_EQ(dir.Read("log.txt"), "first block\r\n");
}

namespace {

// A process that appends a block to the file and, at a file-size limit, stops itself in its SIGXFSZ handler
// until it is continued; its append then fails as on a full disk.
class TAppenderStoppedAtTheLimit {
public:
    // Forks; the child installs its SIGXFSZ handler before lowering the limit, so crossing it
    // stops the child instead of ending it. The parent waits until the child stops or ends and
    // records which.
    TAppenderStoppedAtTheLimit(const std::string& fileName, const std::string& block, rlim_t limit) {
        FPid = fork();
        if (FPid == 0) {
            struct sigaction stop {};
            // A lambda without captures converts to the plain function pointer sa_handler needs.
            stop.sa_handler = [](int) { raise(SIGSTOP); };
            sigaction(SIGXFSZ, &stop, nullptr);
            rlimit small{limit, limit};
            // Exit status 3 tells a setrlimit failure apart from a failed append (1) and a
            // finished one (0).
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
            try {
                AppendTextLine(fileName, block);
            } catch (const EInOutError&) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        // WUNTRACED makes waitpid return when the child stops, not only when it ends.
        waitpid(FPid, &status, WUNTRACED);
        FStopped = WIFSTOPPED(status);
    }
    ~TAppenderStoppedAtTheLimit() {
        // A child never continued is killed and reaped, so no stopped process outlives the test.
        if (FPid > 0 && !FEnded) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    TAppenderStoppedAtTheLimit(const TAppenderStoppedAtTheLimit&) = delete;
    TAppenderStoppedAtTheLimit& operator=(const TAppenderStoppedAtTheLimit&) = delete;

    bool Stopped() const { return FStopped; }
    // Lets it go on; its exit status (1: its append failed).
    int Continue() {
        kill(FPid, SIGCONT);
        int status = 0;
        waitpid(FPid, &status, 0);
        FEnded = true;
        // -1 when the child did not exit normally, for example when a signal ended it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = -1;
    bool FStopped = false;
    bool FEnded = false;
};

// Appends the block in a child process; waitpid on the result ends it. With a pipe, the child starts once
// the pipe's write end (go[1]) is closed.
pid_t AppendInAChild(const std::string& fileName, const std::string& block, const int* go = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (go) {
            // The child closes its copy of the write end first; otherwise an open writer would
            // remain and read would never see end of file.
            close(go[1]);
            char c;
            // read returns 0 once the parent closes its end; a byte read instead is taken as a
            // fault and exits with 3.
            if (read(go[0], &c, 1) != 0) _exit(3);
        }
        try {
            AppendTextLine(fileName, block);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    return child;
}

// Whether the process ends within the time; its exit status then.
std::optional<int> EndsWithin(pid_t child, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        int status = 0;
        // WNOHANG returns at once while the child runs; polling every 5 ms until it is reaped or
        // the time is up. A timeout leaves the child unreaped for a later call.
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(TextFile, AFailedAppendKeepsTheBlockThatAnotherRunAppendedMeanwhile) {
    TempDir dir;
    const std::string log = dir / "Logfile.txt";
    dir.Write("Logfile.txt", "first run\r\n");
    // A run meets a full disk in the middle of its block and is held there while another run appends.
    TAppenderStoppedAtTheLimit failing(log, std::string(100000, 'x'), 10240);
    // The failing child is now held inside its append, at the size limit.
    ASSERT_TRUE(failing.Stopped());
    const pid_t other = AppendInAChild(log, "other run");
    // Today's appends take turns, so the other run waits; let it get as far as it can.
    std::optional<int> otherEnded = EndsWithin(other, std::chrono::milliseconds(300));
    EXPECT_EQ(failing.Continue(), 1);
    if (!otherEnded) otherEnded = EndsWithin(other, std::chrono::seconds(30));
    EXPECT_EQ(otherEnded, 0);
    // The failed block was cut away, and the other run's block follows the first run's text.
    EXPECT_EQ(dir.Read("Logfile.txt"), "first run\r\nother run\r\n");
}

TEST(TextFile, AnAppendThatWaitedWhileTheFileWasRenamedWritesUnderTheName) {
    TempDir dir;
    const std::string log = dir / "Logfile.txt";
    dir.Write("Logfile.txt", "old\r\n");
    // The test holds the file as a run that appends does while another run waits for its turn; meanwhile the
    // file is moved aside, as a rotation of old logs does.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t waiting = AppendInAChild(log, "new", go);
    close(go[0]);
    // The test takes the exclusive flock before closing go[1], so the child's append meets a file
    // already held.
    const int held = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Closing go[1] lets the child start its append, which should wait for the lock.
    close(go[1]);
    // It has the file open, or it wrote without waiting.
    const auto opened = [&] {
        std::error_code gone;
        // The child's open descriptors show as links under /proc; one pointing at Logfile.txt
        // means it has opened the file. Error codes keep the iteration from throwing once the
        // child is gone.
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(waiting) + "/fd", gone)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(fd.path(), unreadable) == dir.Path() / "Logfile.txt") return true;
        }
        return false;
    };
    std::optional<int> ended;
    // Up to 2000 rounds, waiting until the child has opened the file or has ended.
    for (int i = 0; i < 2000 && !opened() && !(ended = EndsWithin(waiting, std::chrono::milliseconds(1))); ++i) {
    }
    // Renaming while the child waits, then releasing the lock: the child must write a new
    // Logfile.txt and leave the moved file as it was.
    std::filesystem::rename(dir.Path() / "Logfile.txt", dir.Path() / "Logfile.1.txt");
    close(held);
    if (!ended) ended = EndsWithin(waiting, std::chrono::seconds(30));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(dir.Read("Logfile.1.txt"), "old\r\n");
    EXPECT_EQ(dir.Read("Logfile.txt"), "new\r\n");
}

TEST(TextFile, AnAppendNeverWritesThroughALinkAtItsName) {
    TempDir dir, elsewhere;
    elsewhere.Write("target.txt", "target\r\n");
    std::filesystem::create_symlink(elsewhere.Path() / "target.txt", dir.Path() / "Logfile.txt");
    std::filesystem::create_symlink(elsewhere.Path() / "missing.txt", dir.Path() / "Dangling.txt");
    for (const char* name : {"LOGFILE.TXT", "Dangling.txt"}) {
        const std::string resolved = ResolvePath(dir / name);
        try {
            AppendTextLine(dir / name, "block");
            ADD_FAILURE() << "no error for " << name;
        } catch (const EInOutError& e) {
            // A link to a file and a dangling link at the file's own name are both refused with a
            // message naming the resolved path; neither target is written or created.
            EXPECT_EQ(e.Message(), resolved + " is a symbolic link; the run does not write through it");
        }
    }
    EXPECT_EQ(ReadFile(elsewhere.Path() / "target.txt"), "target\r\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() / "missing.txt"));
    // A link in the folders above is followed as before.
    std::filesystem::create_symlink(elsewhere.Path(), dir.Path() / "linked");
    // A link among the folders above is followed, and the append reaches the target file.
    AppendTextLine(dir / "linked/target.txt", "appended");
    EXPECT_EQ(ReadFile(elsewhere.Path() / "target.txt"), "target\r\nappended\r\n");
}

// A FIFO (or a device) planted at the log's name is not a file to append to: the append is refused at once
// instead of waiting for a reader that never comes.
TEST(TextFile, AnAppendRefusesWhatIsNotAFileAtItsName) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.Path() / "Logfile.txt").c_str(), 0666), 0);
    // The append runs in a child with a ten-second alarm, so an open that blocks on the FIFO is
    // ended by SIGALRM instead of hanging the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        try {
            AppendTextLine(dir / "logfile.txt", "block");
        } catch (const EInOutError& e) {
            // Exit 0 only for the access-denied message naming the FIFO in its spelling on disk, 2
            // for another message, 3 when the append returned normally.
            _exit(e.Message() == "File access denied: " + (dir / "Logfile.txt") ? 0 : 2);
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the append waited on the FIFO until the alarm ended it";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
