#pragma once
// Runs a piece of work in a child process whose address space may grow by a given number of bytes only, so
// a test sees whether the work keeps within its memory: past the limit allocations fail in the child, never
// in the test program. Under a sanitizer the shadow memory makes such limits meaningless, and its allocator
// may be left locked in a child forked beside other threads: the work then runs in the test program itself,
// without a limit, so its outcome is still checked.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QD_MEMORY_LIMITS_WORK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QD_MEMORY_LIMITS_WORK 0
#endif
#endif
#ifndef QD_MEMORY_LIMITS_WORK
#define QD_MEMORY_LIMITS_WORK 1
#endif

inline constexpr bool MemoryLimitsWork = QD_MEMORY_LIMITS_WORK != 0;

// The address space of this process in bytes (VmSize), or 0 when it cannot be read.
inline std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

struct TLimitedRun {
    std::string Output;  // what the work returned, or "exception: <what>" when it raised
    int ExitCode = -1;   // -1 when the child did not exit by itself
    int Signal = 0;      // the signal that ended the child, if any
};

// The work's text, or "exception: <what>" when it raised.
inline std::string OutcomeOf(const std::function<std::string()>& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (...) {
        return "exception of an unknown kind";
    }
}

// The work's outcome in a child whose address space may grow by headroom bytes beyond what it has at the
// start. The work must not rely on other threads of the test program: the child has only this one.
inline TLimitedRun RunWithMemoryHeadroom(std::size_t headroom, const std::function<std::string()>& work) {
    TLimitedRun run;
    if (!MemoryLimitsWork) {
        run.Output = OutcomeOf(work);
        run.ExitCode = 0;
        return run;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        run.Output = "pipe failed";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0);  // little of the test program's freed memory stays behind as room for the work
        const rlim_t limit = AddressSpaceInUse() + headroom;
        const rlimit memory{limit, limit};
        setrlimit(RLIMIT_AS, &memory);
        const std::string out = OutcomeOf(work);
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        run.Output = "fork failed";
        return run;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.Output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
    return run;
}
