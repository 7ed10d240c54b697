#pragma once
// Pieces the file functions share: bounded waits for advisory locks, the maker of temporary files and checked
// writes; not for use outside platform/rtl, but for the tests that set the bound of the waits.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace rtl::detail {

// How long a lock that another process holds is waited for: 10 seconds, unless a test set another bound.
std::chrono::milliseconds LockWaitLimit();
// For tests only: the bound of the waits that start later.
void SetLockWaitLimit(std::chrono::milliseconds limit);

enum class TLockWait {
    Locked,        // this process holds the lock
    Refused,       // the file system offers no locks: go on without
    HeldElsewhere  // another process held it for the whole bound
};

// Takes an exclusive advisory lock on the open file or folder, trying again with growing pauses until the
// bound has passed.
TLockWait LockWithinLimit(int fd);

// EInOutError "<name> is locked by another process; the run gave up waiting for it after 10 seconds", for a wait
// that ended HeldElsewhere.
[[noreturn]] void RaiseLockedElsewhere(const std::string& name);

// Gives the lock up, then closes the file; close's result. The lock goes with the open file, not the descriptor:
// a child forked meanwhile holds a copy, and without the unlock the lock would stay until that child ends, its own
// next lock of the file waiting for itself.
int UnlockAndClose(int fd);

// Creates a new file under a temporary name ("~qd" + six characters + ".tmp") in `folder` (which ends with a
// delimiter or is empty), open for writing: its descriptor, its path in `path`. -1 with errno set, and `path`
// empty, when the folder refuses.
int CreateTempFile(const std::string& folder, std::string& path);
// Whether a bare name is one that CreateTempFile gives.
bool IsTempName(std::string_view name);

// Writes text to a buffered file; the first failure is kept in firstError, for the close to report again, and
// raises EInOutError naming `name`.
void WriteChecked(std::FILE* file, int& firstError, const std::string& name, std::string_view text);

// For tests only: called by CreateDir after the look that found no folder under the name, before the folder is
// made; null calls nothing.
void SetPauseBeforeMakingFolder(void (*pause)());

}  // namespace rtl::detail
