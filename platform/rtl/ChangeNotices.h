#pragma once
// The kernel's notices of changes to files and folders (inotify), read on one descriptor of this process without
// waiting. A child of fork shares its parent's descriptor, and a notice read by one of them is gone for the other:
// in the child the notices count as lost from the fork on.
#include "platform/rtl/Forks.h"

#include <sys/inotify.h>

#include <cstdint>
#include <functional>
#include <string>

namespace rtl {

class TChangeNotices {
public:
    TChangeNotices() = default;
    ~TChangeNotices() { Close(); }
    TChangeNotices(const TChangeNotices&) = delete;
    TChangeNotices& operator=(const TChangeNotices&) = delete;

    // Opens the descriptor unless it is open; false when it cannot be.
    bool Open();
    // Closes it with every watch; in a child of fork the parent's watches stay.
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    // The descriptor, readable when notices wait (for poll); -1 when closed.
    int Descriptor() const { return FFd; }
    // Whether the descriptor came from the parent by a fork since it was opened.
    bool Inherited() const { return FFd >= 0 && FForks != ForksSoFar(); }

    // A watch on the path for the events of `mask`; -1 when it cannot be set.
    int Watch(const std::string& path, uint32_t mask);
    void Unwatch(int watch);

    // Hands each notice that waits to `notice` until it answers false (the rest of that read is dropped: the
    // caller starts afresh). False when notices were lost (the kernel's queue ran over, the read failed, the
    // descriptor is shared with a parent): what was built from them is in doubt.
    bool ReadWaiting(const std::function<bool(const inotify_event&)>& notice);

private:
    int FFd = -1;
    unsigned FForks = 0;
};

}  // namespace rtl
