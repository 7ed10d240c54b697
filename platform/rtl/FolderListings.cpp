#include "platform/rtl/FolderListings.h"

#include "platform/rtl/ChangeNotices.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Forks.h"

#include "platform/rtl/SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace rtl::detail {

namespace {

// Listings of folders for the lookups without case, so a run that saves file after file into one large
// folder lists it once, not once a file. A listing is kept only while the kernel reports every change of
// the folder's names to us: the watch is set before the folder is read, and what it reports is applied
// before each answer, our own changes as anyone else's. Timestamps play no part: they may move in whole
// seconds or be set back. No change is reported when a folder above is renamed, replaced or mounted over,
// so each answer also checks that the path still leads to the folder that was listed. A report the listing
// cannot account for (a name made that it holds, one gone that it lacks or that is still there) drops it, and
// an encrypted folder is not listed: its names change with its key, unreported.
struct TListing {
    dev_t Dev = 0;
    ino_t Ino = 0;
    int Watch = -1;
    unsigned long long Used = 0;
    // Lower-case name -> every spelling of it in the folder, in byte order: when the first goes, the next
    // one answers, as a fresh listing would.
    std::unordered_map<std::string, std::vector<std::string>> Names;

    // False when the folder already held the name.
    bool Add(std::string name) {
        auto& spellings = Names[AnsiLowerCase(name)];
        auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
        if (at != spellings.end() && *at == name) return false;
        spellings.insert(at, std::move(name));
        return true;
    }
    // False when the folder did not hold the name.
    bool Remove(const std::string& name) {
        auto it = Names.find(AnsiLowerCase(name));
        if (it == Names.end()) return false;
        auto& spellings = it->second;
        auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
        if (at == spellings.end() || *at != name) return false;
        spellings.erase(at);
        if (spellings.empty()) Names.erase(it);
        return true;
    }
    // Applies a reported change of a name in the folder listed under `dir`; false when it leaves doubt. An
    // exchange of two names (renameat2 with RENAME_EXCHANGE) arrives as a move onto a name held and a move
    // away of a name still there, a rename leaving a whiteout as a plain move away: whatever the listing
    // cannot account for drops it.
    bool Apply(uint32_t mask, const std::string& dir, const std::string& name) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) return Add(name);
        if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            struct stat st;
            if ((mask & IN_MOVED_FROM) && ::lstat((dir + name).c_str(), &st) == 0) return false;
            return Remove(name);
        }
        return true;
    }
    std::string Find(const std::string& name) const {
        auto it = Names.find(AnsiLowerCase(name));
        if (it == Names.end()) return std::string();
        const auto& spellings = it->second;
        return std::binary_search(spellings.begin(), spellings.end(), name) ? name : spellings.front();
    }
};

