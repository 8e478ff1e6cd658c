// SPDX-License-Identifier: GPL-3.0-or-later
// The module-level state that every class of the object model shares: the three objects the
// engine creates, the element arrays of the two collections, the last recorded RAS error, the
// internal-update flag that opens the write-protected properties during a refresh, and the
// platform id that selects the structure layouts. The dial progress window reads and writes
// lngLastError too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ras {

class RASError;
class PhoneEntries;
class Connections;
class PhoneEntry;
class Connection;

extern std::shared_ptr<RASError> objRASError;
extern std::shared_ptr<PhoneEntries> objPhoneEntries;
extern std::shared_ptr<Connections> objConnections;
// Rebuilt as a whole by a refresh that finds items. After a refresh that failed while it
// filled an element, the slots after that element are empty (null).
extern std::vector<std::shared_ptr<PhoneEntry>> arrPhoneEntries;
extern std::vector<std::shared_ptr<Connection>> arrConnections;
extern std::int32_t lngLastError;
extern std::string strLastError;
extern bool bInternalUpdate;
// 2 means Windows NT; 0 until the engine has read the version.
extern std::int32_t lngPlatformId;

// Back to the values before any engine was created. The program never calls it; tests that
// create one engine after another do.
void resetSharedState();

// record error c: lngLastError = c, strLastError = its text from objRASError.
void recordError(std::int32_t code);

// Refuses a write of a write-protected property outside a refresh: records 1111 with the text
// "Property Not Updateable" and raises 0x80040457.
[[noreturn]] void refuseUpdate();

// Raises 0x80040000 + code with the given source and the description "RAS Failure".
[[noreturn]] void raiseRasFailure(std::int32_t code, const char* source);

}  // namespace ras
