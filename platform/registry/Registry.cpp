// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/Registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/registry/Hive.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"

namespace {

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Guards openKeys and nextHandle, and stays held during hive reads and writes so that threads take
// turns. It is not recursive: pathOf, ensureHive and loadHive run with it already held and must
// not lock it.
std::mutex mutex;
std::map<HKEY, std::string> openKeys;  // handle -> full key path
// Counting from 0x1000 in steps of 4 keeps 0 free to mean "no handle" and starts far below the
// root constants at 0x80000000. Closing a handle does not hand its number back.
HKEY nextHandle = 0x00001000u;

const char* rootName(HKEY key) {
    switch (key) {
        case HKEY_CLASSES_ROOT:
            return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER:
            return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE:
            return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS:
            return "HKEY_USERS";
        default:
            return nullptr;
    }
}

// The full path of an open key or a root; false for a bad handle. Caller holds the mutex.
bool pathOf(HKEY key, std::string& path) {
    if (const char* root = rootName(key)) {
        path = root;
        return true;
    }
    const auto it = openKeys.find(key);
    if (it == openKeys.end()) return false;
    path = it->second;
    return true;
}

std::string seededHive() {
    const std::string startup = win32::systemPath("Start Menu/Programs/Startup");
    registry::Hive hive;
    // REG_SZ data includes its terminator. It is appended as the character '\0', since appending
    // the literal "\0" would add nothing.
    hive.keys.push_back(
        registry::HiveKey{std::string("HKEY_CURRENT_USER\\") + kShellFolders,
                          {registry::HiveValue{"StartUp", REG_SZ, startup + '\0'}}});
    return registry::writeHive(hive);
}

// Seeds a missing hive and creates the Startup folder it names. A hive that is there, even a
// damaged one, is left alone.
void ensureHive() {
    const std::string path = registry::hivePath();
    struct stat st {};
    // lstat does not follow links, so a dangling link at this path counts as a hive that is there.
    // An error other than ENOENT proves nothing about absence, so it does not lead to seeding
    // either.
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    win32::makeDirs(win32::systemPath("Start Menu/Programs/Startup"), 0755);
    kernel::replaceFile(path, seededHive(), 0600);
}

// The hive as it is now; nullopt when it is missing or damaged.
std::optional<registry::Hive> loadHive() {
    ensureHive();
    std::string text;
    if (kernel::readWholeFile(registry::hivePath(), text) != kernel::ReadResult::Ok) {
        return std::nullopt;
    }
    return registry::parseHive(text);
}

// The shared read-change-write step: a null `value` deletes the named value, otherwise it is set.
// Returns a Win32 error code, 0 for success.
LONG setValue(const std::string& subKey, const std::string& valueName,
              const registry::HiveValue* value) {
    // A line break in a key or value name would end its line in the hive file.
    if (subKey.find_first_of("\r\n") != std::string::npos ||
        valueName.find_first_of("\r\n") != std::string::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ensureHive();
    // Taken before the read and held until after the replacement, so that no other holder of this
    // lock can change the file in between and have its change overwritten.
    const kernel::FolderLock folderLock(registry::hivePath());
    std::string text;
    const kernel::ReadResult read = kernel::readWholeFile(registry::hivePath(), text);
    // A hive that is there but cannot be read is never replaced by one made from nothing.
    if (read == kernel::ReadResult::Failed) return ERROR_ACCESS_DENIED;
    if (read == kernel::ReadResult::Damaged) return ERROR_BADDB;
    // A missing file starts as an empty hive. One that was read but has no valid header gives
    // nullopt and is refused below, so its text is not overwritten.
    std::optional<registry::Hive> hive = read == kernel::ReadResult::Ok
                                             ? registry::parseHive(text)
                                             : std::optional<registry::Hive>(registry::Hive{});
    if (!hive) return ERROR_BADDB;
    const std::string path =
        registry::normaliseKeyPath(std::string("HKEY_CURRENT_USER\\") + subKey);
    registry::HiveKey* key = nullptr;
    // If the file repeats a key, the first section is the one changed. A value set there is also
    // the one findValue meets first.
    for (auto& k : hive->keys) {
        if (registry::keyPathsEqual(k.path, path)) {
            key = &k;
            break;
        }
    }
    if (!value) {
        // Without the key there is nothing to delete, so the file is not rewritten.
        if (!key) return ERROR_SUCCESS;
        std::erase_if(key->values, [&](const registry::HiveValue& v) {
            return kernel::iniNamesEqual(v.name, valueName);
        });
    } else {
        if (!key) {
            hive->keys.push_back(registry::HiveKey{path, {}});
            key = &hive->keys.back();
        }
        bool replaced = false;
        for (auto& v : key->values) {
            if (kernel::iniNamesEqual(v.name, valueName)) {
                // The stored name keeps its spelling: setting "STARTUP" over "StartUp" changes the
                // type and data, not the letters of the name.
                v.type = value->type;
                v.data = value->data;
                replaced = true;
                break;
            }
        }
        if (!replaced) key->values.push_back(*value);
    }
    return static_cast<LONG>(
        kernel::replaceFile(registry::hivePath(), registry::writeHive(*hive), 0600));
}

}  // namespace

namespace registry {

std::string hivePath() { return win32::systemPath("user.reg"); }

LONG setString(const std::string& subKey, const std::string& valueName, const std::string& value) {
    const HiveValue v{valueName, REG_SZ, value + '\0'};
    return setValue(subKey, valueName, &v);
}

LONG setDword(const std::string& subKey, const std::string& valueName, DWORD value) {
    HiveValue v{valueName, REG_DWORD, std::string(4, '\0')};
    // Stores the number lowest byte first whatever the byte order of the machine: 0x01020304
    // becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return setValue(subKey, valueName, &v);
}

LONG deleteValue(const std::string& subKey, const std::string& valueName) {
    return setValue(subKey, valueName, nullptr);
}

}  // namespace registry

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM /*access*/,
                   HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    std::lock_guard<std::mutex> lock(mutex);
    std::string parent;
    if (!pathOf(key, parent)) return ERROR_INVALID_HANDLE;
    const std::string path =
        registry::normaliseKeyPath(parent + "\\" + std::string(subKey ? subKey : ""));
    // Opening a root with a null or empty subkey skips the hive, so it works even while the file
    // is damaged. The handle it gives is an ordinary one: opening from that handle does consult
    // the hive.
    const bool isRoot = rootName(key) != nullptr && path == parent;
    if (!isRoot) {
        const auto hive = loadHive();
        if (!hive || !registry::hiveHasKey(*hive, path)) return ERROR_FILE_NOT_FOUND;
    }
    const HKEY handle = nextHandle;
    nextHandle += 4;
    openKeys.emplace(handle, path);
    *result = handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string path;
    if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
    if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
    const auto hive = loadHive();
    if (!hive) return ERROR_FILE_NOT_FOUND;
    const registry::HiveValue* v = registry::findValue(*hive, path, valueName ? valueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    const DWORD size = static_cast<DWORD>(v->data.size());
    // Set before the size check, so a caller whose buffer is too small still learns the type.
    if (type) *type = v->type;
    if (!data) {
        if (cbData) *cbData = size;
        return ERROR_SUCCESS;
    }
    // cbData cannot be null here, because data without cbData was refused above. For the string
    // "abc" the size is 4, so a buffer of 3 gets ERROR_MORE_DATA and no bytes.
    if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Roots have no entry in openKeys, so they are answered before the map is touched and without
    // the lock.
    if (rootName(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(mutex);
    if (openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}