constexpr size_t MaxListings = 16;
constexpr uint32_t NameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class TListings {
public:
    // Taken inside the logging settings' lock (their file's path is resolved through the listings).
    std::mutex& Lock = ForkSafeLock(TLockRank::FolderListings);
    bool Enabled = true;

    // The listing of the folder as it is now; null where none can be kept.
    TListing* Current(const std::string& key, const std::string& folder, const struct stat& st) {
        CatchUp();
        auto it = FFolders.find(key);
        if (it != FFolders.end() && (it->second.Dev != st.st_dev || it->second.Ino != st.st_ino)) {
            Drop(key, false);
            it = FFolders.end();
        }
        TListing* listing = it != FFolders.end() ? &it->second : List(key, folder);
        if (listing) listing->Used = ++FClock;
        return listing;
    }

    // Every listing and its watch gone.
    void Reset() {
        FNotices.Close();  // in a forked child this closes the child's copy only
        FFolders.clear();
        FWatched.clear();
    }

private:
    // Applies what the kernel reported since the last answer.
    void CatchUp() {
        // A forked child shares the parent's descriptor: reading it would take the parent's reports.
        if (FNotices.Inherited()) Reset();
        if (!FNotices.IsOpen()) return;
        const bool whole = FNotices.ReadWaiting([this](const inotify_event& e) {
            auto watched = FWatched.find(e.wd);
            if (watched == FWatched.end()) return true;
            if (e.mask & IN_IGNORED) {
                DropWatch(e.wd, true);
            } else if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                DropWatch(e.wd, false);
            } else if (e.len > 0) {
                const std::string name(e.name);
                std::vector<std::string> doubtful;
                for (const auto& key : watched->second)
                    if (!FFolders.at(key).Apply(e.mask, key, name)) doubtful.push_back(key);
                for (const auto& key : doubtful) Drop(key, false);
            }
            return true;
        });
        if (!whole) Reset();  // reports were lost
    }

    // A new listing of the folder where the kernel reports its changes: the folder is opened, its watch
    // set, and only then read.
    TListing* List(const std::string& key, const std::string& folder) {
        if (!FNotices.Open()) return nullptr;
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return nullptr;
        struct statfs fs;
        struct stat st;
        // The names of an encrypted folder change with its key coming or going, and no change is reported.
        struct statx sx;
        if (::fstatfs(dirFd, &fs) != 0 || !ReportsEveryChange(fs.f_type) || ::fstat(dirFd, &st) != 0 ||
            ::statx(dirFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0 ||
            (sx.stx_attributes & STATX_ATTR_ENCRYPTED) != 0) {
            ::close(dirFd);
            return nullptr;
        }
        if (FFolders.size() >= MaxListings) DropLeastUsed();
        // Through the open descriptor, so the watch is on the very folder that is read.
        const int wd = FNotices.Watch("/proc/self/fd/" + std::to_string(dirFd), NameChanges);
        DIR* d = wd >= 0 ? ::fdopendir(dirFd) : nullptr;
        if (!d) {
            ::close(dirFd);
            if (wd >= 0) ReleaseWatch(wd);
            return nullptr;
        }
        TListing listing;
        listing.Dev = st.st_dev;
        listing.Ino = st.st_ino;
        listing.Watch = wd;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(d);
            if (!e) break;
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") listing.Add(std::string(n));
        }
        const bool read = errno == 0;
        ::closedir(d);
        if (!read) {
            ReleaseWatch(wd);
            return nullptr;
        }
        FWatched[wd].push_back(key);
        return &FFolders.insert_or_assign(key, std::move(listing)).first->second;
    }

    // Takes the watch away when no listing uses it.
    void ReleaseWatch(int wd) {
        if (FWatched.count(wd) == 0) FNotices.Unwatch(wd);
    }

    void Drop(const std::string& key, bool watchGone) {
        auto it = FFolders.find(key);
        if (it == FFolders.end()) return;
        const int wd = it->second.Watch;
        FFolders.erase(it);
        auto watched = FWatched.find(wd);
        if (watched == FWatched.end()) return;
        auto& keys = watched->second;
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        if (!keys.empty()) return;
        FWatched.erase(watched);
        if (!watchGone) FNotices.Unwatch(wd);
    }

    void DropWatch(int wd, bool watchGone) {
        auto watched = FWatched.find(wd);
        if (watched == FWatched.end()) return;
        const std::vector<std::string> keys = watched->second;
        for (const auto& key : keys) Drop(key, watchGone);
    }

    void DropLeastUsed() {
        auto least = std::min_element(FFolders.begin(), FFolders.end(),
                                      [](const auto& a, const auto& b) { return a.second.Used < b.second.Used; });
        if (least != FFolders.end()) Drop(std::string(least->first), false);
    }

    TChangeNotices FNotices;
    unsigned long long FClock = 0;
    std::unordered_map<std::string, TListing> FFolders;
    std::unordered_map<int, std::vector<std::string>> FWatched;  // watch -> the folders listed through it
};

TListings& Listings() {
    static TListings listings;
    return listings;
}

// Equal without case to `lower`, a name in lower case; most names are plain ASCII and compare bytewise.
bool SameWithoutCase(std::string_view name, const std::string& lower) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               });
    }
    return AnsiLowerCase(name) == lower;
}

// The answer from the disk itself, for a folder whose changes nobody reports: the name as written, else a
// scan of the folder.
std::string LookOnDisk(const std::string& dir, const std::string& folder, const std::string& name) {
    struct stat st;
    if (::lstat((dir + name).c_str(), &st) == 0) return name;
    const std::string lower = AnsiLowerCase(name);
    std::string first;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return first;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != ".." && (first.empty() || n < first) && SameWithoutCase(n, lower)) first = n;
    }
    ::closedir(d);
    return first;
}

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
    const std::string folder = dir.empty() ? "." : dir;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return std::string();
    {
        auto& listings = Listings();
        std::lock_guard<std::mutex> lock(listings.Lock);
        if (listings.Enabled)
            if (const TListing* listing = listings.Current(dir, folder, st)) return listing->Find(name);
    }
    return LookOnDisk(dir, folder, name);
}

void SetFolderListingsEnabled(bool enabled) {
    auto& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.Lock);
    listings.Enabled = enabled;
    if (!enabled) listings.Reset();
}

}  // namespace rtl::detail
