// SPDX-License-Identifier: GPL-3.0-or-later
// RasCreatePhonebookEntryA and RasEditPhonebookEntryA: the system's entry dialogs, modal and
// without an owner. What they store is checked again against the files as they are when OK is
// pressed, so a change made meanwhile by another process is not overwritten blindly.
#include <QApplication>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/EntryNames.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "platform/win32/ErrorCodes.h"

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
    return pb.save();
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
    EntryDialog dialog(true, {current.name, current.phoneNumber, current.device, current.modem},
                       [&](const EntryDialog::Fields& f) { return problemWith(f, oldName); });
    if (!dialog.run()) return ERROR_SUCCESS;
    const EntryDialog::Fields f = dialog.fields();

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
    const DWORD saved = pb.save();
    if (saved != ERROR_SUCCESS && renamed) {
        store.rename(f.name, oldName);
        store.save();
    }
    return saved;
}
