// A process that forks while other threads look names up, log and save: the child of each fork finds the locks of
// the folder listings, the logging settings and the save folders free and its lookups, log lines and saves work.
#include "foundation/Log4Zerin.h"

#include "platform/rtl/CommandLine.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QD_FORKS_BESIDE_THREADS_WORK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QD_FORKS_BESIDE_THREADS_WORK 0
#endif
#endif
#ifndef QD_FORKS_BESIDE_THREADS_WORK
#define QD_FORKS_BESIDE_THREADS_WORK 1
#endif

using namespace rtl;

namespace {

// A lookup, a log line and a save, each in a folder whose listing is kept; true when all three did their work.
bool LookUpLogAndSave(const TempDir& dir, const std::string& tag) {
    if (!FileExists(dir / "data/REPORT.TXT")) return false;
    TLog4Zerin::Debug("fork", tag);
    TNewFile file(dir / ("saves/" + tag + ".xml"));
    file.WriteLn(tag);
    return file.Install(tag + ".XML");
}

// How a child ended: 0 when it exited with 0, otherwise its wait status; -1 when it had to be killed after the
// timeout.
int WaitFor(pid_t child, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (int status = 0;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : (status == 0 ? 1 : status);
        if (done < 0) return 1;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

TEST(ForkBesideThreads, NoChildWaitsForALockAThreadOfItsParentHeld) {
    if (!QD_FORKS_BESIDE_THREADS_WORK)
        GTEST_SKIP() << "under a sanitizer a child forked beside threads may find the sanitizer's own allocator "
                        "locked, which no handler of ours can free";
    TempDir dir("qd-forks");
    dir.Write("data/Report.txt", "");
    dir.Write("windows/VT5.ini",
              "[Log4Zerin]\nroot.level=debug\nroot.appender=file[" + (dir / "log/Logfile.txt") + "]\nroot.format=%M\n");
    std::filesystem::create_directories(dir.Path() / "saves");
    std::filesystem::create_directories(dir.Path() / "log");
    ScopedWindir windir(dir / "windows");
    SetExecutablePath("/opt/quarrow/QuarrowDownloader.exe");
    InitializeLog4Zerin();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop)
            if (!FileExists(dir / "data/report.txt")) ++failures;
    });
    threads.emplace_back([&] {
        while (!stop) TLog4Zerin::Debug("thread", "line");
    });
    threads.emplace_back([&] {
        for (int n = 0; !stop; ++n) {
            const std::string name = "t" + std::to_string(n);
            TNewFile file(dir / ("saves/" + name + ".xml"));
            file.WriteLn(name);
            if (!file.Install(name + ".xml") || !DeleteFile(file.FileName())) ++failures;
        }
    });

    int hung = 0, failed = 0;
    for (int n = 0; n < 200 && hung == 0; ++n) {
        const pid_t child = ::fork();
        if (child == 0) {
            bool done = false;
            try {
                done = LookUpLogAndSave(dir, "c" + std::to_string(n));
            } catch (...) {
            }
            _exit(done ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        const int outcome = WaitFor(child, std::chrono::seconds(10));
        hung += outcome == -1;
        failed += outcome > 0;
    }
    stop = true;
    for (auto& t : threads) t.join();
    FinalizeLog4Zerin();
    SetExecutablePath("");

    EXPECT_EQ(hung, 0) << "a child waited 10 s and was killed";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(LookUpLogAndSave(dir, "parent"));
}
