#include "platform/rasman/Calls.h"

#include <cstdio>

#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"

namespace rasman {

namespace {

constexpr std::array<std::uint32_t, kStageCount> kStageStates = {RASCS_OpenPort,
                                                                 RASCS_PortOpened,
                                                                 RASCS_ConnectDevice,
                                                                 RASCS_DeviceConnected,
                                                                 RASCS_AllDevicesConnected,
                                                                 RASCS_Authenticate,
                                                                 RASCS_Authenticated,
                                                                 RASCS_Projected};
constexpr std::size_t kConnectDevice = 2;
constexpr std::size_t kAuthenticate = 5;
constexpr std::size_t kAuthenticated = 6;
constexpr std::size_t kProjected = 7;

template <std::size_t N>
void setText(char (&field)[N], std::string_view text) {
    win32::copyToField(field, N, text);
}

std::uint32_t dialFailure(Outcome o) {
    switch (o) {
        case Outcome::Busy:
            return ERROR_LINE_BUSY;
        case Outcome::NoAnswer:
            return ERROR_NO_ANSWER;
        case Outcome::NoCarrier:
            return ERROR_NO_CARRIER;
        case Outcome::NoDialTone:
            return ERROR_NO_DIALTONE;
        default:
            return 0;
    }
}

// Addresses from the documentation range 192.0.2.0/24; nothing ever sends traffic to them.
void fillProjections(ConnectionRecord& r) {
    r.projected = 1;
    r.lana = 1;
    std::snprintf(r.ipAddress, sizeof r.ipAddress, "192.0.2.%u", 2 + r.handle % 250);
    setText(r.serverIpAddress, "192.0.2.1");
    std::snprintf(r.ipxAddress, sizeof r.ipxAddress, "C0000200.%012X", r.handle);
    setText(r.workstationName, "TELVANE");
}

}  // namespace

Calls::Calls(ConnectionTable table, std::string exchangePath, std::uint32_t firstHandle)
    : table_(table), exchangePath_(std::move(exchangePath)), handleCounter_(firstHandle) {}

std::uint32_t Calls::nextHandle() {
    // Handles only grow, so none is reused while the service runs; 0 is never one, and after
    // four billion calls the count wraps past any still in the table.
    ConnectionRecord present;
    do {
        if (++handleCounter_ == 0) ++handleCounter_;
    } while (table_.writerFind(handleCounter_, present));
    return handleCounter_;
}

wire::DialReply Calls::dial(wire::Dial& request, std::int64_t nowMs) {
    wire::DialReply reply;
    if (table_.writerCount() >= table_.capacity()) {
        wire::wipe(request.password);
        reply.code = ERROR_PORT_NOT_AVAILABLE;
        return reply;
    }
    ConnectionRecord r;
    r.handle = nextHandle();
    r.serial = ++serial_;
    r.state = RASCS_OpenPort;
    r.protocols = request.protocols;
    setText(r.entryName, request.entryName);
    setText(r.deviceType, "modem");
    setText(r.deviceName, request.deviceName.empty() ? std::string("Modem") : request.deviceName);
    reply.handle = r.handle;

    if (request.entryMissing) {
        wire::wipe(request.password);
        r.error = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        r.seal();
        table_.insert(r);
        reply.code = r.error;
        return reply;
    }

    const Exchange exchange = Exchange::load(exchangePath_);
    Plan p;
    p.timings = exchange.timings();
    Outcome outcome = exchange.outcomeFor(request.phoneNumber);
    if (digitsOf(request.phoneNumber).empty()) outcome = Outcome::NoAnswer;
    if (outcome == Outcome::Answer || outcome == Outcome::HwFail || outcome == Outcome::Drop) {
        if (!exchange.accepts(request.userName, request.password)) outcome = Outcome::AuthFail;
    }
    wire::wipe(request.password);
    if (const std::uint32_t code = dialFailure(outcome)) {
        p.failCode = code;
        p.failStage = kConnectDevice;
    } else if (outcome == Outcome::AuthFail) {
        p.failCode = ERROR_AUTHENTICATION_FAILURE;
        p.failStage = kAuthenticate;
    } else if (request.protocols == 0) {
        p.failCode = ERROR_PPP_NO_PROTOCOLS_CONFIGURED;
        p.failStage = kAuthenticated;
    }
    p.hwFail = outcome == Outcome::HwFail || outcome == Outcome::Drop;
    p.remoteDrop = outcome == Outcome::Drop;
    p.deadlineMs = nowMs + p.timings.stageMs[0];
    r.seal();
    table_.insert(r);
    plans_.emplace(r.handle, p);
    return reply;
}

std::uint32_t Calls::hangUp(std::uint32_t handle) {
    plans_.erase(handle);
    return table_.remove(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool Calls::step(ConnectionRecord& r, Plan& p, std::int64_t nowMs) {
    (void)nowMs;
    if (p.stage == kStageCount) {
        // Connected, and the line was set to fail.
        r.state = RASCS_Disconnected;
        r.error = p.remoteDrop ? ERROR_REMOTE_DISCONNECTION : ERROR_HARDWARE_FAILURE;
        return false;
    }
    if (p.stage == p.failStage) {
        r.error = p.failCode;
        return false;
    }
    ++p.stage;
    if (p.stage == kStageCount) {
        r.state = RASCS_Connected;
        if (!p.hwFail) return false;
        p.deadlineMs += p.timings.hwFailAfterMs;
        return true;
    }
    r.state = kStageStates[p.stage];
    if (p.stage == kProjected) fillProjections(r);
    p.deadlineMs += p.timings.stageMs[p.stage];
    return true;
}

void Calls::advance(std::int64_t nowMs) {
    for (auto it = plans_.begin(); it != plans_.end();) {
        Plan& p = it->second;
        if (p.deadlineMs > nowMs) {
            ++it;
            continue;
        }
        ConnectionRecord r;
        if (!table_.writerFind(it->first, r)) {
            it = plans_.erase(it);
            continue;
        }
        bool more = true;
        while (more && p.deadlineMs <= nowMs) more = step(r, p, nowMs);
        r.seal();
        table_.update(r);
        it = more ? std::next(it) : plans_.erase(it);
    }
}

std::optional<std::int64_t> Calls::nextDeadline() const {
    std::optional<std::int64_t> best;
    for (const auto& [handle, p] : plans_) {
        if (!best || p.deadlineMs < *best) best = p.deadlineMs;
    }
    return best;
}

}  // namespace rasman
