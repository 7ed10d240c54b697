#pragma once
// Another process holding an exclusive advisory lock (flock) on a file or folder, for the tests of what waits
// for such a lock. The holder is a forked child: the lock belongs to its own open file, as another program's
// would.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

class THeldLock {
public:
    // Holds the lock on `path` (a file is created when missing) until Release or until `longest` has passed.
    explicit THeldLock(const std::string& path, std::chrono::milliseconds longest = std::chrono::seconds(60)) {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const char answer = held ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1 || !held) ::_exit(1);
            pollfd wait{release[0], POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(longest.count()));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        FRelease = release[1];
        char answer = '0';
        FHeld = FPid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~THeldLock() { Release(); }
    THeldLock(const THeldLock&) = delete;
    THeldLock& operator=(const THeldLock&) = delete;

    // Whether the holder got the lock.
    bool Held() const { return FHeld; }
    // Ends the holder, and the lock with it. A byte rather than the end of the socket: children forked meanwhile
    // hold its other end too; a holder that ended by itself does not make the send raise SIGPIPE.
    void Release() {
        if (FRelease >= 0) {
            const char go = 'r';
            [[maybe_unused]] const ssize_t ignored = ::send(FRelease, &go, 1, MSG_NOSIGNAL);
            ::close(FRelease);
            FRelease = -1;
        }
        if (FPid > 0) ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FRelease = -1;
    bool FHeld = false;
};
