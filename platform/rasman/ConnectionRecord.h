// SPDX-License-Identifier: GPL-3.0-or-later
// One connection as the connection-manager service publishes it: a fixed-layout record that
// travels on the wire as raw bytes and lies as-is in the service's connection table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace rasman {

// Projection bits: what an entry negotiates.
inline constexpr std::uint32_t kProtoAmb = 1u << 0;
inline constexpr std::uint32_t kProtoNbf = 1u << 1;
inline constexpr std::uint32_t kProtoIpx = 1u << 2;
inline constexpr std::uint32_t kProtoIp = 1u << 3;

// ConnectionRecord::mobile.
inline constexpr std::uint32_t kMobileCall = 1u << 0;
inline constexpr std::uint32_t kMobileRoaming = 1u << 1;
inline constexpr std::uint32_t kMobileSignalLive = 1u << 2;    // read again while it stands
inline constexpr std::uint32_t kMobileStatusPortFailed = 1u << 3;  // the second port is unusable
inline constexpr std::uint32_t kMobilePinRefused = 1u << 4;    // the SIM refused the PIN sent
// ConnectionRecord::needs.
inline constexpr std::uint32_t kNeedsPin = 1;
inline constexpr std::uint32_t kNeedsRoamingConsent = 2;

struct ConnectionRecord {
    // All zero. Made by the C library's memset: an inline string store of the 536 bytes costs
    // more than a whole status read from the table.
    ConnectionRecord() noexcept { clear(); }
    void clear() noexcept;

    std::uint32_t handle = 0;  // 0: a free slot
    std::uint32_t state = 0;   // RASCS_*
    std::uint32_t error = 0;   // 0 or the RAS code the call ended with
    std::uint32_t protocols = 0;
    std::uint32_t projected = 0;  // non-zero once the call has passed the projection stage
    std::uint32_t lana = 0;
    std::uint64_t serial = 0;  // creation order, for the enumeration
    char entryName[260] = {};
    char deviceType[20] = {};
    char deviceName[132] = {};
    char ipAddress[16] = {};
    char serverIpAddress[16] = {};
    char ipxAddress[24] = {};
    char workstationName[20] = {};
    // What a status display shows of a call that stands; 0 and "" while unknown.
    std::uint64_t connectedAt = 0;   // when it reached Connected, Unix time in milliseconds
    std::uint32_t connectSpeed = 0;  // bits per second of the modem's CONNECT
    std::uint32_t realLine = 0;      // 1 for a call on a serial line, 0 for the simulated modem
    char phoneNumber[136] = {};      // the number dialled, prefix and all
    char dnsAddress[16] = {};        // the servers the link was given
    char dnsAddress2[16] = {};
    // The network interface of a serial line's link (ppp0), whose counters give its bytes.
    char interfaceName[16] = {};
    // Why the call failed, in a sentence a person can act on ("" when the code says it all).
    char failureDetail[256] = {};
    // A mobile-broadband call (all 0 for any other): what its dial learnt of the SIM and the
    // network (kMobile... flags), the signal (AT+CSQ's rssi + 1), the radio (+COPS's <AcT> +
    // 1), the PIN attempts the SIM has left (+ 1), each 0 while unknown, what a failed dial
    // needs from the user (kNeeds...) and the operator's name.
    std::uint32_t mobile = 0;
    std::uint32_t signalQuality = 0;
    std::uint32_t accessTech = 0;
    std::uint32_t pinAttempts = 0;
    std::uint32_t needs = 0;
    char operatorName[68] = {};
    std::uint32_t checksum = 0;  // over everything before it; a reader's guard against tears
    std::uint32_t reserved = 0;

    // Makes every text field NUL-terminated, whatever the bytes were.
    void terminateTexts();
    std::uint32_t computeChecksum() const;
    void seal() { checksum = computeChecksum(); }
};

static_assert(std::is_trivially_copyable_v<ConnectionRecord>);
static_assert(sizeof(ConnectionRecord) % 8 == 0);

}  // namespace rasman
