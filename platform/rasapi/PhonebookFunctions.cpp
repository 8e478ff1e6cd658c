// SPDX-License-Identifier: GPL-3.0-or-later
// RasEnumEntriesA, RasGetEntryDialParamsA, RasSetEntryDialParamsA and RasDeleteEntryA: the
// phonebook and the
// credential store, read and written in the caller's process. Reads take the files as the
// process last parsed them while they are unchanged; a write reads them afresh under the lock.
#include <cstring>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/Platform.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ChangeWatch.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"

using namespace rasapi;
using namespace win32;

namespace {

bool isDefaultPhonebook(const char* phonebook) { return phonebook == nullptr || *phonebook == 0; }

const RasDialParamsLayout* dialParamsLayout(const void* block) {
    const DWORD size = readDword(block, kRasDwSize);
    if (!sizeAccepted(size, kRasDialParamsNT.size, kRasDialParams95.size)) return nullptr;
    return size == kRasDialParamsNT.size ? &kRasDialParamsNT : &kRasDialParams95;
}

}  // namespace

DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries, DWORD* cb,
                      DWORD* entryCount) {
    if (reserved != nullptr || cb == nullptr || entryCount == nullptr || entries == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const DWORD size = readDword(entries, kRasDwSize);
    if (!sizeAccepted(size, kRasEntryNameNT.size, kRasEntryName95.size)) return ERROR_INVALID_SIZE;
    const RasEntryNameLayout& layout =
        size == kRasEntryNameNT.size ? kRasEntryNameNT : kRasEntryName95;

    const win32::LookOnce oneLook;  // the files as they are when the call begins
    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    const auto& names = pb->entryNames();
    const DWORD needed = static_cast<DWORD>(names.size()) * size;
    if (*cb < needed) {
        *cb = needed;
        *entryCount = static_cast<DWORD>(names.size());
        return ERROR_BUFFER_TOO_SMALL;
    }
    auto* base = static_cast<unsigned char*>(entries);
    for (std::size_t i = 0; i < names.size(); ++i) {
        unsigned char* e = base + i * size;
        std::memset(e, 0, size);
        writeDword(e, layout.dwSize, size);
        writeFieldText(e, layout.szEntryName, names[i]);
    }
    *cb = needed;
    *entryCount = static_cast<DWORD>(names.size());
    return ERROR_SUCCESS;
}

DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams, BOOL* passwordSaved) {
    if (dialParams == nullptr || passwordSaved == nullptr) return ERROR_INVALID_PARAMETER;
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const RasDialParamsLayout* layout = dialParamsLayout(dialParams);
    if (!layout) return ERROR_INVALID_SIZE;

    const std::string name = readFieldText(dialParams, layout->szEntryName);
    const win32::LookOnce oneLook;  // the files as they are when the call begins
    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    const auto number = pb->phoneNumber(name);
    if (!number) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    std::shared_ptr<const CredentialStore> store;
    if (const DWORD r = CredentialStore::current(store)) return r;
    // The store's keys match names as the phonebook's sections do: blanks around them are no
    // part of them, letter case does not count.
    Credentials c = store->get(kernel::trimBlanks(name)).value_or(Credentials{});

    writeFieldText(dialParams, layout->szPhoneNumber, *number);
    writeFieldText(dialParams, layout->szCallbackNumber, c.callbackNumber);
    writeFieldText(dialParams, layout->szUserName, c.userName);
    writeFieldText(dialParams, layout->szPassword, c.passwordKept ? c.password : std::string());
    writeFieldText(dialParams, layout->szDomain, c.domain);
    *passwordSaved = c.passwordKept ? 1 : 0;
    c.wipe();
    return ERROR_SUCCESS;
}

DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams, BOOL removePassword) {
    if (dialParams == nullptr) return ERROR_INVALID_PARAMETER;
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const RasDialParamsLayout* layout = dialParamsLayout(dialParams);
    if (!layout) return ERROR_INVALID_SIZE;

    const std::string name = readFieldText(dialParams, layout->szEntryName);
    kernel::FileLock pbLock(Phonebook::lockPath());
    Phonebook pb;
    if (const DWORD r = pb.load()) return r;
    const auto entry = pb.entry(name);
    if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;

    Credentials c;
    c.userName = readFieldText(dialParams, layout->szUserName);
    c.domain = readFieldText(dialParams, layout->szDomain);
    c.callbackNumber = readFieldText(dialParams, layout->szCallbackNumber);
    if (!removePassword) {
        // The password field is kept as given, an empty one too: the entry then keeps an
        // empty password, which reads back as such (flag 1), not as no password.
        c.password = readFieldText(dialParams, layout->szPassword);
        c.passwordKept = true;
    }
    DWORD result;
    {
        kernel::FileLock credLock(CredentialStore::lockPath());
        CredentialStore store;
        result = store.load();
        if (result == ERROR_SUCCESS) {
            store.set(entry->name, c);
            result = store.save();
        }
    }
    c.wipe();
    if (result != ERROR_SUCCESS) return result;

    const std::string number = readFieldText(dialParams, layout->szPhoneNumber);
    if (number != entry->phoneNumber) {
        pb.setPhoneNumber(entry->name, number);
        return pb.save();
    }
    return ERROR_SUCCESS;
}

DWORD RasDeleteEntryA(const char* phonebook, const char* entryName) {
    if (entryName == nullptr) return ERROR_INVALID_PARAMETER;
    if (!isDefaultPhonebook(phonebook)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    kernel::FileLock pbLock(Phonebook::lockPath());
    Phonebook pb;
    if (const DWORD r = pb.load()) return r;
    if (!pb.contains(entryName)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // The secrets go first: an entry whose secrets could not be removed stays listed, so the
    // user can try again, and no password outlives its entry unseen.
    {
        kernel::FileLock credLock(CredentialStore::lockPath());
        CredentialStore store;
        if (const DWORD r = store.load()) return r;
        if (store.get(entryName)) {
            store.remove(entryName);
            if (const DWORD r = store.save()) return r;
        }
    }
    pb.remove(entryName);
    return pb.save();
}
