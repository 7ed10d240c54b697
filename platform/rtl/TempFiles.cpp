// The temporary files that new files are written under before they take their name.
#include "platform/rtl/FileSystemDetail.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>

namespace rtl::detail {

namespace {

// A short name for a new file that no one else picks and that no reader of the folder's files takes
// for one of them: it never ends in a name's extension.
std::string NewTempName() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned n = random() ^ (counter++ * 2654435761u);
    std::string name = "~qd";
    for (int i = 0; i < 6; ++i, n /= 36) name += digits[n % 36];
    return name + ".tmp";
}

}  // namespace

int CreateTempFile(const std::string& folder, std::string& path) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        path = folder + NewTempName();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) path.clear();
    return fd;
}

// A name as NewTempName makes them.
bool IsTempName(std::string_view name) {
    if (name.size() != 13 || name.substr(0, 3) != "~qd" || name.substr(9) != ".tmp") return false;
    return std::all_of(name.begin() + 3, name.begin() + 9,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

}  // namespace rtl::detail
