// SPDX-License-Identifier: GPL-3.0-or-later
// What a status display shows of one call beyond the snapshot a Connection holds: its state
// now and the figures the device gives (the number dialled, when it connected and its speed,
// the addresses and DNS servers, the bytes), read through the seam without touching the
// object model's shared state, so that a display polling it disturbs no dial under way.
#pragma once

#include <cstdint>
#include <optional>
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
    // A mobile-broadband call: the operator, the signal (AT+CSQ's rssi, 0 to 31; 99 unknown),
    // the radio (+COPS's <AcT>, -1 unknown), whether it is roaming, whether the signal is read
    // again while it stands (on the modem's second port) or that port could not be used, the
    // PIN attempts the SIM has left (-1 unknown), whether the SIM refused the PIN, and what a
    // failed dial needs from the user (RASCN_*, 0 nothing).
    bool Mobile = false;
    std::string OperatorName;
    int SignalQuality = 99;
    int AccessTech = -1;
    bool Roaming = false;
    bool SignalLive = false;
    bool StatusPortFailed = false;
    int PinAttempts = -1;
    bool PinRefused = false;
    std::uint32_t Needs = 0;
};

// The signal in bars of five (-1 unknown) and in dBm (nothing unknown), of AT+CSQ's rssi.
int SignalBars(int signalQuality);
std::optional<int> SignalDbm(int signalQuality);
// "2G", "3G", "4G" or "5G" for +COPS's <AcT>; "" unknown.
const char* RadioGeneration(int accessTech);

// The status and the figures of the call now (RasGetConnectStatusA, RasGetConnectDetailsA):
// 0, or the code of the query that failed. Nothing is recorded.
DWORD ReadConnectionDetails(HRASCONN handle, ConnectionDetails& out);
// The sentence of a real line's failure or end alone (RasGetConnectDetailsA), "" when the
// call has none or cannot be read.
std::string ReadFailureDetail(HRASCONN handle);

}  // namespace ras
