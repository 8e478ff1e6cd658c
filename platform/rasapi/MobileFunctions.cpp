// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetEntryMobileA and RasSetEntryMobileA: the mobile-broadband side of an entry, its SIM
// PIN in the credential store (the keyring, else the 0600 file), and what the entry's next
// dial may do (a PIN typed for it, roaming agreed to). The PIN never reaches the phonebook.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/modem/EntrySettings.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/MobileDial.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "platform/win32/Wipe.h"

using namespace rasapi;
using namespace win32;

namespace {

bool isDefaultPhonebook(const char* phonebook) { return phonebook == nullptr || *phonebook == 0; }

// A value that parseOnOff cannot read counts as off, so such an entry is treated as no mobile one.
bool isMobile(const PhonebookEntry& e) {
    return modem::parseOnOff(e.modemValue(modem::keys::MobileBroadband)).value_or(false);
}

// What the entry's next dial is given besides what the files keep, in this process only.
struct NextDial {
    std::string pin;  // typed for it
    bool roam = false;
    // Erasing an entry from the map, or leaving a function that holds a copy, wipes the PIN with
    // it.
    ~NextDial() { win32::wipe(pin); }
};

// Guards the map below: one thread may set up a dial while another takes it.
std::mutex nextMutex;
// Keyed by the folded entry name, so "Work" and "WORK" share one element.
std::map<std::string, NextDial>& nextDials() {
    static std::map<std::string, NextDial> m;
    return m;
}

}  // namespace

namespace rasapi {

void takeMobileDial(const PhonebookEntry& entry, rasman::wire::Dial& request) {
    NextDial next;
    {
        std::lock_guard lock(nextMutex);
        auto& all = nextDials();
        // Found and erased under one lock, so what was left serves a single dial. This comes
        // before the isMobile test, so that an entry switched away from mobile broadband leaves no
        // PIN behind.
        if (const auto it = all.find(kernel::foldName(entry.name)); it != all.end()) {
            next.pin.assign(it->second.pin);
            next.roam = it->second.roam;
            all.erase(it);
        }
    }
    if (!isMobile(entry)) return;
    request.roamingAgreed = next.roam ? 1 : 0;
    // A typed PIN wins over the kept one, even one marked refused, and the store is then not read
    // at all.
    if (!next.pin.empty()) {
        request.simPin.assign(next.pin);
        request.pinFresh = 1;
        return;
    }
    // The kept PIN, unless the SIM refused it.
    std::shared_ptr<const CredentialStore> store;
    // An unreadable store does not stop the dial: the request goes out without a PIN, its roaming
    // answer already filled in.
    if (CredentialStore::current(store) != ERROR_SUCCESS) return;
    if (auto kept = store->simPin(entry.name)) {
        if (!kept->refused) request.simPin.assign(kept->pin);
        kept->wipe();
    }
}

}  // namespace rasapi

DWORD RasGetEntryMobileA(const char* phonebook, const char* entryName, void* info) {
    using M = RasEntryMobileLayout;
    if (entryName == nullptr || info == nullptr) return ERROR_INVALID_PARAMETER;
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (readDword(info, kRasDwSize) != M::size) return ERROR_INVALID_SIZE;
    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    const auto entry = pb->entry(entryName);
    if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Spares the leading four bytes and zeroes the rest, so an entry that is not mobile returns
    // success with no flags and an empty APN.
    std::memset(static_cast<unsigned char*>(info) + 4, 0, M::size - 4);
    if (!isMobile(*entry)) return ERROR_SUCCESS;
    const modem::EntryModemSettings s = modem::readEntryModemSettings(
        [&](std::string_view key) { return entry->modemValue(key); });
    DWORD flags = RASEM_Mobile | (s.allowRoaming ? RASEM_AllowRoaming : 0);
    std::shared_ptr<const CredentialStore> store;
    // A store that cannot be read only leaves the PIN flags out; the other settings are still
    // returned.
    if (CredentialStore::current(store) == ERROR_SUCCESS) {
        bool refused = false;
        if (store->keepsSimPin(entry->name, &refused))
            flags |= RASEM_PinKept | (refused ? RASEM_PinRefused : 0);
    }
    writeDword(info, M::dwFlags, flags);
    writeFieldText(info, M::szApn, s.apn);
    return ERROR_SUCCESS;
}

DWORD RasSetEntryMobileA(const char* phonebook, const char* entryName, const char* pin,
                         DWORD flags) {
    constexpr DWORD kKnown = RASEMS_SavePin | RASEMS_PinOnce | RASEMS_MarkPinRefused |
                             RASEMS_ForgetPin | RASEMS_RoamOnce;
    if (entryName == nullptr || (flags & ~kKnown) != 0) return ERROR_INVALID_PARAMETER;
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const bool givesPin = (flags & (RASEMS_SavePin | RASEMS_PinOnce)) != 0;
    if (givesPin && (pin == nullptr || !modem::validPin(pin))) return ERROR_INVALID_PARAMETER;
    // Saving excludes the other two, but PinOnce with ForgetPin passes: the kept PIN goes and the
    // typed one serves the next dial.
    if ((flags & RASEMS_SavePin) && (flags & (RASEMS_PinOnce | RASEMS_ForgetPin)))
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    const auto entry = pb->entry(entryName);
    if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;

    if (flags & (RASEMS_SavePin | RASEMS_MarkPinRefused | RASEMS_ForgetPin)) {
        // Held from load() to save(), so that no other process's change falls between them and is
        // lost.
        kernel::FileLock lock(CredentialStore::lockPath());
        CredentialStore store;
        if (const DWORD r = store.load()) return r;
        if (flags & RASEMS_ForgetPin) store.forgetSimPin(entry->name);
        if (flags & RASEMS_MarkPinRefused) store.markSimPinRefused(entry->name);
        // Last of the three, because setSimPin() clears the refusal: MarkPinRefused with SavePin
        // ends with the new PIN kept and not refused.
        if (flags & RASEMS_SavePin) store.setSimPin(entry->name, pin);
        // A failed save returns before the next dial's state is touched.
        if (const DWORD r = store.save()) return r;
    }
    // A saved PIN is held here too, so the next dial from this process sends it as fresh without
    // reading the store.
    if (givesPin || (flags & RASEMS_RoamOnce)) {
        std::lock_guard lock(nextMutex);
        // Adds to what is already waiting: PinOnce in one call and RoamOnce in a later one both
        // reach the same dial.
        NextDial& next = nextDials()[kernel::foldName(entry->name)];
        if (givesPin) {
            // Wiped before the assignment, which could otherwise leave old digits behind a shorter
            // PIN or in a released buffer.
            win32::wipe(next.pin);
            next.pin.assign(pin);
        }
        if (flags & RASEMS_RoamOnce) next.roam = true;
    }
    return ERROR_SUCCESS;
}
