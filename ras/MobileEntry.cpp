// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/MobileEntry.h"

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/ConnectionDetails.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"

namespace ras {

DWORD ReadMobileEntry(const std::string& entryName, MobileEntryInfo& out) {
    using M = win32::RasEntryMobileLayout;
    out = MobileEntryInfo{};
    Block info(M::size, 0);
    win32::writeDword(info.data(), M::dwSize, M::size);
    if (const DWORD r = rasApi().RasGetEntryMobileA(nullptr, entryName.c_str(), info.data()))
        return r;
    const DWORD flags = win32::readDword(info.data(), M::dwFlags);
    out.Mobile = (flags & RASEM_Mobile) != 0;
    out.AllowRoaming = (flags & RASEM_AllowRoaming) != 0;
    out.PinKept = (flags & RASEM_PinKept) != 0;
    out.PinRefused = (flags & RASEM_PinRefused) != 0;
    out.Apn = readText(info.data(), M::szApn);
    return 0;
}

MobileQuestion ReadMobileQuestion(HRASCONN handle) {
    MobileQuestion q;
    ConnectionDetails d;
    if (ReadConnectionDetails(handle, d) != 0 || !d.Mobile) return q;
    if (d.ErrorCode != ERROR_INTERACTIVE_MODE) return q;
    q.need = d.Needs == RASCN_Pin              ? MobileQuestion::Need::Pin
             : d.Needs == RASCN_RoamingConsent ? MobileQuestion::Need::RoamingConsent
                                               : MobileQuestion::Need::None;
    q.PinAttempts = d.PinAttempts;
    q.PinRefused = d.PinRefused;
    q.OperatorName = d.OperatorName;
    q.Detail = d.FailureDetail;
    return q;
}

DWORD GiveSimPin(const std::string& entryName, const std::string& pin, bool keep) {
    return rasApi().RasSetEntryMobileA(nullptr, entryName.c_str(), pin.c_str(),
                                       keep ? RASEMS_SavePin : RASEMS_PinOnce);
}

DWORD MarkSimPinRefused(const std::string& entryName) {
    return rasApi().RasSetEntryMobileA(nullptr, entryName.c_str(), nullptr,
                                       RASEMS_MarkPinRefused);
}

DWORD AllowRoamingOnce(const std::string& entryName) {
    return rasApi().RasSetEntryMobileA(nullptr, entryName.c_str(), nullptr, RASEMS_RoamOnce);
}

}  // namespace ras
