// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasapi/CredentialStore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/kernel/FileSnapshot.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/SecretService.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"
#include "platform/win32/Wipe.h"

namespace rasapi {

namespace {

constexpr std::string_view kHeader = "telvane-credentials 1";

// Fields are separated by tabs; %, tab, CR, LF and NUL are written as %XX.
std::string escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '\t' || c == '\r' || c == '\n' || c == 0) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescape(std::string_view s, std::string& out) {
    out.clear();
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        const int hi = nibble(s[i + 1]), lo = nibble(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const auto tab = line.find('\t', pos);
        if (tab == std::string_view::npos) {
            parts.push_back(line.substr(pos));
            return parts;
        }
        parts.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
    }
}

}  // namespace

void SimPin::wipe() {
    win32::wipe(pin);
    refused = false;
}

void Credentials::wipe() {
    win32::wipe(userName);
    win32::wipe(domain);
    win32::wipe(callbackNumber);
    win32::wipe(password);
    passwordKept = false;
}

CredentialStore::~CredentialStore() { clear(); }

void CredentialStore::clear() {
    for (auto& [key, slot] : entries_) {
        slot.c.wipe();
        win32::wipe(slot.pin);
    }
    entries_.clear();
    staleItems_.clear();
    stalePinItems_.clear();
}

std::string CredentialStore::folder() { return win32::systemPath("credentials"); }
std::string CredentialStore::path() { return folder() + "/dialparams"; }
std::string CredentialStore::lockPath() { return folder() + "/.lock"; }

CredentialStore::Key CredentialStore::keyOf(std::string_view entry) {
    return Key{kernel::foldName(entry)};
}

namespace {

// Permission bits the store's folder and file never keep: the group's and everyone else's.
constexpr mode_t kNotPrivate = 077;

// Takes the group's and others' bits from a file or folder of the store; never adds one, so
// a store the user made read-only stays read-only and its writes fail.
void dropForeignBits(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & kNotPrivate)) {
        ::chmod(path.c_str(), st.st_mode & 07777 & ~kNotPrivate);
    }
}

// The store's folder exists and is the user's alone, whatever was done to it.
bool keepFolderPrivate(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // the common case: one call
        if (st.st_mode & kNotPrivate) ::chmod(dir.c_str(), st.st_mode & 07777 & ~kNotPrivate);
        return true;
    }
    const bool made = win32::makeDirs(dir, 0700);
    dropForeignBits(dir);
    return made;
}

// Removes the temporary files an earlier writer of the store named "dialparams.XXXXXX" and
// left behind after a crash: they hold secrets outside the store.
void removeLegacyTemporaries(const std::string& dir);

// Every copy of the store a writer that died left beside it, in today's writer's pattern and
// an earlier version's.
void removeLeftovers(const std::string& dir) {
    kernel::removeLeftTemporaries(dir + "/dialparams");
    removeLegacyTemporaries(dir);
}

void removeLegacyTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() == 17 && name.starts_with("dialparams.")) {
            ::unlinkat(::dirfd(d), e->d_name, 0);
        }
    }
    ::closedir(d);
}

}  // namespace

DWORD CredentialStore::load() {
    clear();
    const std::string dir = folder();
    const std::string file = dir + "/dialparams";
    keepFolderPrivate(dir);
    removeLeftovers(dir);
    std::string text;
    const kernel::ReadResult read = kernel::readWholeFile(file, text);
    if (read != kernel::ReadResult::Ok) return readFailure(read);
    dropForeignBits(file);
    const DWORD result = parse(text);
    win32::wipe(text);
    return result;
}

