// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasapi/Phonebook.h"

#include <mutex>
#include <utility>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/FileSnapshot.h"
#include "platform/rasman/ConnectionRecord.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"

namespace rasapi {

// Keeps the phonebook as one INI document in memory and moves it to and from rasphone.pbk.
// Look-ups and edits work on that document, so an edit reaches the disk only through save(). None
// of these methods takes the lock on lockPath(): a caller that changes an entry holds it from
// load() to save(). Readers can share the parsed copy that current() gives them, which save()
// drops.
DWORD readFailure(kernel::ReadResult r) {
    switch (r) {
        case kernel::ReadResult::Failed:
            return ERROR_CANNOT_OPEN_PHONEBOOK;
        case kernel::ReadResult::Damaged:
            return ERROR_CORRUPT_PHONEBOOK;
        case kernel::ReadResult::Missing:
        case kernel::ReadResult::Ok:
            break;
    }
    return ERROR_SUCCESS;
}

std::string Phonebook::path() { return win32::systemPath("rasphone.pbk"); }
std::string Phonebook::lockPath() { return win32::systemPath(".rasphone.lock"); }

namespace {
// The phonebook's text read strictly: damage is reported, never read around.
DWORD parseInto(kernel::IniDocument& doc, std::string_view text) {
    // The document is replaced even when the text is damaged, so after an error its contents must
    // not be saved back.
    doc = kernel::IniDocument::parse(text, kernel::IniDocument::Mode::Strict);
    return doc.damaged() ? ERROR_CORRUPT_PHONEBOOK : ERROR_SUCCESS;
}
}  // namespace

DWORD Phonebook::load() {
    std::string text;
    const kernel::ReadResult read = kernel::readWholeFile(path(), text);
    if (read == kernel::ReadResult::Missing) {
        // Clears what an earlier load() left, so a reused object does not keep the entries of a
        // file that is gone.
        doc_ = kernel::IniDocument();
        return ERROR_SUCCESS;
    }
    if (read != kernel::ReadResult::Ok) return readFailure(read);
    return parseInto(doc_, text);
}

DWORD Phonebook::save() const {
    const DWORD written = kernel::replaceFile(path(), doc_.text(), 0644);
    // Runs after a failed write too, so the next current() does not depend on noticing a change.
    forgetCurrent();
    return written == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_CANNOT_WRITE_PHONEBOOK;
}

namespace {
kernel::ParsedFile<Phonebook>& currentState() {
    // One per process, built by the first call even when several threads make it at once.
    static kernel::ParsedFile<Phonebook> c{ERROR_CANNOT_OPEN_PHONEBOOK, ERROR_CORRUPT_PHONEBOOK};
    return c;
}
}  // namespace

DWORD Phonebook::current(std::shared_ptr<const Phonebook>& out) {
    return currentState().current(
        path(), [](Phonebook& pb, const std::string& text) { return parseInto(pb.doc_, text); },
        out);
}

void Phonebook::forgetCurrent() { currentState().forget(); }

bool Phonebook::contains(std::string_view name) const { return doc_.hasSection(name); }

std::optional<std::string> Phonebook::phoneNumber(std::string_view name) const {
    // Tested apart from the key, since value_or("") would make a missing entry look like one
    // without a number.
    if (!doc_.hasSection(name)) return std::nullopt;
    return doc_.value(name, "PhoneNumber").value_or("");
}

namespace {
// The index of a modem key in kAll, or its size for a name that is none.
std::size_t modemKeyIndex(std::string_view key) {
    const auto& all = modem::keys::kAll;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (kernel::iniNamesEqual(key, all[i])) return i;
    }
    return all.size();
}
}  // namespace

const std::string& PhonebookEntry::modemValue(std::string_view key) const {
    // Static because the method returns a reference, which must outlive the call for an unknown
    // key as well.
    static const std::string none;
    const std::size_t i = modemKeyIndex(key);
    return i < modem.size() ? modem[i] : none;
}

void PhonebookEntry::setModemValue(std::string_view key, std::string value) {
    const std::size_t i = modemKeyIndex(key);
    // An unknown key is dropped without notice.
    if (i < modem.size()) modem[i] = std::move(value);
}

