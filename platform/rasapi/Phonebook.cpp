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
    doc = kernel::IniDocument::parse(text, kernel::IniDocument::Mode::Strict);
    return doc.damaged() ? ERROR_CORRUPT_PHONEBOOK : ERROR_SUCCESS;
}
}  // namespace

DWORD Phonebook::load() {
    std::string text;
    const kernel::ReadResult read = kernel::readWholeFile(path(), text);
    if (read == kernel::ReadResult::Missing) {
        doc_ = kernel::IniDocument();
        return ERROR_SUCCESS;
    }
    if (read != kernel::ReadResult::Ok) return readFailure(read);
    return parseInto(doc_, text);
}

DWORD Phonebook::save() const {
    const DWORD written = kernel::replaceFile(path(), doc_.text(), 0644);
    forgetCurrent();
    return written == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_CANNOT_WRITE_PHONEBOOK;
}

namespace {
kernel::ParsedFile<Phonebook>& currentState() {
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
    if (!doc_.hasSection(name)) return std::nullopt;
    return doc_.value(name, "PhoneNumber").value_or("");
}

std::optional<PhonebookEntry> Phonebook::entry(std::string_view name) const {
    auto written = doc_.sectionName(name);
    if (!written) return std::nullopt;
    // One walk over the section's keys instead of a look-up per key: a refresh asks for every
    // entry. The first of duplicated keys wins, as a look-up would have it.
    std::optional<std::string> phoneNumber, device, protocols, speed, flowControl, initString,
        dialMode;
    const std::pair<const char*, std::optional<std::string>*> keys[] = {
        {"PhoneNumber", &phoneNumber}, {"Device", &device},
        {"Protocols", &protocols},     {"Speed", &speed},
        {"FlowControl", &flowControl}, {"InitString", &initString},
        {"DialMode", &dialMode}};
    for (auto& [key, value] : doc_.entries(name)) {
        for (const auto& [wanted, slot] : keys) {
            if (!*slot && kernel::iniNamesEqual(key, wanted)) {
                *slot = std::move(value);
                break;
            }
        }
    }
    PhonebookEntry e;
    e.name = std::move(*written);
    e.phoneNumber = phoneNumber.value_or("");
    e.device = device.value_or(kDefaultDevice);
    if (e.device.empty()) e.device = kDefaultDevice;
    e.protocols = protocols.value_or(kDefaultProtocols);
    e.speed = speed.value_or("");
    e.flowControl = flowControl.value_or("");
    e.initString = initString.value_or("");
    e.dialMode = dialMode.value_or("");
    return e;
}

void Phonebook::add(const PhonebookEntry& e) {
    doc_.appendSection(e.name);
    doc_.setValue(e.name, "PhoneNumber", e.phoneNumber);
    doc_.setValue(e.name, "Device", e.device);
    doc_.setValue(e.name, "Protocols", e.protocols);
}

bool Phonebook::update(std::string_view current, const PhonebookEntry& e) {
    if (!doc_.renameSection(current, e.name)) return false;
    doc_.setValue(e.name, "PhoneNumber", e.phoneNumber);
    doc_.setValue(e.name, "Device", e.device);
    return true;
}

void Phonebook::setPhoneNumber(std::string_view name, std::string_view number) {
    doc_.setValue(name, "PhoneNumber", number);
}

DWORD protocolMask(std::string_view protocols) {
    DWORD mask = 0;
    std::size_t pos = 0;
    while (pos <= protocols.size()) {
        std::size_t end = protocols.find_first_of(", ", pos);
        if (end == std::string_view::npos) end = protocols.size();
        const std::string_view word = kernel::trimBlanks(protocols.substr(pos, end - pos));
        if (kernel::namesEqual(word, "IP") || kernel::namesEqual(word, "TCP/IP")) mask |= rasman::kProtoIp;
        if (kernel::namesEqual(word, "IPX")) mask |= rasman::kProtoIpx;
        if (kernel::namesEqual(word, "NBF") || kernel::namesEqual(word, "NetBEUI")) mask |= rasman::kProtoNbf;
        if (kernel::namesEqual(word, "AMB")) mask |= rasman::kProtoAmb;
        pos = end + 1;
    }
    return mask;
}

}  // namespace rasapi
