// Registry keys and values kept in text files, one file per hive.
//
// Hives live in $QV_REGISTRY_DIR, else $XDG_CONFIG_HOME/quorvel, else
// ~/.config/quorvel: "local-machine.reg" and "current-user.reg". Every
// operation reads the file afresh, so two processes see each other's writes;
// every change rewrites the file atomically under a lock shared between
// processes. Key paths use '\' between names; key and value names compare
// without regard to ASCII case and keep the case they were created with.
// Text is UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "wintypes.h"

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_KEY_DELETED = 1018;

// An open key: the hive and the key's path below it.
class CRegKey {
public:
    CRegKey() = default;

    // Opens the key below the hive, making it and its missing parents.
    LONG Create(HKEY hive, const std::string& subKey);
    // Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
    LONG Open(HKEY hive, const std::string& subKey);
    // The same, below an open key.
    LONG Create(const CRegKey& parent, const std::string& subKey);
    LONG Open(const CRegKey& parent, const std::string& subKey);
    void Close();
    bool IsOpen() const { return m_hive != 0; }

    LONG SetStringValue(const std::string& name, const std::string& value);
    LONG SetDWORDValue(const std::string& name, DWORD value);
    // ERROR_FILE_NOT_FOUND for a missing value, ERROR_INVALID_DATA for a
    // value of the other type.
    LONG QueryStringValue(const std::string& name, std::string& value) const;
    LONG QueryDWORDValue(const std::string& name, DWORD& value) const;
    // The value's type (REG_SZ or REG_DWORD).
    LONG QueryValueType(const std::string& name, DWORD& type) const;
    LONG DeleteValue(const std::string& name);
    // Deletes a direct sub-key that has no sub-keys of its own
    // (ERROR_ACCESS_DENIED otherwise), with its values.
    LONG DeleteSubKey(const std::string& name);

    HKEY GetHive() const { return m_hive; }
    const std::string& GetPath() const { return m_path; }

private:
    HKEY m_hive = 0;
    std::string m_path;  // normalised, '\' between names; empty for the hive itself
};

// The folder that holds the hive files (no trailing '/').
std::string GetRegistryFolder();
// The file of a hive; empty for an unknown hive.
std::string GetRegistryHiveFile(HKEY hive);