std::optional<PhonebookEntry> Phonebook::entry(std::string_view name) const {
    auto written = doc_.sectionName(name);
    if (!written) return std::nullopt;
    // One walk over the section's keys instead of a look-up per key: a refresh asks for every
    // entry. The first of duplicated keys wins, as a look-up would have it.
    std::optional<std::string> phoneNumber, device, protocols;
    // Needed beside e.modem, where "" can mean absent or empty: an empty modem key followed by a
    // filled duplicate stays empty.
    std::array<bool, modem::keys::kAll.size()> seen{};
    PhonebookEntry e;
    for (auto& [key, value] : doc_.entries(name)) {
        // The optional records that the key was met, whatever its value: "PhoneNumber=" followed
        // by "PhoneNumber=555" gives an empty number.
        if (!phoneNumber && kernel::iniNamesEqual(key, "PhoneNumber")) {
            phoneNumber = std::move(value);
        } else if (!device && kernel::iniNamesEqual(key, "Device")) {
            device = std::move(value);
        } else if (!protocols && kernel::iniNamesEqual(key, "Protocols")) {
            protocols = std::move(value);
        } else if (const std::size_t i = modemKeyIndex(key); i < seen.size() && !seen[i]) {
            seen[i] = true;
            e.modem[i] = std::move(value);
        }
    }
    e.name = std::move(*written);
    e.phoneNumber = phoneNumber.value_or("");
    e.device = device.value_or(kDefaultDevice);
    // An empty Device= gets the default too, while an empty Protocols= stays empty, for which
    // protocolMask() gives 0.
    if (e.device.empty()) e.device = kDefaultDevice;
    e.protocols = protocols.value_or(kDefaultProtocols);
    return e;
}

void Phonebook::writeModemKeys(const PhonebookEntry& e) {
    for (std::size_t i = 0; i < e.modem.size(); ++i) {
        const char* key = modem::keys::kAll[i];
        if (!e.modem[i].empty()) {
            doc_.setValue(e.name, key, e.modem[i]);
        } else {
            // Repeated until nothing is left to remove: entry() takes the first of duplicated
            // keys, so a remaining copy would become the value.
            while (doc_.removeKey(e.name, key)) {
            }
        }
    }
}

void Phonebook::add(const PhonebookEntry& e) {
    doc_.appendSection(e.name);
    doc_.setValue(e.name, "PhoneNumber", e.phoneNumber);
    doc_.setValue(e.name, "Device", e.device);
    doc_.setValue(e.name, "Protocols", e.protocols);
    writeModemKeys(e);
}

bool Phonebook::update(std::string_view current, const PhonebookEntry& e) {
    // The rename comes first because the writes below address the section by its new name.
    // Protocols= is not written here, so the section keeps what it had.
    if (!doc_.renameSection(current, e.name)) return false;
    doc_.setValue(e.name, "PhoneNumber", e.phoneNumber);
    doc_.setValue(e.name, "Device", e.device);
    writeModemKeys(e);
    return true;
}

bool Phonebook::remove(std::string_view name) { return doc_.removeSection(name); }

void Phonebook::setPhoneNumber(std::string_view name, std::string_view number) {
    doc_.setValue(name, "PhoneNumber", number);
}

DWORD protocolMask(std::string_view protocols) {
    DWORD mask = 0;
    std::size_t pos = 0;
    // "IP, NBF" yields "IP", an empty word between comma and space, then "NBF", so two bits are
    // set. Empty and unknown words add nothing.
    while (pos <= protocols.size()) {
        std::size_t end = protocols.find_first_of(", ", pos);
        if (end == std::string_view::npos) end = protocols.size();
        const std::string_view word = kernel::trimBlanks(protocols.substr(pos, end - pos));
        if (kernel::namesEqual(word, "IP") || kernel::namesEqual(word, "TCP/IP")) mask |= rasman::kProtoIp;
        if (kernel::namesEqual(word, "IPX")) mask |= rasman::kProtoIpx;
        if (kernel::namesEqual(word, "NBF") || kernel::namesEqual(word, "NetBEUI")) mask |= rasman::kProtoNbf;
        if (kernel::namesEqual(word, "AMB")) mask |= rasman::kProtoAmb;
        // Steps over the separator; after the last word it gives size + 1, which ends the loop
        // before substr() could throw.
        pos = end + 1;
    }
    return mask;
}

}  // namespace rasapi
