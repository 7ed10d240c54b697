#include "platform/rtl/FileSystemDetail.h"
#include "platform/rtl/SysUtils.h"

#include <sys/file.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace rtl::detail {

namespace {

std::atomic<long long> LockWaitMilliseconds{10000};

}  // namespace

std::chrono::milliseconds LockWaitLimit() { return std::chrono::milliseconds(LockWaitMilliseconds.load()); }

void SetLockWaitLimit(std::chrono::milliseconds limit) { LockWaitMilliseconds = limit.count(); }

// A lock is held for the moments of an append or a rename, or for as long as another program likes: the first
// pauses are short so that a brief wait costs little, then they grow to a tenth of a second, so the wait costs
// no processor time worth naming.
TLockWait LockWithinLimit(int fd) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + LockWaitLimit();
    std::chrono::microseconds pause(500);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TLockWait::Locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return TLockWait::Refused;
        const clock::time_point now = clock::now();
        if (now >= deadline) return TLockWait::HeldElsewhere;
        std::this_thread::sleep_for(std::min<clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
    }
}

int UnlockAndClose(int fd) {
    ::flock(fd, LOCK_UN);
    return ::close(fd);
}

void RaiseLockedElsewhere(const std::string& name) {
    const long long waited = LockWaitLimit().count();
    const std::string span =
        waited % 1000 == 0 ? std::to_string(waited / 1000) + " seconds" : std::to_string(waited) + " milliseconds";
    throw EInOutError(name + " is locked by another process; the run gave up waiting for it after " + span);
}

}  // namespace rtl::detail
