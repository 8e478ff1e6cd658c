// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/PhoneEntry.h"

#include <algorithm>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

// The name is stored before the read because ReadDialParams looks the entry up by EntryName_. If
// the read fails, the new name stays and the other properties show placeholders.
void PhoneEntry::setEntryName(const std::string& value) {
    if (!bInternalUpdate) refuseUpdate();
    EntryName_ = value;
    const std::int32_t r = ReadDialParams();
    if (r != 0) raiseRasFailure(r, "EntryName Set Failed");
}

void PhoneEntry::setIndex(std::int16_t value) {
    if (!bInternalUpdate) refuseUpdate();
    Index_ = value;
}

// The null path selects the default phonebook. Any nonzero result is recorded and raised.
void PhoneEntry::EditEntry() {
    const DWORD r = rasApi().RasEditPhonebookEntryA(0, nullptr, EntryName_.c_str());
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "EditEntry Method Failed");
    }
}

void PhoneEntry::DeleteEntry() {
    const DWORD r = rasApi().RasDeleteEntryA(nullptr, EntryName_.c_str());
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "DeleteEntry Method Failed");
    }
}

// The value is assigned first because WriteDialParams builds its block from the members. When the
// write fails it does not stay: the members are read again or become placeholders before the error
// is raised. The other setters work the same way.
void PhoneEntry::setPhoneNumber(const std::string& value) {
    PhoneNumber_ = value;
    writeOrRaise("PhoneNumber Set Failed");
}

void PhoneEntry::setCallbackNumber(const std::string& value) {
    CallbackNumber_ = value;
    writeOrRaise("CallbackNumber Set Failed");
}

void PhoneEntry::setUserName(const std::string& value) {
    UserName_ = value;
    writeOrRaise("UserName Set Failed");
}

void PhoneEntry::setPassword(const std::string& value) {
    Password_ = value;
    // From now on the entry keeps a password, so the write stores this one.
    lngPasswordSaved = 1;
    writeOrRaise("Password Set Failed");
}

void PhoneEntry::setDomain(const std::string& value) {
    Domain_ = value;
    writeOrRaise("Domain Set Failed");
}

void PhoneEntry::writeOrRaise(const char* source) {
    const std::int32_t r = WriteDialParams();
    if (r != 0) raiseRasFailure(r, source);
}

void PhoneEntry::setPlaceholders() {
    UserName_ = kNotAvailable;
    PhoneNumber_ = kNotAvailable;
    CallbackNumber_ = kNotAvailable;
    Password_ = kNotAvailable;
    Domain_ = kNotAvailable;
}

std::int32_t PhoneEntry::ReadDialParams() {
    const RasDialParamsLayout& l = layout::entryDialParams();
    // On the stack: every entry of every fill reads its parameters, and a heap block for each
    // cost as much as the rest of the read. Wiped like any block that held a password.
    alignas(4) unsigned char
        params[std::max(layout::kRasDialParamsNT.size, layout::kRasDialParams95.size)] = {};
    unsigned char* p = params;
    writeDword(p, l.dwSize, static_cast<std::uint32_t>(l.size));
    writeText(p, l.szEntryName, EntryName_);
    BOOL saved = lngPasswordSaved;
    const DWORD r = rasApi().RasGetEntryDialParamsA(nullptr, p, &saved);
    lngPasswordSaved = saved;
    if (r != 0) {
        win32::wipe(params, l.size);
        setPlaceholders();
        // Not supported on this version of Windows: the entry is still listed.
        if (r == ERROR_CALL_NOT_IMPLEMENTED) return 0;
        recordError(static_cast<std::int32_t>(r));
        return static_cast<std::int32_t>(r);
    }
    UserName_ = readText(p, l.szUserName);
    PhoneNumber_ = readText(p, l.szPhoneNumber);
    CallbackNumber_ = readText(p, l.szCallbackNumber);
    Password_ = lngPasswordSaved == 1 ? readText(p, l.szPassword) : kPasswordNotAvailable;
    Domain_ = readText(p, l.szDomain);
    win32::wipe(params, l.size);
    return 0;
}

std::int32_t PhoneEntry::WriteDialParams() {
    const RasDialParamsLayout& l = layout::entryDialParams();
    Block params(l.size, 0);
    unsigned char* p = params.data();
    writeDword(p, l.dwSize, static_cast<std::uint32_t>(l.size));
    writeText(p, l.szEntryName, EntryName_);
    writeText(p, l.szUserName, UserName_);
    writeText(p, l.szDomain, Domain_);
    writeText(p, l.szPhoneNumber, PhoneNumber_);
    writeText(p, l.szCallbackNumber, CallbackNumber_);
    writeText(p, l.szPassword, lngPasswordSaved == 1 ? Password_ : std::string());
    const DWORD r = rasApi().RasSetEntryDialParamsA(nullptr, p, 0);
    if (r != 0) {
        win32::wipe(params.data(), params.size());
        if (r == ERROR_CALL_NOT_IMPLEMENTED) {
            setPlaceholders();
        } else {
            // Show what the phonebook still holds; a failure here records its own error.
            ReadDialParams();
        }
        recordError(static_cast<std::int32_t>(r));
        return static_cast<std::int32_t>(r);
    }
    UserName_ = readText(p, l.szUserName);
    PhoneNumber_ = readText(p, l.szPhoneNumber);
    CallbackNumber_ = readText(p, l.szCallbackNumber);
    Domain_ = readText(p, l.szDomain);
    Password_ = lngPasswordSaved != 0 ? readText(p, l.szPassword) : kNotAvailable;
    win32::wipe(params.data(), params.size());
    return 0;
}

}  // namespace ras
