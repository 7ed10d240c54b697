#pragma once
// The lookups of names without regard to case that the file functions share; not for use outside
// platform/rtl.

#include <string>
#include <vector>

namespace rtl::detail {

// The names in a folder ("" is the current one), sorted by bytes; empty when it cannot be read.
std::vector<std::string> ListNames(const std::string& dir);

// The spelling on disk of `name` in `dir` (which ends with a delimiter or is empty), compared without
// case: `name` itself when the folder holds it, otherwise the first such spelling in byte order; empty
// when there is none. Always what a look at the folder at the time of the call gives.
std::string FindSpelling(const std::string& dir, const std::string& name);

// For benchmarks only: with False no folder listing is kept and every lookup looks at the disk, as on a
// file system that reports no changes.
void SetFolderListingsEnabled(bool enabled);

}  // namespace rtl::detail
