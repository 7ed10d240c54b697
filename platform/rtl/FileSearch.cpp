// Files and folders found by a name mask: "*" and "?" without regard to case, sorted by name, each with its
// size, time and attributes.
#include "platform/rtl/FileSystem.h"

#include "platform/rtl/FolderListings.h"
#include "platform/rtl/Forks.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <ctime>

namespace rtl {

namespace {

TDateTime UnixToLocalDateTime(time_t t) {
    tm local{};
    LocalTime(t, local);
    // Seconds beyond 59 are clamped, and sub-second time is dropped.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

bool MatchFrom(std::string_view name, size_t n, std::string_view mask, size_t m) {
    while (m < mask.size()) {
        char c = mask[m];
        if (c == '*') {
            while (m < mask.size() && mask[m] == '*') ++m;
            if (m == mask.size()) return true;
            // Tries every split of the rest of the name, from empty to all of it, backtracking
            // through the recursion.
            for (size_t k = n; k <= name.size(); ++k)
                if (MatchFrom(name, k, mask, m)) return true;
            return false;
        }
        if (n >= name.size()) return false;
        if (c != '?' &&
            std::toupper(static_cast<unsigned char>(c)) != std::toupper(static_cast<unsigned char>(name[n])))
            return false;
        ++n;
        ++m;
    }
    // The mask is used up, so the name must be as well.
    return n == name.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // These two match every name, including names without a dot.
    if (mask == "*" || mask == "*.*") return true;
    // A trailing dot admits only names without any dot: "abc." matches "abc" but not "a.c".
    if (!mask.empty() && mask.back() == '.') {
        if (name.find('.') != std::string_view::npos) return false;
        mask.remove_suffix(1);
    }
    return MatchFrom(name, 0, mask, 0);
}

std::vector<TSearchRec> FindFiles(std::string_view pathMask, int attr) {
    std::string dir = ExtractFilePath(pathMask);
    std::string mask = ExtractFileName(pathMask);
    std::string resolved = ResolvePath(dir);
    std::vector<TSearchRec> found;
    for (const auto& name : detail::ListNames(resolved)) {
        if (!MatchesMask(name, mask)) continue;
        struct stat st;
        // stat follows symbolic links; entries it cannot read are left out.
        if (::stat((resolved + name).c_str(), &st) != 0) continue;
        TSearchRec r;
        r.Name = name;
        if (S_ISDIR(st.st_mode)) {
            // Folders appear only when attr asks for faDirectory; files appear whatever attr
            // holds.
            if (!(attr & faDirectory)) continue;
            r.Attr = faDirectory;
        } else {
            r.Attr = faArchive;
            r.Size = st.st_size;
        }
        if (!name.empty() && name[0] == '.') r.Attr |= faHidden;
        // Marked read-only when this process may not write the entry.
        if (::access((resolved + name).c_str(), W_OK) != 0) r.Attr |= faReadOnly;
        r.Time = UnixToLocalDateTime(st.st_mtime);
        found.push_back(std::move(r));
    }
    // The stable sort keeps listing order among names that CompareText ranks equal.
    std::stable_sort(found.begin(), found.end(),
                     [](const TSearchRec& a, const TSearchRec& b) { return CompareText(a.Name, b.Name) < 0; });
    return found;
}

}  // namespace rtl
