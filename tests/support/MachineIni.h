#pragma once
// The text of "VT5.ini" for the tests' sandbox installations.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using TIniKeys = std::vector<std::pair<std::string, std::string>>;

// "[name]" and one "key=value" line a key, each line ending in eol.
inline std::string IniSection(const std::string& name, const TIniKeys& keys, const std::string& eol = "\n") {
    std::string text = "[" + name + "]" + eol;
    for (const auto& [key, value] : keys) text += key + "=" + value + eol;
    return text;
}

// The five folder keys of "Directories", each naming its folder under root with a trailing delimiter.
inline TIniKeys InstallationFolders(const std::filesystem::path& root) {
    auto dir = [&](const char* relative) { return (root / relative).string() + "/"; };
    return {{"Data", dir("data")},
            {"MorbeckBatches", dir("batches")},
            {"MorbeckSkipped", dir("skipped")},
            {"MorbeckDiscarded", dir("discarded")},
            {"ImageArchive", dir("archive")}};
}

// "Log4Zerin" keys that write every line at debug level into logFile as "<caller>: <message>".
inline TIniKeys DebugLogging(const std::filesystem::path& logFile) {
    return {{"root.level", "debug"}, {"root.appender", "file[" + logFile.string() + "]"}, {"root.format", "%N: %M"}};
}
