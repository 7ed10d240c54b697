/*
 * Splits and rebuilds file names on PathDelim from the text alone, without touching the file
 * system. Each function finds the last delimiter, or for extensions the last dot after it, and
 * returns the pieces as new strings.
 */
#include "platform/rtl/SysUtils.h"

namespace rtl {

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    // An empty path becomes the delimiter alone.
    if (s.empty() || s.back() != PathDelim) s += PathDelim;
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    // Only one delimiter goes: "a//" gives "a/".
    if (!s.empty() && s.back() == PathDelim) s.pop_back();
    return s;
}

std::string ExtractFileName(std::string_view path) {
    auto p = path.rfind(PathDelim);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
    auto p = path.rfind(PathDelim);
    // The folder keeps its delimiter: "a/b.txt" gives "a/"; a bare name gives "".
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view path) {
    auto p = path.rfind(PathDelim);
    if (p == std::string_view::npos) return std::string();
    if (p == 0) return "/";  // the root keeps its delimiter
    return std::string(path.substr(0, p));
}

std::string ExtractFileExt(std::string_view path) {
    auto dot = path.rfind('.');
    auto delim = path.rfind(PathDelim);
    // The dot must follow the last delimiter, so "a.b/c" has no extension; "name." gives ".".
    if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim)) return std::string();
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    std::string ext = ExtractFileExt(path);
    // "a/b.txt" with ".log" gives "a/b.log"; a path without an extension just gains the new one.
    return std::string(path.substr(0, path.size() - ext.size())) + std::string(extension);
}

}  // namespace rtl
