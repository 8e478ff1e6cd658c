// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/ConnectionDetails.h"

#include "platform/win32/RasConstants.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"

namespace ras {

DWORD ReadConnectionDetails(HRASCONN handle, ConnectionDetails& out) {
    out = ConnectionDetails{};
    const RasConnStatusLayout& s = layout::rasConnStatus();
    Block status(s.size, 0);
    writeDword(status.data(), s.dwSize, static_cast<std::uint32_t>(s.size));
    if (const DWORD r = rasApi().RasGetConnectStatusA(handle, status.data())) return r;
    out.State = readDword(status.data(), s.rasconnstate);
    out.ErrorCode = readDword(status.data(), s.dwError);
    out.DeviceType = readText(status.data(), s.szDeviceType);
    out.DeviceName = readText(status.data(), s.szDeviceName);

    using D = win32::RasConnDetailsLayout;
    Block details(D::size, 0);
    writeDword(details.data(), D::dwSize, D::size);
    if (const DWORD r = rasApi().RasGetConnectDetailsA(handle, details.data())) return r;
    const unsigned char* d = details.data();
    out.PhoneNumber = readText(d, D::szPhoneNumber);
    out.ConnectSpeed = readDword(d, D::dwConnectSpeed);
    out.ConnectedAtMs = win32::unixMsFromFileTime(win32::readQword(d, D::ftConnected));
    out.ConnectDurationMs = readDword(d, D::dwConnectDuration);
    out.BytesKnown = (readDword(d, D::dwFlags) & RASCD_Bytes) != 0;
    out.Simulated = (readDword(d, D::dwFlags) & RASCD_Simulated) != 0;
    if (out.BytesKnown) {
        out.BytesSent = win32::readQword(d, D::qwBytesXmited);
        out.BytesReceived = win32::readQword(d, D::qwBytesRcved);
    }
    out.IPAddress = readText(d, D::szIpAddress);
    out.ServerIPAddress = readText(d, D::szServerIpAddress);
    out.DNSAddress = readText(d, D::szDnsAddress);
    out.DNSAddress2 = readText(d, D::szDnsAddress2);
    out.FailureDetail = readText(d, D::szFailureDetail);
    const DWORD flags = readDword(d, D::dwFlags);
    out.Mobile = (flags & RASCD_Mobile) != 0;
    if (out.Mobile) {
        const auto known = [](DWORD v) { return v == INVALID_DWORD ? -1 : static_cast<int>(v); };
        out.OperatorName = readText(d, D::szOperator);
        const DWORD signal = readDword(d, D::dwSignalQuality);
        out.SignalQuality = signal <= 31 ? static_cast<int>(signal) : 99;
        out.AccessTech = known(readDword(d, D::dwAccessTech));
        out.PinAttempts = known(readDword(d, D::dwPinAttempts));
        out.Roaming = (flags & RASCD_Roaming) != 0;
        out.SignalLive = (flags & RASCD_SignalLive) != 0;
        out.StatusPortFailed = (flags & RASCD_StatusPortFailed) != 0;
        out.PinRefused = (flags & RASCD_PinRefused) != 0;
        out.Needs = readDword(d, D::dwNeeds);
    }
    return 0;
}

int SignalBars(int q) {
    if (q < 0 || q > 31) return -1;
    // -113 dBm and below, then up to -95, -85, -75, -65 and above.
    if (q <= 1) return 0;
    if (q <= 9) return 1;
    if (q <= 14) return 2;
    if (q <= 19) return 3;
    if (q <= 24) return 4;
    return 5;
}

std::optional<int> SignalDbm(int q) {
    if (q < 0 || q > 31) return std::nullopt;
    return -113 + 2 * q;
}

const char* RadioGeneration(int act) {
    switch (act) {
        case 0:
        case 1:
        case 3:
            return "2G";
        case 2:
        case 4:
        case 5:
        case 6:
            return "3G";
        case 7:
        case 8:
        case 9:
        case 10:
            return "4G";
        case 11:
        case 12:
        case 13:
            return "5G";
        default:
            return "";
    }
}

std::string ReadFailureDetail(HRASCONN handle) {
    using D = win32::RasConnDetailsLayout;
    Block details(D::size, 0);
    writeDword(details.data(), D::dwSize, D::size);
    if (rasApi().RasGetConnectDetailsA(handle, details.data()) != 0) return {};
    return readText(details.data(), D::szFailureDetail);
}

}  // namespace ras
