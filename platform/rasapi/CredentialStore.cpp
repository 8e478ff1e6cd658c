#include "platform/rasapi/CredentialStore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/kernel/FileSnapshot.h"
#include "platform/rasapi/FileIo.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"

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

void Credentials::wipe() {
    kernel::wipeString(userName);
    kernel::wipeString(domain);
    kernel::wipeString(callbackNumber);
    kernel::wipeString(password);
    passwordKept = false;
}

CredentialStore::~CredentialStore() { clear(); }

void CredentialStore::clear() {
    for (auto& [key, value] : entries_) value.second.wipe();
    entries_.clear();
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
    std::string text;
    const ReadResult read = readWholeFile(file, text);
    if (read != ReadResult::Ok) return readFailure(read);
    dropForeignBits(file);
    const DWORD result = parse(text);
    kernel::wipeString(text);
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
        std::string name;
        Credentials c;
        if (parts.size() != 6 || (parts[4] != "0" && parts[4] != "1") ||
            !unescape(parts[0], name) || !unescape(parts[1], c.userName) ||
            !unescape(parts[2], c.domain) || !unescape(parts[3], c.callbackNumber) ||
            !unescape(parts[5], c.password) || name.empty()) {
            c.wipe();
            kernel::wipeString(name);
            result = ERROR_CORRUPT_PHONEBOOK;
            break;
        }
        c.passwordKept = parts[4] == "1";
        set(name, c);
        c.wipe();
    }
    if (result != ERROR_SUCCESS) clear();
    return result;
}

std::string CredentialStore::text() const {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, value] : entries_) {
        const Credentials& c = value.second;
        text += escape(value.first) + '\t' + escape(c.userName) + '\t' + escape(c.domain) + '\t' +
                escape(c.callbackNumber) + '\t' + (c.passwordKept ? "1" : "0") + '\t' +
                escape(c.passwordKept ? c.password : std::string()) + '\n';
    }
    return text;
}

DWORD CredentialStore::save() const {
    const std::string dir = folder();
    if (!keepFolderPrivate(dir)) {
        forgetCurrent();
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    }
    std::string content = text();
    const DWORD written = kernel::replaceFile(dir + "/dialparams", content, 0600);
    kernel::wipeString(content);
    forgetCurrent();
    if (written != ERROR_SUCCESS) return ERROR_CANNOT_WRITE_PHONEBOOK;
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
    return result;
}

void CredentialStore::forgetCurrent() { currentState().forget(); }

std::optional<Credentials> CredentialStore::get(std::string_view entry) const {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) return std::nullopt;
    return it->second.second;
}

void CredentialStore::set(std::string_view entry, const Credentials& c) {
    auto& slot = entries_[keyOf(entry)];
    slot.second.wipe();
    slot.first = std::string(entry);
    slot.second = c;
    if (!slot.second.passwordKept) kernel::wipeString(slot.second.password);
}

void CredentialStore::remove(std::string_view entry) {
    const auto it = entries_.find(keyOf(entry));
    if (it == entries_.end()) return;
    it->second.second.wipe();
    entries_.erase(it);
}

void CredentialStore::rename(std::string_view from, std::string_view to) {
    const auto it = entries_.find(keyOf(from));
    if (it == entries_.end()) {
        remove(to);
        return;
    }
    Credentials c = it->second.second;
    remove(from);
    set(to, c);
    c.wipe();
}

}  // namespace rasapi
