// SPDX-License-Identifier: GPL-3.0-or-later
// What a status display shows of one call beyond the snapshot a Connection holds: its state
// now and the figures the device gives (the number dialled, when it connected and its speed,
// the addresses and DNS servers, the bytes), read through the seam without touching the
// object model's shared state, so that a display polling it disturbs no dial under way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Win32Types.h"

namespace ras {

struct ConnectionDetails {
    std::uint32_t State = 0;      // rasconnstate
    std::uint32_t ErrorCode = 0;  // dwError: 0, or the code the call failed or dropped with
    std::string DeviceType;
    std::string DeviceName;
    std::string PhoneNumber;              // "" when unknown
    std::uint32_t ConnectSpeed = 0;       // bits per second; 0 when unknown
    std::uint64_t ConnectedAtMs = 0;      // Unix time in milliseconds; 0 before Connected
    std::uint32_t ConnectDurationMs = 0;  // time online, while the call stands
    bool BytesKnown = false;
    std::uint64_t BytesSent = 0;
    std::uint64_t BytesReceived = 0;
    std::string IPAddress;  // local, "" when unknown
    std::string ServerIPAddress;
    std::string DNSAddress;
    std::string DNSAddress2;
    std::string FailureDetail;  // the sentence of a real line's failure, or ""
    bool Simulated = false;     // the device makes its figures up (the simulated modem)
};

// The status and the figures of the call now (RasGetConnectStatusA, RasGetConnectDetailsA):
// 0, or the code of the query that failed. Nothing is recorded.
DWORD ReadConnectionDetails(HRASCONN handle, ConnectionDetails& out);
// The sentence of a real line's failure or end alone (RasGetConnectDetailsA), "" when the
// call has none or cannot be read.
std::string ReadFailureDetail(HRASCONN handle);

}  // namespace ras
