#pragma once
// Faults that really happen to files, for the tests that show what a failed write leaves behind: a
// file-size limit standing in for a full disk, and permissions that stop the super-user too.
#include "platform/rtl/SysUtils.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

// Runs the action in a child process whose files may not grow past `limit` bytes; SIGXFSZ is ignored, so
// a write past the limit fails as on a full disk. The message the action raised, or nothing when it ran
// through.
inline std::optional<std::string> RunUnderFileSizeLimit(rlim_t limit, const std::function<void()>& action) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, limit};
        std::string report = "ran through";
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            report = "setrlimit failed";
        else
            try {
                action();
            } catch (const rtl::Exception& e) {
                report = "raised:" + e.Message();
            } catch (...) {
                report = "raised another kind";
            }
        if (write(channel[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(channel[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (report.rfind("raised:", 0) == 0) return report.substr(7);
    if (report == "ran through") return std::nullopt;
    return "child: " + report + " status " + std::to_string(status);
}

// Permissions do not stop the super-user: while this lives a root process acts as the user "nobody".
// Folders it must pass through need to be open to others.
class TActAsNobody {
public:
    TActAsNobody() : FSwitched(geteuid() == 0 && seteuid(65534) == 0) {}
    ~TActAsNobody() {
        if (FSwitched && seteuid(0) != 0) std::abort();
    }
    TActAsNobody(const TActAsNobody&) = delete;
    TActAsNobody& operator=(const TActAsNobody&) = delete;
    // False when the process stays the super-user, whom permissions do not stop.
    bool Bound() const { return geteuid() != 0; }

private:
    bool FSwitched;
};
