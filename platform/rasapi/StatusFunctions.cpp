// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetConnectDetailsA and RasGetConnectionChangeCount: what a status display reads beside
// the status itself, from the published connection table without a round trip. Bytes of a
// serial line come from its ppp interface's counters, read here by the caller's process, so
// that the service's loop never waits on a file for a reader.
#include <time.h>

#include <cstring>
#include <string>

#include "platform/kernel/AtomicFile.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"

using namespace win32;
using rasapi::ServiceClient;
using rasman::ConnectionRecord;

namespace {

std::uint64_t wallClockMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
}

// An interface name the kernel could have given (ppp0): nothing that leaves its folder.
bool plainInterfaceName(const char* name) {
    const std::size_t n = ::strnlen(name, 16);
    if (n == 0 || n > 15 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool readCounter(const std::string& path, std::uint64_t& out) {
    std::string text;
    if (kernel::readWholeFile(path, text) != kernel::ReadResult::Ok) return false;
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (i == 0) return false;
    out = v;
    return true;
}

// The bytes of a call that stands: the interface's counters on a serial line; on the
// simulated modem figures that grow with the time online (a little for the link's own set-up,
// then about 1500 bytes a second in and 250 out, well inside 33,600 bit/s).
bool bytesOf(const ConnectionRecord& r, std::uint64_t onlineMs, std::uint64_t& sent,
             std::uint64_t& received) {
    if (!r.realLine) {
        sent = 480 + onlineMs / 4;
        received = 620 + onlineMs * 3 / 2;
        return true;
    }
    if (!plainInterfaceName(r.interfaceName)) return false;
    const std::string base = std::string("/sys/class/net/") + r.interfaceName + "/statistics/";
    return readCounter(base + "tx_bytes", sent) && readCounter(base + "rx_bytes", received);
}

}  // namespace

DWORD RasGetConnectDetailsA(HRASCONN handle, void* details) {
    using D = RasConnDetailsLayout;
    if (details == nullptr) return ERROR_INVALID_PARAMETER;
    if (readDword(details, kRasDwSize) != D::size) return ERROR_INVALID_SIZE;
    if (handle == 0) return ERROR_INVALID_HANDLE;
    ConnectionRecord r;
    if (const DWORD got = ServiceClient::instance().readRecord(handle, r)) return got;

    std::memset(static_cast<unsigned char*>(details) + 4, 0, D::size - 4);
    const DWORD simulated = r.realLine ? 0 : RASCD_Simulated;
    writeDword(details, D::dwFlags, simulated);
    writeDword(details, D::dwConnectSpeed, r.connectSpeed);
    writeQword(details, D::ftConnected, fileTimeFromUnixMs(r.connectedAt));
    // Time online and bytes belong to a call that stands; one that dropped keeps neither.
    const std::uint64_t now = wallClockMs();
    if (r.state == RASCS_Connected && r.error == 0 && r.connectedAt != 0) {
        const std::uint64_t online = now > r.connectedAt ? now - r.connectedAt : 0;
        writeDword(details, D::dwConnectDuration,
                   static_cast<DWORD>(online > 0xFFFFFFFFu ? 0xFFFFFFFFu : online));
        std::uint64_t sent = 0, received = 0;
        if (bytesOf(r, online, sent, received)) {
            writeDword(details, D::dwFlags, RASCD_Bytes | simulated);
            writeQword(details, D::qwBytesXmited, sent);
            writeQword(details, D::qwBytesRcved, received);
        }
    }
    writeFieldText(details, D::szPhoneNumber, r.phoneNumber);
    if (r.projected) {
        writeFieldText(details, D::szIpAddress, r.ipAddress);
        writeFieldText(details, D::szServerIpAddress, r.serverIpAddress);
    }
    writeFieldText(details, D::szDnsAddress, r.dnsAddress);
    writeFieldText(details, D::szDnsAddress2, r.dnsAddress2);
    writeFieldText(details, D::szFailureDetail, r.failureDetail);
    // What a mobile-broadband dial learnt of the SIM and the network; the record keeps each
    // number one above its value, 0 while unknown.
    const auto known = [](std::uint32_t v, DWORD unknown) { return v == 0 ? unknown : v - 1; };
    writeDword(details, D::dwSignalQuality, known(r.signalQuality, 99));
    writeDword(details, D::dwAccessTech, known(r.accessTech, INVALID_DWORD));
    writeDword(details, D::dwPinAttempts, known(r.pinAttempts, INVALID_DWORD));
    if (r.mobile & rasman::kMobileCall) {
        DWORD flags = readDword(details, D::dwFlags) | RASCD_Mobile;
        if (r.mobile & rasman::kMobileRoaming) flags |= RASCD_Roaming;
        if (r.mobile & rasman::kMobileSignalLive) flags |= RASCD_SignalLive;
        if (r.mobile & rasman::kMobileStatusPortFailed) flags |= RASCD_StatusPortFailed;
        if (r.mobile & rasman::kMobilePinRefused) flags |= RASCD_PinRefused;
        writeDword(details, D::dwFlags, flags);
        writeFieldText(details, D::szOperator, r.operatorName);
        writeDword(details, D::dwNeeds, r.needs);
    }
    return ERROR_SUCCESS;
}

DWORD RasGetConnectionChangeCount(DWORD* count) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    std::uint32_t value = 0;
    const DWORD r = ServiceClient::instance().readChangeCount(value);
    if (r == ERROR_SUCCESS) *count = value;
    return r;
}
