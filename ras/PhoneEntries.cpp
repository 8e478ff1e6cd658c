// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/PhoneEntries.h"

#include <algorithm>
#include <memory>

#include "platform/win32/ErrorCodes.h"
#include "ras/Layouts.h"
#include "ras/PhoneEntry.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

namespace {

constexpr std::size_t kEnumSlots = 256;

// Closes the write-protected properties again even when filling an element raises.
class InternalUpdate {
public:
    InternalUpdate() { bInternalUpdate = true; }
    ~InternalUpdate() { bInternalUpdate = false; }
    InternalUpdate(const InternalUpdate&) = delete;
    InternalUpdate& operator=(const InternalUpdate&) = delete;
};

}  // namespace

PhoneEntries::PhoneEntries() { RefreshEntries(); }

std::int16_t PhoneEntries::Count() {
    const std::int32_t r = RefreshEntries();
    if (r != 0) raiseRasFailure(r, "Connections.Count Failure");
    return count_;
}

void PhoneEntries::AddEntry() {
    const DWORD r = rasApi().RasCreatePhonebookEntryA(0, "");
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "PhoneEntries AddEntry Failed");
    }
    const std::int32_t refreshed = RefreshEntries();
    if (refreshed != 0) raiseRasFailure(refreshed, "PhoneEntries AddEntry Failed");
}

std::int32_t PhoneEntries::RefreshEntries() {
    const RasEntryNameLayout& l = layout::rasEntryName();
    Block array(l.size * kEnumSlots, 0);
    writeDword(array.data(), l.dwSize, static_cast<std::uint32_t>(l.size));
    DWORD cb = static_cast<DWORD>(array.size());
    DWORD n = 0;
    const DWORD r = rasApi().RasEnumEntriesA(nullptr, nullptr, array.data(), &cb, &n);
    if (r != 0) {
        // More entries than the array holds: keep what the last refresh found.
        if (r == ERROR_BUFFER_TOO_SMALL) return 0;
        recordError(static_cast<std::int32_t>(r));
        return static_cast<std::int32_t>(r);
    }
    // A count beyond the array would read past it.
    n = std::min<DWORD>(n, kEnumSlots);
    if (n > 0) {
        // A failure reading one entry leaves the slots after it empty and the count as it was.
        arrPhoneEntries.assign(n, nullptr);
        for (DWORD i = 0; i < n; ++i) {
            const unsigned char* element = array.data() + i * l.size;
            auto entry = std::make_shared<PhoneEntry>();
            arrPhoneEntries[i] = entry;
            InternalUpdate update;
            entry->setEntryName(readText(element, l.szEntryName));
            entry->setIndex(static_cast<std::int16_t>(i));
        }
    }
    count_ = static_cast<std::int16_t>(n);
    return 0;
}

}  // namespace ras
