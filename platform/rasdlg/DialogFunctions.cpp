// SPDX-License-Identifier: GPL-3.0-or-later
// RasCreatePhonebookEntryA and RasEditPhonebookEntryA: the system's entry dialogs, modal and
// without an owner. What they store is checked again against the files as they are when OK is
// pressed, so a change made meanwhile by another process is not overwritten blindly.
#include <QApplication>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/modem/EntrySettings.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/EntryNames.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

using namespace rasapi;
using namespace rasdlg;

namespace {

bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

std::vector<std::string> namesExcept(const Phonebook& pb, const std::string& except) {
    std::vector<std::string> names;
    for (auto& n : pb.entryNames()) {
        if (except.empty() || !kernel::namesEqual(n, except)) names.push_back(n);
    }
    return names;
}

// The message for fields that cannot be stored, against the phonebook as it is now.
std::string problemWith(const EntryDialog::Fields& f, const std::string& editing) {
    std::shared_ptr<const Phonebook> pb;
    if (Phonebook::current(pb) != ERROR_SUCCESS)
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog", "The phonebook cannot be read.");
    std::string p = entryNameProblem(f.name, namesExcept(*pb, editing));
    if (p.empty()) p = phoneNumberProblem(f.phoneNumber);
    return p;
}

// Wipes a dialog's secrets when it goes.
struct SecretsWiped {
    EntrySecrets* secrets;
    ~SecretsWiped() { secrets->wipe(); }
};

// A mobile-broadband entry's secrets as the dialog shows them.
EntrySecrets readSecrets(const std::string& entry) {
    EntrySecrets out;
    std::shared_ptr<const CredentialStore> store;
    if (CredentialStore::current(store) != ERROR_SUCCESS) return out;
    if (auto c = store->get(entry)) {
        out.userName = c->userName;
        if (c->passwordKept) out.password = c->password;
        c->wipe();
    }
    if (auto pin = store->simPin(entry)) {
        out.simPin = pin->pin;
        out.simPinRefused = pin->refused;
        pin->wipe();
    }
    return out;
}

// Stores what the dialog gave of a mobile-broadband entry's secrets, where it changed them;
// an entry that is none keeps no PIN.
DWORD storeSecrets(const std::string& entry, const EntrySecrets& now, const EntrySecrets& before,
                   bool mobile) {
    const bool accountChanged =
        now.userName != before.userName || now.password != before.password;
    const bool pinChanged = now.simPin != before.simPin;
    kernel::FileLock credLock(CredentialStore::lockPath());
    CredentialStore store;
    if (const DWORD r = store.load()) return r;
    if (!mobile) {
        if (!store.keepsSimPin(entry)) return ERROR_SUCCESS;
        store.forgetSimPin(entry);
        return store.save();
    }
    if (!accountChanged && !pinChanged) return ERROR_SUCCESS;
    if (accountChanged) {
        Credentials c = store.get(entry).value_or(Credentials{});
        c.userName = now.userName;
        c.password = now.password;
        c.passwordKept = true;
        store.set(entry, c);
        c.wipe();
    }
    if (pinChanged) {
        if (now.simPin.empty()) {
            store.forgetSimPin(entry);
        } else {
            store.setSimPin(entry, now.simPin);
        }
    }
    return store.save();
}

bool mobileEntry(const EntryDialog::ModemValues& modem) {
    for (std::size_t i = 0; i < modem::keys::kAll.size(); ++i) {
        if (std::string_view(modem::keys::kAll[i]) == modem::keys::MobileBroadband)
            return modem::parseOnOff(modem[i]).value_or(false);
    }
    return false;
}

}  // namespace

DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook) {
    (void)owner;  // the dialog is modal to the whole application
    if (phonebook != nullptr && *phonebook != 0) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!haveWidgets()) return ERROR_CALL_NOT_IMPLEMENTED;
    {
        std::shared_ptr<const Phonebook> pb;
        if (const DWORD r = Phonebook::current(pb)) return r;
    }
    // A new entry takes the first serial port present; the simulated modem only on a machine
    // without one.
    EntryDialog dialog(false, {"", "", modem::defaultDevice(modem::listPorts()), {}},
                       [](const EntryDialog::Fields& f) { return problemWith(f, ""); });
    if (!dialog.run()) return ERROR_SUCCESS;
    const EntryDialog::Fields f = dialog.fields();
    EntrySecrets secrets = dialog.secrets();
    const SecretsWiped wiped{&secrets};

    kernel::FileLock pbLock(Phonebook::lockPath());
    Phonebook pb;
    if (const DWORD r = pb.load()) return r;
    if (!entryNameProblem(f.name, pb.entryNames()).empty()) return ERROR_CANNOT_WRITE_PHONEBOOK;
    {
        // A new entry starts without the secrets of an older one of the same name.
        kernel::FileLock credLock(CredentialStore::lockPath());
        CredentialStore store;
        if (store.load() == ERROR_SUCCESS && store.get(f.name)) {
            store.remove(f.name);
            if (const DWORD r = store.save()) return r;
        }
    }
    PhonebookEntry e;
    e.name = f.name;
    e.phoneNumber = f.phoneNumber;
    e.device = f.device.empty() ? kDefaultDevice : f.device;
    e.modem = f.modem;
    pb.add(e);
    if (const DWORD r = pb.save()) return r;
    if (!mobileEntry(f.modem)) return ERROR_SUCCESS;
    return storeSecrets(f.name, secrets, EntrySecrets(), true);
}

DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook, const char* entryName) {
    (void)owner;
    if (entryName == nullptr) return ERROR_INVALID_PARAMETER;
    if (phonebook != nullptr && *phonebook != 0) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!haveWidgets()) return ERROR_CALL_NOT_IMPLEMENTED;
    PhonebookEntry current;
    {
        std::shared_ptr<const Phonebook> pb;
        if (const DWORD r = Phonebook::current(pb)) return r;
        const auto e = pb->entry(entryName);
        if (!e) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        current = *e;
    }
    const std::string oldName = current.name;
    EntrySecrets before =
        mobileEntry(current.modem) ? readSecrets(current.name) : EntrySecrets();
    const SecretsWiped beforeWiped{&before};
    EntryDialog dialog(
        true, {current.name, current.phoneNumber, current.device, current.modem},
        [&](const EntryDialog::Fields& f) { return problemWith(f, oldName); }, before);
    if (!dialog.run()) return ERROR_SUCCESS;
    const EntryDialog::Fields f = dialog.fields();
    EntrySecrets secrets = dialog.secrets();
    const SecretsWiped wiped{&secrets};

    const DWORD saved = [&]() -> DWORD {
        kernel::FileLock pbLock(Phonebook::lockPath());
        Phonebook pb;
        if (const DWORD r = pb.load()) return r;
        if (!pb.contains(oldName)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        if (!entryNameProblem(f.name, namesExcept(pb, oldName)).empty()) {
            return ERROR_CANNOT_WRITE_PHONEBOOK;
        }
        const bool renamed = f.name != oldName;
        kernel::FileLock credLock(CredentialStore::lockPath());
        CredentialStore store;
        if (renamed) {
            // The secrets move first; if the phonebook cannot follow they move back.
            if (const DWORD r = store.load()) return r;
            store.rename(oldName, f.name);
            if (const DWORD r = store.save()) return r;
        }
        PhonebookEntry e = current;
        e.name = f.name;
        e.phoneNumber = f.phoneNumber;
        e.device = f.device.empty() ? kDefaultDevice : f.device;
        e.modem = f.modem;
        pb.update(oldName, e);
        const DWORD written = pb.save();
        if (written != ERROR_SUCCESS && renamed) {
            store.rename(f.name, oldName);
            store.save();
        }
        return written;
    }();
    // An ordinary entry's store is left alone; one that stops being mobile keeps no PIN.
    if (saved != ERROR_SUCCESS || (!mobileEntry(f.modem) && !mobileEntry(current.modem)))
        return saved;
    return storeSecrets(f.name, secrets, before, mobileEntry(f.modem));
}
