#include "platform/rasapi/Phonebook.h"

#include <mutex>

#include "platform/rasapi/FileIo.h"
#include "platform/rasapi/FileSnapshot.h"
#include "platform/rasman/ConnectionRecord.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"

namespace rasapi {

std::string Phonebook::path() { return win32::systemPath("rasphone.pbk"); }
std::string Phonebook::lockPath() { return win32::systemPath(".rasphone.lock"); }

DWORD Phonebook::load() {
    std::string text;
    switch (readWholeFile(path(), text)) {
        case ReadResult::Missing:
            doc_ = IniDocument();
            return ERROR_SUCCESS;
        case ReadResult::Failed:
            return ERROR_CANNOT_OPEN_PHONEBOOK;
        case ReadResult::Ok:
            break;
    }
    return doc_.parse(text) == IniDocument::Parse::Ok ? ERROR_SUCCESS : ERROR_CORRUPT_PHONEBOOK;
}

DWORD Phonebook::save() const {
    const bool written = writeFileAtomically(path(), doc_.text(), 0644);
    forgetCurrent();
    return written ? ERROR_SUCCESS : ERROR_CANNOT_WRITE_PHONEBOOK;
}

namespace {
ParsedFile<Phonebook>& currentState() {
    static ParsedFile<Phonebook> c;
    return c;
}
}  // namespace

DWORD Phonebook::current(std::shared_ptr<const Phonebook>& out) {
    return currentState().current(
        path(),
        [](Phonebook& pb, const std::string& text) {
            return pb.doc_.parse(text) == IniDocument::Parse::Ok ? ERROR_SUCCESS
                                                                 : ERROR_CORRUPT_PHONEBOOK;
        },
        out);
}

void Phonebook::forgetCurrent() { currentState().forget(); }

bool Phonebook::contains(std::string_view name) const { return doc_.hasSection(name); }

std::optional<PhonebookEntry> Phonebook::entry(std::string_view name) const {
    auto written = doc_.sectionName(name);
    if (!written) return std::nullopt;
    PhonebookEntry e;
    e.name = std::move(*written);
    e.phoneNumber = doc_.value(name, "PhoneNumber").value_or("");
    e.device = doc_.value(name, "Device").value_or(kDefaultDevice);
    if (e.device.empty()) e.device = kDefaultDevice;
    e.protocols = doc_.value(name, "Protocols").value_or(kDefaultProtocols);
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
        const std::string_view word = trimBlanks(protocols.substr(pos, end - pos));
        if (equalsNoCase(word, "IP") || equalsNoCase(word, "TCP/IP")) mask |= rasman::kProtoIp;
        if (equalsNoCase(word, "IPX")) mask |= rasman::kProtoIpx;
        if (equalsNoCase(word, "NBF") || equalsNoCase(word, "NetBEUI")) mask |= rasman::kProtoNbf;
        if (equalsNoCase(word, "AMB")) mask |= rasman::kProtoAmb;
        pos = end + 1;
    }
    return mask;
}

}  // namespace rasapi
