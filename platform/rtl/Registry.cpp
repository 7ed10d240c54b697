/*
 * Reads registry string values from an INI store. Every call makes a fresh TIniFile, so each read
 * sees the file as it is at that moment. Opening a key only checks that its section exists and
 * keeps the trimmed path. Reads join the root key name and that path into a section name.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"

namespace rtl {

namespace {

std::string RootKeyName(HKEY key) {
    switch (key) {
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    // An unknown root key has no name, so OpenKeyReadOnly refuses every key under it.
    default: return "";
    }
}

// Drops the backslashes at either end, so "\SOFTWARE\X\" and "SOFTWARE\X" name the same key.
std::string TrimDelimiters(const std::string& path) {
    const auto first = path.find_first_not_of('\\');
    // An empty or all-backslash path gives "", which names the root's own section.
    if (first == std::string::npos) return "";
    return path.substr(first, path.find_last_not_of('\\') - first + 1);
}

}  // namespace

std::string TRegistry::StoreFileName() { return IncludeTrailingPathDelimiter(WindowsDirectory()) + "Registry.ini"; }

void TRegistry::SetRootKey(HKEY value) {
    // The open path belonged to the old root, so it is dropped.
    CloseKey();
    FRootKey = value;
}

std::string TRegistry::SectionName(const std::string& path) const {
    const std::string root = RootKeyName(FRootKey);
    // For example, path "SOFTWARE\X" under HKEY_CURRENT_USER gives "HKEY_CURRENT_USER\SOFTWARE\X".
    return path.empty() ? root : root + "\\" + path;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    CloseKey();
    const std::string path = TrimDelimiters(key);
    if (RootKeyName(FRootKey).empty()) return false;
    TIniFile store(StoreFileName());
    if (!store.SectionExists(SectionName(path))) return false;
    FCurrentPath = path;
    FOpen = true;
    return true;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FOpen = false;
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!FOpen) return "";
    TIniFile store(StoreFileName());
    // The file is read again here, so a section removed since the key was opened simply gives "".
    return store.ReadString(SectionName(FCurrentPath), name, "");
}

}  // namespace rtl
