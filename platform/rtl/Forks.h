#pragma once
// Forks of this process, for the code that keeps descriptors or locks from one call to the next: a count that a
// child sees moved, and locks that no child of fork finds held by a thread it does not have.
#include <ctime>
#include <mutex>

namespace rtl {

// How many times this process came out of fork as the child, counted from its start. A descriptor opened when the
// count was different is shared with a parent process.
unsigned ForksSoFar();

// Whether forks are counted at all (the count's fork handler could be registered); where not, nothing may rely on
// ForksSoFar.
bool ForksCounted();

// The locks that stay usable across fork, in the order they nest: a lock is taken only while locks of lower rank,
// or none, are held. Before a fork the forking thread takes every one of them in this order, and both processes
// release them after it, so a child never waits for a lock held by a thread it does not have, and it finds what
// they guard whole. A thread holding one of them must not fork.
enum class TLockRank { LogSettings, FolderListings, SaveFolders, LocalTime, Count };

std::mutex& ForkSafeLock(TLockRank rank);

// localtime_r under the lock of rank LocalTime: the C library's time zone lock is not freed in a child of fork, so
// a child forked while another thread converted a time would wait for it at its own first conversion.
void LocalTime(time_t t, struct tm& local);

}  // namespace rtl
