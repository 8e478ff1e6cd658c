// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ConnectionRecord.h"

#include <cstring>

namespace rasman {

namespace {
// The last byte is given up even when the field is full: a 16-byte address keeps 15 characters,
// enough for 255.255.255.255.
template <std::size_t N>
void terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}
}  // namespace

void ConnectionRecord::clear() noexcept {
    // A volatile size is unknown at compile time, which keeps the memset a real call. Padding is
    // zeroed too, so the checksum never reads stray bytes.
    static volatile std::size_t size = sizeof(ConnectionRecord);
    std::memset(static_cast<void*>(this), 0, size);
}

// This may change bytes the checksum covers, so compare the checksum before calling it.
void ConnectionRecord::terminateTexts() {
    terminate(entryName);
    terminate(deviceType);
    terminate(deviceName);
    terminate(ipAddress);
    terminate(serverIpAddress);
    terminate(ipxAddress);
    terminate(workstationName);
    terminate(phoneNumber);
    terminate(dnsAddress);
    terminate(dnsAddress2);
    terminate(interfaceName);
    terminate(failureDetail);
    terminate(operatorName);
}

std::uint32_t ConnectionRecord::computeChecksum() const {
    // FNV-1a over the bytes before the checksum field.
    const auto* p = reinterpret_cast<const unsigned char*>(this);
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < offsetof(ConnectionRecord, checksum); ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

}  // namespace rasman
