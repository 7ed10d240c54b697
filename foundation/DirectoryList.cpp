/*
 * Name helpers, and a folder deletion that refuses empty or root paths and then removes each entry
 * before the folder itself.
 */
#include "foundation/DirectoryList.h"

#include "platform/rtl/FileSystem.h"

#include <unistd.h>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace rtl;

std::string ExtractFileNameNoExt(const std::string& fileName) {
    // For "dir/app.tar.gz" this yields "dir/app.tar".
    return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size());
}

std::string CutAtFirstDot(const std::string& text) {
    // For "app.tar.gz" this yields "app".
    auto dot = text.find('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

void DeleteDirectoryTree(const std::string& dir) {
    const std::string prefix = "Error Deleting Entire Directory Tree: ";
    // An empty name would otherwise stand for the root of the file system.
    if (Trim(dir).empty()) throw EDirException(prefix + dir + " No folder name given");
    namespace fs = std::filesystem;
    // "/" comes back empty once its delimiter is cut, so an empty result also means the root.
    std::string resolved = ExcludeTrailingPathDelimiter(ResolvePath(dir));
    std::error_code ec;
    // equivalent also catches the root under another spelling, such as "/tmp/..".
    if (resolved.empty() || fs::equivalent(resolved, "/", ec))
        throw EDirException(prefix + dir + " The root folder is never deleted");

    // equivalent may have set ec for a missing path; left set, it would be reported as a deletion
    // error.
    ec.clear();
    // The entries are listed in full before any is removed.
    std::vector<fs::path> contents;
    for (fs::directory_iterator it(resolved, ec), end; !ec && it != end; it.increment(ec))
        contents.push_back(it->path());
    for (const auto& path : contents) {
        // The loop stops at the first failure, and the remaining entries stay.
        if (ec) break;
        fs::remove_all(path, ec);
    }
    if (ec) throw EDirException(prefix + dir + " " + SysErrorMessage(ec.value()));
    ::rmdir(resolved.c_str());
}
