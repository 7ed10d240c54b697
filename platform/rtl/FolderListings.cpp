#include "platform/rtl/FolderListings.h"

#include "platform/rtl/SysUtils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace rtl::detail {

namespace {

// Listings of folders for the lookups without case, so a run that saves file after file into one large
// folder lists it once, not once a file. A listing holds while its folder is the same one with the same
// modification time. That time only moves at the clock's tick, so a listing taken within a tick of the
// folder's last change could miss a change made later in that tick: such a listing serves the lookup that
// took it only.
struct TFolderListing {
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec MTime{};
    bool Trusted = false;
    std::unordered_map<std::string, std::string> Names;  // lower-case name -> the first spelling in byte order
};

constexpr size_t MaxListings = 16;
constexpr long long SettledNanoseconds = 50'000'000;  // well past the clock tick of any kernel
std::mutex ListingsLock;
std::unordered_map<std::string, TFolderListing>& Listings() {
    static std::unordered_map<std::string, TFolderListing> listings;
    return listings;
}

bool SameFolder(const TFolderListing& l, const struct stat& st) {
    return l.Dev == st.st_dev && l.Ino == st.st_ino && l.MTime.tv_sec == st.st_mtim.tv_sec &&
           l.MTime.tv_nsec == st.st_mtim.tv_nsec;
}

bool Settled(const timespec& changed) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long age =
        (static_cast<long long>(now.tv_sec) - changed.tv_sec) * 1'000'000'000LL + now.tv_nsec - changed.tv_nsec;
    return age > SettledNanoseconds;
}

std::string FolderOrCurrent(const std::string& dir) { return dir.empty() ? "." : dir; }

}  // namespace

std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindSpelling(const std::string& dir, const std::string& name) {
    struct stat st;
    if (::stat(FolderOrCurrent(dir).c_str(), &st) != 0) return std::string();
    std::lock_guard<std::mutex> lock(ListingsLock);
    auto& listings = Listings();
    auto it = listings.find(dir);
    if (it == listings.end() || !it->second.Trusted || !SameFolder(it->second, st)) {
        if (it == listings.end() && listings.size() >= MaxListings) listings.clear();
        TFolderListing listing{st.st_dev, st.st_ino, st.st_mtim, Settled(st.st_mtim), {}};
        // Sorted, so the same spelling wins every time when several differ only by case.
        for (auto& n : ListNames(dir)) listing.Names.emplace(AnsiLowerCase(n), std::move(n));
        it = listings.insert_or_assign(dir, std::move(listing)).first;
    }
    auto found = it->second.Names.find(AnsiLowerCase(name));
    return found == it->second.Names.end() ? std::string() : found->second;
}

}  // namespace rtl::detail
