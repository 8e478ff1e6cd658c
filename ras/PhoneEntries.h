// SPDX-License-Identifier: GPL-3.0-or-later
// The collection of the default phonebook's entries (elements in arrPhoneEntries). It
// enumerates the phonebook at every read of Count and opens the system's new-entry dialog.
#pragma once

#include <cstdint>

namespace ras {

class PhoneEntries {
public:
    // Fills the collection once. An enumeration failure is recorded, not raised; a failure
    // reading an entry's dial parameters leaves the constructor with that entry's error.
    PhoneEntries();

    // Refreshes, then the number of entries found by the last successful refresh. A failed
    // enumeration raises 0x80040000 + code, source "Connections.Count Failure".
    std::int16_t Count();

    // Opens the system's new-entry dialog, then refreshes. It does not tell whether an entry
    // was made: compare Count before and after.
    void AddEntry();

private:
    std::int32_t RefreshEntries();

    std::int16_t count_ = 0;
};

}  // namespace ras
