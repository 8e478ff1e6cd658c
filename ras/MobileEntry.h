// SPDX-License-Identifier: GPL-3.0-or-later
// A mobile-broadband entry through the seam, for the dialers: what the entry is (its APN,
// whether it may dial while roaming, whether a SIM PIN is kept and refused), what a dial that
// failed with 703 waits for (read before the call is hung up), and the answers that let the
// next dial go on: a PIN the user typed (kept, or for that dial alone), the kept PIN marked
// refused, a yes to roaming. Nothing is recorded in the object model's state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Win32Types.h"

namespace ras {

struct MobileEntryInfo {
    bool Mobile = false;
    bool AllowRoaming = false;
    bool PinKept = false;
    bool PinRefused = false;
    std::string Apn;
};

// RasGetEntryMobileA: 0, or the code of the query.
DWORD ReadMobileEntry(const std::string& entryName, MobileEntryInfo& out);

// What a mobile-broadband dial that failed with 703 (ERROR_INTERACTIVE_MODE) waits for.
struct MobileQuestion {
    enum class Need { None, Pin, RoamingConsent } need = Need::None;
    int PinAttempts = -1;     // the attempts the SIM has left, -1 unknown
    bool PinRefused = false;  // the SIM refused the PIN this dial sent
    std::string OperatorName;
    std::string Detail;  // the service's sentence
};

// The question of the call `handle` (Need::None when it asks none, or cannot be read).
MobileQuestion ReadMobileQuestion(HRASCONN handle);

// RasSetEntryMobileA: the PIN the user typed for the entry's next dial, kept in the store as
// well when `keep`; the kept PIN marked refused; the next dial let go on while roaming.
DWORD GiveSimPin(const std::string& entryName, const std::string& pin, bool keep);
DWORD MarkSimPinRefused(const std::string& entryName);
DWORD AllowRoamingOnce(const std::string& entryName);

}  // namespace ras
