// The advisory locks that saves, appends and new folders wait for: another process that holds one past the bound
// ends the wait with an error that names what is locked, and leaves everything as it was; one released within the
// bound lets the save, the append or the folder go on.
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FileSystemDetail.h"

#include "tests/support/HeldLock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace rtl;
using namespace std::chrono_literals;

namespace {

// The bound of the lock waits for the scope of a test.
class TScopedLockWait {
public:
    explicit TScopedLockWait(std::chrono::milliseconds limit) { detail::SetLockWaitLimit(limit); }
    ~TScopedLockWait() { detail::SetLockWaitLimit(FOld); }
    TScopedLockWait(const TScopedLockWait&) = delete;
    TScopedLockWait& operator=(const TScopedLockWait&) = delete;

private:
    std::chrono::milliseconds FOld = detail::LockWaitLimit();
};

using TFiles = std::map<std::string, std::string>;

// The folder's files, name and bytes.
TFiles Files(const std::filesystem::path& folder) {
    TFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename()] = ReadFile(entry.path());
    return files;
}

struct TLockCase {
    const char* Name;
    std::string Locked;         // what the other process holds, relative to the folder
    std::function<void()> Run;  // the save or append that waits for it
    TFiles Done;                // the folder's files after it went through
};

std::vector<TLockCase> LockCases(const TempDir& dir) {
    const auto save = [&dir] {
        TNewFile file(dir / "saved.xml");
        file.WriteLn("<saved/>");
        if (!file.Install("saved.xml")) throw EInOutError("name taken");
    };
    return {
        {"a save waits for the folder's lock",
         "",
         save,
         {{"Logfile.txt", "earlier\r\n"}, {"saved.xml", "<saved/>\r\n"}}},
        {"an append waits for the lock of the file",
         "Logfile.txt",
         [&dir] { AppendTextLine(dir / "Logfile.txt", "new"); },
         {{"Logfile.txt", "earlier\r\nnew\r\n"}}},
        {"a new folder waits for the lock of the folder above it",
         "",
         [&dir] { EXPECT_TRUE(ForceDirectories(dir / "made/")); },
         {{"Logfile.txt", "earlier\r\n"}, {"made", ""}}},
    };
}

}  // namespace

TEST(LockWait, ALockHeldPastTheBoundEndsTheWaitWithItsPathAndLeavesEverythingAsItWas) {
    TScopedLockWait bound(300ms);
    TempDir dir;
    for (const TLockCase& c : LockCases(dir)) {
        dir.Write("Logfile.txt", "earlier\r\n");
        const std::string locked = c.Locked.empty() ? dir.Path().string() : dir / c.Locked;
        THeldLock other(locked, 10s);
        ASSERT_TRUE(other.Held()) << c.Name;
        try {
            c.Run();
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), locked +
                                       " is locked by another process; the run gave up waiting for it after 300 "
                                       "milliseconds")
                << c.Name;
        }
        EXPECT_EQ(Files(dir.Path()), (TFiles{{"Logfile.txt", "earlier\r\n"}})) << c.Name;
    }
}

TEST(LockWait, ALockReleasedWithinTheBoundLetsTheSaveOrAppendGoOn) {
    TScopedLockWait bound(20s);
    TempDir dir;
    for (const TLockCase& c : LockCases(dir)) {
        for (const char* made : {"saved.xml", "made"}) std::filesystem::remove(dir.Path() / made);
        dir.Write("Logfile.txt", "earlier\r\n");
        const std::string locked = c.Locked.empty() ? dir.Path().string() : dir / c.Locked;
        THeldLock other(locked, 300ms);  // the holder lets go by itself
        ASSERT_TRUE(other.Held()) << c.Name;
        EXPECT_NO_THROW(c.Run()) << c.Name;
        EXPECT_EQ(Files(dir.Path()), c.Done) << c.Name;
    }
}
