// SPDX-License-Identifier: GPL-3.0-or-later
// What a dial of a mobile-broadband entry takes besides its modem keys: the SIM PIN (one
// typed for this dial, held in this process until that dial, else the kept one unless the SIM
// refused it) and whether the user agreed to dial while roaming. RasSetEntryMobileA leaves
// them here; RasDialA takes them for the entry's next dial.
#pragma once

#include <string>

#include "platform/rasapi/Phonebook.h"
#include "platform/rasman/Protocol.h"

namespace rasapi {

// Fills the Dial's SIM PIN, pinFresh and roamingAgreed for `entry` (nothing for an entry that
// is no mobile-broadband one), and lets go of what was held for it.
void takeMobileDial(const PhonebookEntry& entry, rasman::wire::Dial& request);

}  // namespace rasapi
