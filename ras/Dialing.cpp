// SPDX-License-Identifier: GPL-3.0-or-later
// Dialing: Connections::AddConnection and its shortcut PhoneEntry::DialEntry.
#include <cstdio>

#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"
#include "ras/Connection.h"
#include "ras/Connections.h"
#include "ras/Layouts.h"
#include "ras/PhoneEntry.h"
#include "ras/RaisedError.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "ras/UiHooks.h"

namespace ras {

namespace {

// Both ways AddConnection raises, a refused dial and a failed refresh after it, carry this source
// text, so the error code alone tells them apart.
constexpr const char* kAddSource = "Connections AddConnection Failed";

// The progress window takes the call's handle as upper-case hex without leading zeros.
std::string handleTag(HRASCONN handle) {
    // A 32-bit value needs at most eight digits and the NUL, so 16 bytes are ample. Handle
    // 0x00A1F0 becomes "A1F0".
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(handle));
    return text;
}

// The hourglass while a synchronous call blocks; back to the default however the call ends.
class HourglassPointer {
public:
    explicit HourglassPointer(UiHost& host) : host_(host) { host_.setMousePointer(11); }
    ~HourglassPointer() { host_.setMousePointer(0); }
    HourglassPointer(const HourglassPointer&) = delete;
    HourglassPointer& operator=(const HourglassPointer&) = delete;

private:
    // Held by reference, so the host must outlive this object.
    UiHost& host_;
};

}  // namespace

std::shared_ptr<Connection> Connections::AddConnection(
    const std::string& strNewEntryName, const std::string& strNewPhoneNumber,
    const std::string& strNewCallbackNumber, const std::string& strNewUsername,
    const std::string& strNewPassword, const std::string& strNewDomain, bool boolAsync) {
    HRASCONN h = 0;
    const RasDialParamsLayout& l = layout::rasDialParams();
    Block params(l.size, 0);
    unsigned char* p = params.data();
    writeDword(p, l.dwSize, static_cast<std::uint32_t>(l.size));
    writeText(p, l.szEntryName, strNewEntryName);
    writeText(p, l.szPhoneNumber, strNewPhoneNumber);
    writeText(p, l.szCallbackNumber, strNewCallbackNumber);
    writeText(p, l.szUserName, strNewUsername);
    writeText(p, l.szPassword, strNewPassword);
    writeText(p, l.szDomain, strNewDomain);

    UiHost& host = uiHost();
    DWORD r = 0;
    if (boolAsync) {
        ProgressWindow& window = host.progressWindow();
        window.setDialingCaption("Dialing: " + strNewPhoneNumber);
        // The Windows 95 family needs the window painted before RAS starts notifying it.
        if (!layout::useNtLayout()) host.doEvents();
        r = rasApi().RasDialA(nullptr, nullptr, p, RASNOTIFIER_HWND,
                              reinterpret_cast<void*>(window.windowHandle()), &h);
    } else {
        HourglassPointer pointer(host);
        r = rasApi().RasDialA(nullptr, nullptr, p, 0, nullptr, &h);
    }
    win32::wipe(params.data(), params.size());

    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        // RAS hands out a handle even for a failed call; it must be given back.
        rasApi().RasHangUpA(h);
        raiseRasFailure(static_cast<std::int32_t>(r), kAddSource);
    }
    host.doEvents();

    if (boolAsync) {
        ProgressWindow& window = host.progressWindow();
        window.setTag(handleTag(h));
        window.showModal();
    }

    const std::int32_t refreshed = RefreshConnections();
    if (refreshed != 0) raiseRasFailure(refreshed, kAddSource);

    for (std::int16_t i = 0; i < count_ && static_cast<std::size_t>(i) < arrConnections.size();
         ++i) {
        const std::shared_ptr<Connection>& element = arrConnections[i];
        if (element && element->hRasConn() == h) return element;
    }
    return nullptr;
}

// The empty arguments leave those fields empty. objConnections is null once the engine has ended,
// which raises here instead of dereferencing it.
std::shared_ptr<Connection> PhoneEntry::DialEntry(bool boolAsync) {
    if (!objConnections) throw objectVariableNotSet();
    return objConnections->AddConnection(EntryName_, "", "", "", "", "", boolAsync);
}

}  // namespace ras
