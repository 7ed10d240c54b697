#include "platform/rtl/Forks.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace rtl {

namespace {

// Constant-initialized, so usable from any other initialization at start-up.
std::mutex Locks[static_cast<std::size_t>(TLockRank::Count)];
std::atomic<unsigned> ChildForks{0};

void TakeAll() {
    for (auto& lock : Locks) lock.lock();
}

void ReleaseAll() {
    for (std::size_t i = std::size(Locks); i-- > 0;) Locks[i].unlock();
}

void ReleaseAllInChild() {
    ChildForks.fetch_add(1, std::memory_order_relaxed);
    ReleaseAll();
}

// One registration for every lock, so they are taken in their order (the handlers of several registrations run
// in reverse order before a fork).
bool Registered() {
    static const bool registered = ::pthread_atfork(TakeAll, ReleaseAll, ReleaseAllInChild) == 0;
    return registered;
}

// At start-up, before any thread: a registration made later by a thread that holds one of the locks would wait
// for a fork in progress, whose handler waits for that lock.
[[maybe_unused]] const bool RegisteredAtStart = Registered();

}  // namespace

unsigned ForksSoFar() { return ChildForks.load(std::memory_order_relaxed); }

bool ForksCounted() { return Registered(); }

std::mutex& ForkSafeLock(TLockRank rank) {
    Registered();
    return Locks[static_cast<std::size_t>(rank)];
}

void LocalTime(time_t t, struct tm& local) {
    static std::mutex& lock = ForkSafeLock(TLockRank::LocalTime);
    std::lock_guard<std::mutex> hold(lock);
    ::localtime_r(&t, &local);
}

}  // namespace rtl
