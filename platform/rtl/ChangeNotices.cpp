/*
 * Wraps one non-blocking inotify descriptor. Open records the fork count, and ReadWaiting refuses
 * a descriptor that a later fork shared. ReadWaiting drains the kernel's queue and reports whether
 * any notice may have been lost.
 */
#include "platform/rtl/ChangeNotices.h"

#include <unistd.h>

#include <cerrno>

namespace rtl {

// Without fork counting, Inherited could not detect sharing, so Open refuses. The count is
// recorded before the descriptor is opened.
bool TChangeNotices::Open() {
    if (FFd >= 0) return true;
    if (!ForksCounted()) return false;  // a child could not tell that the descriptor is shared
    FForks = ForksSoFar();
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return FFd >= 0;
}

void TChangeNotices::Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

int TChangeNotices::Watch(const std::string& path, uint32_t mask) {
    return FFd >= 0 ? ::inotify_add_watch(FFd, path.c_str(), mask) : -1;
}

void TChangeNotices::Unwatch(int watch) {
    if (FFd >= 0) ::inotify_rm_watch(FFd, watch);
}

// Reads until EAGAIN, which means the queue is drained and gives true, and retries on EINTR; other
// errors or a zero read give false. Each record is a header followed by len name bytes. An
// overflow notice gives false.
bool TChangeNotices::ReadWaiting(const std::function<bool(const inotify_event&)>& notice) {
    if (FFd < 0 || Inherited()) return false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) return false;
            if (!notice(*e)) return true;
        }
    }
}

}  // namespace rtl
