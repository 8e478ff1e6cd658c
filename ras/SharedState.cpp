// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/SharedState.h"

#include "ras/Connection.h"
#include "ras/Connections.h"
#include "ras/PhoneEntries.h"
#include "ras/PhoneEntry.h"
#include "ras/RASError.h"
#include "ras/RaisedError.h"

namespace ras {

std::shared_ptr<RASError> objRASError;
std::shared_ptr<PhoneEntries> objPhoneEntries;
std::shared_ptr<Connections> objConnections;
std::vector<std::shared_ptr<PhoneEntry>> arrPhoneEntries;
std::vector<std::shared_ptr<Connection>> arrConnections;
std::int32_t lngLastError = 0;
std::string strLastError;
bool bInternalUpdate = false;
std::int32_t lngPlatformId = 0;

void resetSharedState() {
    objRASError.reset();
    objPhoneEntries.reset();
    objConnections.reset();
    arrPhoneEntries.clear();
    arrConnections.clear();
    lngLastError = 0;
    strLastError.clear();
    bInternalUpdate = false;
    lngPlatformId = 0;
}

void recordError(std::int32_t code) {
    // Must come first, as fcnRASErrorString() takes its code from this variable.
    lngLastError = code;
    // The error object has no state of its own, so a collection used after the engine's end
    // still gets the text.
    strLastError = objRASError ? objRASError->fcnRASErrorString() : RASError().fcnRASErrorString();
}

void refuseUpdate() {
    // Set directly, since recordError(1111) would ask RAS for the text.
    lngLastError = 1111;
    strLastError = "Property Not Updateable";
    throw RaisedError(objectError(1111), "Property Not Updateable", "RAS Failure");
}

// For example, 676 (0x2A4) is raised as 0x800402A4.
void raiseRasFailure(std::int32_t code, const char* source) {
    throw RaisedError(objectError(code), source, "RAS Failure");
}

}  // namespace ras
