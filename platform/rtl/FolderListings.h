#pragma once
// The lookups of names without regard to case that the file functions share; not for use outside
// platform/rtl.
#include <string>
#include <vector>

namespace rtl::detail {

// The names in a folder ("" is the current one), sorted by bytes; empty when it cannot be read.
std::vector<std::string> ListNames(const std::string& dir);

// The spelling on disk of `name` in `dir` (which ends with a delimiter or is empty), compared without
// case; the first such spelling in byte order, empty when there is none.
std::string FindSpelling(const std::string& dir, const std::string& name);

}  // namespace rtl::detail