DWORD CredentialStore::parse(std::string_view text) {
    clear();
    DWORD result = ERROR_SUCCESS;
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (first) {
            first = false;
            if (line != kHeader) {
                result = ERROR_CORRUPT_PHONEBOOK;
                break;
            }
            continue;
        }
        if (line.empty()) continue;
        const auto parts = splitTabs(line);
        std::string name, last, pin;
        Credentials c;
        // The password flag: 0 none, 1 in the last field, 2 in the keyring under the entry
        // attribute the last field names. A SIM PIN follows in two fields more: its flag (1 in
        // the field after it, 2 in the keyring under the entry attribute that field names; an
        // r behind it when the SIM refused it) and the PIN or that attribute.
        const std::string_view pinFlag = parts.size() == 8 ? parts[6] : std::string_view();
        const bool pinInKeyring = !pinFlag.empty() && pinFlag[0] == '2';
        const bool pinFlagValid =
            parts.size() == 6 ||
            (parts.size() == 8 && (pinFlag == "1" || pinFlag == "2" || pinFlag == "1r" ||
                                   pinFlag == "2r") &&
             unescape(parts[7], pin) && !pin.empty());
        if ((parts.size() != 6 && parts.size() != 8) || !pinFlagValid ||
            (parts[4] != "0" && parts[4] != "1" && parts[4] != "2") ||
            !unescape(parts[0], name) || !unescape(parts[1], c.userName) ||
            !unescape(parts[2], c.domain) || !unescape(parts[3], c.callbackNumber) ||
            !unescape(parts[5], last) || name.empty() || (parts[4] == "2" && last.empty())) {
            c.wipe();
            win32::wipe(name);
            win32::wipe(last);
            win32::wipe(pin);
            result = ERROR_CORRUPT_PHONEBOOK;
            break;
        }
        c.passwordKept = parts[4] != "0";
        if (parts[4] == "1") c.password = last;
        Slot& slot = put(name, c);
        if (parts[4] == "2") {
            slot.inKeyring = true;
            slot.keyringEntry = last;
        }
        if (!pinFlag.empty()) {
            slot.pinKept = true;
            slot.pinRefused = pinFlag.size() == 2;
            slot.pinInKeyring = pinInKeyring;
            if (pinInKeyring) {
                slot.pinKeyringEntry = pin;
            } else {
                slot.pin = pin;
            }
        }
        c.wipe();
        win32::wipe(last);
        win32::wipe(pin);
    }
    if (result != ERROR_SUCCESS) clear();
    return result;
}

namespace {

// Where a slot keeps its SIM PIN: none, in the file, or in the keyring under an attribute.
struct PinPlace {
    bool kept = false;
    bool refused = false;
    bool inKeyring = false;
    const std::string* value = nullptr;  // the PIN, or the keyring's entry attribute
};

std::string lineOf(const std::string& name, const Credentials& c, bool inKeyring,
                   const std::string& keyringEntry, const PinPlace& pin) {
    const char* flag = inKeyring ? "2" : (c.passwordKept ? "1" : "0");
    std::string line = escape(name) + '\t' + escape(c.userName) + '\t' + escape(c.domain) +
                       '\t' + escape(c.callbackNumber) + '\t' + flag + '\t' +
                       escape(inKeyring ? keyringEntry
                                        : (c.passwordKept ? c.password : std::string()));
    if (pin.kept) {
        line += std::string("\t") + (pin.inKeyring ? "2" : "1") + (pin.refused ? "r" : "") +
                '\t' + escape(*pin.value);
    }
    return line + '\n';
}

}  // namespace

std::string CredentialStore::text() const {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, slot] : entries_) {
        const PinPlace pin{slot.pinKept, slot.pinRefused, slot.pinInKeyring,
                           slot.pinInKeyring ? &slot.pinKeyringEntry : &slot.pin};
        text += lineOf(slot.name, slot.c, slot.inKeyring, slot.keyringEntry, pin);
    }
    return text;
}

