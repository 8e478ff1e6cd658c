// SPDX-License-Identifier: GPL-3.0-or-later
// The per-entry secrets of the phonebook (user name, domain, callback number, password) in a
// store that only the user can read: <root>/credentials (mode 0700) holding one file of mode
// 0600, replaced atomically on every change. Entry names match without regard to letter
// case by the file layer's one rule (kernel/CaseFold.h). Nothing of it ever reaches the phonebook
// or a log.
//
// Where the desktop's keyring answers (SecretService.h), a save puts every kept password there
// instead, a password that was in the file included, and the file keeps only that the password
// is in the keyring; get() then reads it from the keyring. Without a keyring the file keeps the
// passwords as it always did, and an entry whose password is in a keyring that no longer
// answers reads as one without a password.
//
// A mobile-broadband entry's SIM PIN is kept the same way, beside the entry's credentials
// (which a change of them leaves alone), with the mark that the SIM refused it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct SimPin {
    std::string pin;
    bool refused = false;  // the SIM refused it: no dial is given it until a new one is kept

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

    // 0, 621 (cannot be read) or 625 (damaged, also when it is not a regular file). A missing
    // store is empty. Makes the folder (0700) when missing and takes the group's and others'
    // bits from the folder and the file; a store made read-only stays read-only.
    DWORD load();
    // 0 or 624 (also for a read-only store or folder, which is left byte for byte as it was).
    // Written by the one atomic writer: no temporary copy of a secret outlives a crash past
    // the next save. Passwords go to the keyring first, when it answers; the items of removed
    // or replaced entries leave it once the file no longer names them.
    DWORD save();

    // The store's text as load() reads and save() writes it: 0, or 625 (damaged) leaving the
    // store empty. No file is touched.
    DWORD parse(std::string_view text);
    // The text save() writes. It holds the secrets: wipe it after use.
    std::string text() const;

    // The store as the file holds it now, for reading only: the same result and the same
    // care for the modes as load() for a store that holds entries, but parsed again only when
    // the file may have changed (FileSnapshot). A read-modify-write takes load() under the
    // lock instead.
    static DWORD current(std::shared_ptr<const CredentialStore>& out);
    // Drops what current() keeps (every save() does so).
    static void forgetCurrent();

    // The entry's credentials; a password kept in the keyring is read from it.
    std::optional<Credentials> get(std::string_view entry) const;
    void set(std::string_view entry, const Credentials& c);
    void remove(std::string_view entry);
    // Moves the credentials of `from` to `to` (replacing any left under `to`).
    void rename(std::string_view from, std::string_view to);

    // The entry's SIM PIN, read from the keyring where it is kept there; nothing when none is
    // kept, or when the keyring that keeps it does not answer.
    std::optional<SimPin> simPin(std::string_view entry) const;
    // Whether a PIN is kept for the entry (and whether it is marked refused), without asking
    // the keyring.
    bool keepsSimPin(std::string_view entry, bool* refused = nullptr) const;
    // Keeps `pin` for the entry, not refused.
    void setSimPin(std::string_view entry, const std::string& pin);
    void markSimPinRefused(std::string_view entry);
    void forgetSimPin(std::string_view entry);

private:
    struct Key {
        std::string folded;
        bool operator<(const Key& o) const { return folded < o.folded; }
    };
    // One entry: its name as last set, its credentials and, for a password in the keyring
    // (then not held here), the entry attribute of the keyring's item (the user attribute is
    // the user name).
    struct Slot {
        std::string name;
        Credentials c;
        bool inKeyring = false;
        std::string keyringEntry;
        // The SIM PIN, held here unless it is in the keyring under `pinKeyringEntry`.
        std::string pin;
        bool pinKept = false;
        bool pinRefused = false;
        bool pinInKeyring = false;
        std::string pinKeyringEntry;
    };
    static Key keyOf(std::string_view entry);
    void clear();
    // The keyring's item of a slot that has its password there.
    void forgetKeyringItem(const Slot& slot);
    // ... and of a slot that has its SIM PIN there.
    void forgetPinItem(const Slot& slot);
    // Brings a PIN kept in the keyring into the slot, so that it can move with it; false when
    // the keyring does not answer.
    bool takePinFromKeyring(Slot& slot);
    Slot& put(std::string_view entry, const Credentials& c);

    std::map<Key, Slot> entries_;
    // Keyring items of entries removed or replaced since the load, as (entry, user).
    std::vector<std::pair<std::string, std::string>> staleItems_;
    // SIM PIN items of the keyring that no entry names any more, by their entry attribute.
    std::vector<std::string> stalePinItems_;
};

}  // namespace rasapi
