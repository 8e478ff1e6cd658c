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
    return 0;
}

std::string ReadFailureDetail(HRASCONN handle) {
    using D = win32::RasConnDetailsLayout;
    Block details(D::size, 0);
    writeDword(details.data(), D::dwSize, D::size);
    if (rasApi().RasGetConnectDetailsA(handle, details.data()) != 0) return {};
    return readText(details.data(), D::szFailureDetail);
}

}  // namespace ras