DWORD CredentialStore::save() {
    const std::string dir = folder();
    if (!keepFolderPrivate(dir)) {
        forgetCurrent();
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    }
    // Every password the file would hold goes to the keyring first, when it answers; the file
    // then names it as kept there. One the keyring does not take stays in the file.
    bool toKeyring = !staleItems_.empty() || !stalePinItems_.empty();
    for (const auto& [key, slot] : entries_)
        toKeyring |= (slot.c.passwordKept && !slot.inKeyring) || (slot.pinKept && !slot.pinInKeyring);
    toKeyring = toKeyring && keyring::available();
    std::vector<const Key*> moved, movedPins;
    std::string content(kHeader);
    content += '\n';
    for (const auto& [key, slot] : entries_) {
        bool inKeyring = slot.inKeyring;
        std::string item = slot.keyringEntry;
        if (toKeyring && slot.c.passwordKept && !slot.inKeyring &&
            keyring::store({dir, slot.name, slot.c.userName}, slot.c.password)) {
            moved.push_back(&key);
            inKeyring = true;
            item = slot.name;
        }
        PinPlace pin{slot.pinKept, slot.pinRefused, slot.pinInKeyring,
                     slot.pinInKeyring ? &slot.pinKeyringEntry : &slot.pin};
        if (toKeyring && slot.pinKept && !slot.pinInKeyring &&
            keyring::store({dir, slot.name, {}, true}, slot.pin)) {
            movedPins.push_back(&key);
            pin.inKeyring = true;
            pin.value = &slot.name;
        }
        std::string line = lineOf(slot.name, slot.c, inKeyring, item, pin);
        content += line;
        win32::wipe(line);
    }
    const DWORD written = kernel::replaceFile(dir + "/dialparams", content, 0600);
    win32::wipe(content);
    forgetCurrent();
    if (written != ERROR_SUCCESS) return ERROR_CANNOT_WRITE_PHONEBOOK;
    for (const Key* key : moved) {
        Slot& slot = entries_.at(*key);
        slot.inKeyring = true;
        slot.keyringEntry = slot.name;
        win32::wipe(slot.c.password);
    }
    for (const Key* key : movedPins) {
        Slot& slot = entries_.at(*key);
        slot.pinInKeyring = true;
        slot.pinKeyringEntry = slot.name;
        win32::wipe(slot.pin);
    }
    // The items the file no longer names leave the keyring.
    if (toKeyring) {
        for (const auto& [entry, user] : staleItems_) {
            bool named = false;
            for (const auto& [key, slot] : entries_)
                named |= slot.inKeyring && slot.keyringEntry == entry && slot.c.userName == user;
            if (!named) (void)keyring::remove({dir, entry, user});
        }
        for (const std::string& entry : stalePinItems_) {
            bool named = false;
            for (const auto& [key, slot] : entries_)
                named |= slot.pinInKeyring && slot.pinKeyringEntry == entry;
            if (!named) (void)keyring::remove({dir, entry, {}, true});
        }
    }
    staleItems_.clear();
    stalePinItems_.clear();
    removeLegacyTemporaries(dir);
    return ERROR_SUCCESS;
}

namespace {
kernel::ParsedFile<CredentialStore>& currentState() {
    static kernel::ParsedFile<CredentialStore> c{ERROR_CANNOT_OPEN_PHONEBOOK,
                                                 ERROR_CORRUPT_PHONEBOOK, true, kNotPrivate};
    return c;
}
}  // namespace

DWORD CredentialStore::current(std::shared_ptr<const CredentialStore>& out) {
    const std::string dir = folder();
    bool vouched = false;
    const DWORD result = currentState().current(
        dir + "/dialparams",
        [](CredentialStore& store, const std::string& text) { return store.parse(text); }, out,
        &vouched);
    // A folder loosened by hand is made private again whenever it holds a secret; a store
    // that is missing or empty, or whose folder the watches vouch for, costs no look at it.
    if (result == ERROR_SUCCESS && out && !out->entries_.empty() && !vouched)
        keepFolderPrivate(dir);
    // What a killed save left goes the first time this process opens the store, not only at
    // the next save.
    static std::mutex cleanedMutex;
    static std::set<std::string> cleaned;
    {
        std::lock_guard lock(cleanedMutex);
        if (cleaned.insert(dir).second) removeLeftovers(dir);
    }
    return result;
}

void CredentialStore::forgetCurrent() { currentState().forget(); }

std::optional<Credentials> CredentialStore::get(std::string_view entry) const {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) return std::nullopt;
    const Slot& slot = it->second;
    Credentials c = slot.c;
    if (slot.inKeyring) {
        std::string password;
        c.passwordKept = keyring::lookup({folder(), slot.keyringEntry, c.userName}, password);
        c.password = password;
        win32::wipe(password);
    }
    return c;
}

void CredentialStore::forgetKeyringItem(const Slot& slot) {
    if (slot.inKeyring) staleItems_.emplace_back(slot.keyringEntry, slot.c.userName);
}

void CredentialStore::forgetPinItem(const Slot& slot) {
    if (slot.pinInKeyring) stalePinItems_.push_back(slot.pinKeyringEntry);
}

