#pragma once
// The registry: a small store of string values in the file "Registry.ini" of the Windows directory.
//
// The store is an INI file. A registry key is a section named by its root key and its path, joined by
// backslashes; a string value is a line of its name, an equals sign and its data:
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Quenmar\Cindral]
//     path=/opt/cindral/
//
// Key paths and value names compare without regard to case, as in the registry; a key exists when its
// section holds at least one value. The store is only read here.
#include <cstdint>
#include <string>

namespace rtl {

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

class TRegistry {
public:
    // Starts on HKEY_CURRENT_USER with no key open.
    TRegistry() = default;

    // The store's file: "Registry.ini" in the Windows directory.
    static std::string StoreFileName();

    // Closes the open key.
    void SetRootKey(HKEY value);

    // Opens an existing key, given by its path below the root key, for reading; False when the key
    // does not exist.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();

    // The string value of the open key; empty when the value is absent or no key is open.
    std::string ReadString(const std::string& name) const;

private:
    std::string SectionName(const std::string& path) const;

    HKEY FRootKey = HKEY_CURRENT_USER;
    std::string FCurrentPath;
    bool FOpen = false;
};

}  // namespace rtl
