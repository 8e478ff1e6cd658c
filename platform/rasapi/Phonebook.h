// SPDX-License-Identifier: GPL-3.0-or-later
// The default phonebook, rasphone.pbk in the system root: one INI section per entry in file
// order, with PhoneNumber=, Device= and Protocols= (the projections the entry negotiates).
// Device= is the simulated modem ("Modem", "modem" or none) or a serial line under /dev/,
// for which the modem keys (platform/modem/EntryKeys.h: Speed=, InitString=, ...) set up
// the modem and the call.
// Secrets never live here; they belong to the credential store. Read in the strict mode of
// the one INI document (damage gives 625), written by the one atomic writer, which keeps the
// file's mode and writes through a symbolic link to its target.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/modem/EntryKeys.h"
#include "platform/win32/Win32Types.h"

namespace rasapi {

// What a read that gave no text means to RAS: 621 for a file that cannot be opened, 625 for
// one that is damaged (a FIFO or device in its place, or far too large); 0 for Ok and Missing.
// The phonebook's and the credential store's reads alike.
DWORD readFailure(kernel::ReadResult r);

inline constexpr const char* kDefaultDevice = "Modem";
inline constexpr const char* kDefaultProtocols = "IP";

struct PhonebookEntry {
    std::string name;
    std::string phoneNumber;
    std::string device = kDefaultDevice;
    std::string protocols = kDefaultProtocols;
    // The modem keys as written, in the order of modem::keys::kAll; "" when absent. The
    // connection manager reads them with their defaults. add() and update() write each that
    // is not empty and remove each that is.
    std::array<std::string, modem::keys::kAll.size()> modem;

    // The value of the modem key `key` ("" for a name that is none).
    const std::string& modemValue(std::string_view key) const;
    void setModemValue(std::string_view key, std::string value);
};

class Phonebook {
public:
    static std::string path();
    // The lock file that serialises read-modify-write of the phonebook between processes.
    static std::string lockPath();

    // 0, 621 (cannot be read) or 625 (damaged). A missing file is an empty phonebook.
    DWORD load();
    // 0 or 624 (cannot be written).
    DWORD save() const;

    // The phonebook as the file holds it now, for reading only: the same result as load(), but
    // parsed again only when the file may have changed (FileSnapshot), so that a caller asking
    // once per entry costs the same per entry whatever the phonebook's size. A read-modify-
    // write takes load() under the lock instead.
    static DWORD current(std::shared_ptr<const Phonebook>& out);
    // Drops what current() keeps (every save() does so).
    static void forgetCurrent();

    const std::vector<std::string>& entryNames() const { return doc_.sectionNames(); }
    std::optional<PhonebookEntry> entry(std::string_view name) const;
    bool contains(std::string_view name) const;
    // The entry's phone number alone ("" when it has none), nullopt when there is no entry:
    // what reading its dial parameters needs, for every entry of a refresh.
    std::optional<std::string> phoneNumber(std::string_view name) const;

    void add(const PhonebookEntry& e);
    // Renames and rewrites the entry `current`; false when it is missing.
    bool update(std::string_view current, const PhonebookEntry& e);
    // Removes the entry; false when it is missing.
    bool remove(std::string_view name);
    void setPhoneNumber(std::string_view name, std::string_view number);

private:
    void writeModemKeys(const PhonebookEntry& e);
    kernel::IniDocument doc_;
};

// The projection bits of a Protocols= value ("IP, IPX, NBF, AMB", any case).
DWORD protocolMask(std::string_view protocols);

}  // namespace rasapi