bool CredentialStore::takePinFromKeyring(Slot& slot) {
    if (!slot.pinInKeyring) return true;
    std::string pin;
    if (!keyring::lookup({folder(), slot.pinKeyringEntry, {}, true}, pin)) return false;
    stalePinItems_.push_back(slot.pinKeyringEntry);
    slot.pin = pin;
    slot.pinInKeyring = false;
    slot.pinKeyringEntry.clear();
    win32::wipe(pin);
    return true;
}

std::optional<SimPin> CredentialStore::simPin(std::string_view entry) const {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end() || !it->second.pinKept) return std::nullopt;
    const Slot& slot = it->second;
    SimPin out;
    out.refused = slot.pinRefused;
    if (!slot.pinInKeyring) {
        out.pin = slot.pin;
    } else if (!keyring::lookup({folder(), slot.pinKeyringEntry, {}, true}, out.pin)) {
        return std::nullopt;
    }
    return out;
}

bool CredentialStore::keepsSimPin(std::string_view entry, bool* refused) const {
    const auto it = entries_.find(keyOf(entry));
    const bool kept = it != entries_.end() && it->second.pinKept;
    if (refused) *refused = kept && it->second.pinRefused;
    return kept;
}

void CredentialStore::setSimPin(std::string_view entry, const std::string& pin) {
    auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) {
        it = entries_.emplace(keyOf(entry), Slot{}).first;
        it->second.name = std::string(entry);
    }
    Slot& slot = it->second;
    forgetPinItem(slot);
    win32::wipe(slot.pin);
    slot.pin = pin;
    slot.pinKept = true;
    slot.pinRefused = false;
    slot.pinInKeyring = false;
    slot.pinKeyringEntry.clear();
}

void CredentialStore::markSimPinRefused(std::string_view entry) {
    const auto it = entries_.find(keyOf(entry));
    if (it != entries_.end() && it->second.pinKept) it->second.pinRefused = true;
}

void CredentialStore::forgetSimPin(std::string_view entry) {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) return;
    Slot& slot = it->second;
    forgetPinItem(slot);
    win32::wipe(slot.pin);
    slot.pinKept = slot.pinRefused = slot.pinInKeyring = false;
    slot.pinKeyringEntry.clear();
}

CredentialStore::Slot& CredentialStore::put(std::string_view entry, const Credentials& c) {
    Slot& slot = entries_[keyOf(entry)];
    slot.c.wipe();
    slot.name = std::string(entry);
    slot.c = c;
    slot.inKeyring = false;
    slot.keyringEntry.clear();
    if (!slot.c.passwordKept) win32::wipe(slot.c.password);
    return slot;
}

void CredentialStore::set(std::string_view entry, const Credentials& c) {
    if (const auto it = entries_.find(keyOf(entry)); it != entries_.end())
        forgetKeyringItem(it->second);
    put(entry, c);
}

void CredentialStore::remove(std::string_view entry) {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) return;
    forgetKeyringItem(it->second);
    forgetPinItem(it->second);
    it->second.c.wipe();
    win32::wipe(it->second.pin);
    entries_.erase(it);
}

void CredentialStore::rename(std::string_view from, std::string_view to) {
    const auto it = entries_.find(keyOf(from));
    if (it == entries_.end()) {
        remove(to);
        return;
    }
    Slot moved = it->second;
    it->second.c.wipe();
    win32::wipe(it->second.pin);
    entries_.erase(it);
    // The PIN moves as the password does; where the keyring does not answer now, the entry
    // keeps naming the old item.
    takePinFromKeyring(moved);
    if (moved.inKeyring) {
        // The item moves to the new name with the next save; where the keyring does not answer
        // now, the entry keeps naming the old item.
        std::string password;
        if (keyring::lookup({folder(), moved.keyringEntry, moved.c.userName}, password)) {
            staleItems_.emplace_back(moved.keyringEntry, moved.c.userName);
            moved.c.password = password;
            moved.inKeyring = false;
            moved.keyringEntry.clear();
        }
        win32::wipe(password);
    }
    remove(to);
    Slot& slot = entries_[keyOf(to)];
    slot = moved;
    slot.name = std::string(to);
    moved.c.wipe();
    win32::wipe(moved.pin);
}

}  // namespace rasapi
