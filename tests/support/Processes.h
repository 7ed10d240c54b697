#pragma once
// Several processes doing the same thing at the same moment, for the tests of what overlapping runs leave.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Forks `processes` children that wait until every one of them is made, then each runs work(p) and ends with
// its answer as exit status (2 when it raised). Answers the children's wait statuses, in order.
inline std::vector<int> RunTogether(int processes, const std::function<int(int)>& work) {
    int go[2];
    if (::pipe(go) != 0) return {};
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(3);  // returns when the parent closes the pipe
            try {
                ::_exit(work(p));
            } catch (...) {
                ::_exit(2);
            }
        }
        if (child > 0) children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    std::vector<int> statuses;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        statuses.push_back(status);
    }
    return statuses;
}
