// The per-entry secrets of the phonebook (user name, domain, callback number, password) in a
// store that only the user can read: <root>/credentials (mode 0700) holding one file of mode
// 0600, replaced atomically on every change. Nothing of it ever reaches the phonebook or a log.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/Win32Types.h"

namespace rasapi {

struct Credentials {
    std::string userName;
    std::string domain;
    std::string callbackNumber;
    std::string password;
    bool passwordKept = false;

    void wipe();
};

class CredentialStore {
public:
    CredentialStore() = default;
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    static std::string folder();
    static std::string path();
    // Serialises read-modify-write between processes.
    static std::string lockPath();

    // 0, 621 (cannot be read) or 625 (damaged). A missing store is empty.
    DWORD load();
    // 0 or 624.
    DWORD save() const;

    std::optional<Credentials> get(std::string_view entry) const;
    void set(std::string_view entry, const Credentials& c);
    void remove(std::string_view entry);
    // Moves the credentials of `from` to `to` (replacing any left under `to`).
    void rename(std::string_view from, std::string_view to);

private:
    struct Key {
        std::string folded;
        bool operator<(const Key& o) const { return folded < o.folded; }
    };
    static Key keyOf(std::string_view entry);

    std::map<Key, std::pair<std::string, Credentials>> entries_;
};

}  // namespace rasapi
