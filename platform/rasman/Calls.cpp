// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Calls.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/modem/EntrySettings.h"
#include "platform/modem/PortList.h"
#include "platform/rasman/ErrorText.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"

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
constexpr std::size_t kDeviceConnected = 3;
constexpr std::size_t kProjected = 7;
// What the simulated modem's CONNECT says.
constexpr std::uint32_t kSimulatedSpeed = 33600;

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

std::uint64_t wallClockMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
}


// The device file a path leads to (a link under /dev/serial/ resolved), or the path itself.
std::string deviceFile(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A path is a serial line (608 when it is none); "modem" or no device the simulated modem.
bool onSerialLine(const std::string& device) {
    std::string why;
    return modem::deviceKind(device, why) == modem::DeviceKind::Line;
}

// Addresses from the documentation range 192.0.2.0/24; nothing ever sends traffic to them.
void fillProjections(ConnectionRecord& r) {
    r.projected = 1;
    r.lana = 1;
    std::snprintf(r.ipAddress, sizeof r.ipAddress, "192.0.2.%u", 2 + r.handle % 250);
    setText(r.serverIpAddress, "192.0.2.1");
    std::snprintf(r.ipxAddress, sizeof r.ipxAddress, "C0000200.%012X", r.handle);
    setText(r.workstationName, "TELVANE");
    setText(r.dnsAddress, "192.0.2.53");
    setText(r.dnsAddress2, "192.0.2.54");
}

// What a mobile-broadband dial learnt, as the record publishes it.
void fillMobile(ConnectionRecord& r, const modem::MobileStatus& m) {
    r.mobile = kMobileCall | (m.roaming ? kMobileRoaming : 0) |
               (m.liveSignal ? kMobileSignalLive : 0) |
               (m.statusPortFailed ? kMobileStatusPortFailed : 0) |
               (m.pinRefused ? kMobilePinRefused : 0);
    r.signalQuality = m.rssi >= 0 && m.rssi <= 31 ? static_cast<std::uint32_t>(m.rssi) + 1 : 0;
    r.accessTech = m.accessTech >= 0 ? static_cast<std::uint32_t>(m.accessTech) + 1 : 0;
    r.pinAttempts = m.pinAttempts >= 0 ? static_cast<std::uint32_t>(m.pinAttempts) + 1 : 0;
    r.needs = m.need == modem::MobileNeed::Pin              ? kNeedsPin
              : m.need == modem::MobileNeed::RoamingConsent ? kNeedsRoamingConsent
                                                            : 0;
    setText(r.operatorName, m.operatorName);
}

// The text a history line gives its code.
std::string outcomeText(std::uint32_t code) {
    if (code == 0) return std::string(kConnectedText);
    const std::string_view text = rasErrorText(code);
    return text.empty() ? "Error " + std::to_string(code) + "." : std::string(text);
}

}  // namespace

modem::PppSettings readPppSettings(const std::string& systemIniPath) {
    return modem::readPppSettings(systemIniPath);
}

Calls::Line::~Line() {
    win32::wipe(password);
    win32::wipe(simPin);
}

Calls::Calls(ConnectionTable table, std::string exchangePath, std::uint32_t firstHandle,
             LineOptions lines, CallLog* log)
    : table_(table),
      exchangePath_(std::move(exchangePath)),
      handleCounter_(firstHandle),
      lineOptions_(std::move(lines)),
      log_(log),
      attemptRecords_(log ? lineOptions_.runtimeDir : std::string()) {}

Calls::~Calls() {
    // The calls end with the service: each one not yet in the history goes there now.
    for (std::uint32_t i = 0; i < table_.writerCount(); ++i) {
        ConnectionRecord r;
        if (table_.writerFind(table_.writerHandleAt(i), r))
            logOutcome(r, r.error != 0 ? r.error : ERROR_DISCONNECTION);
    }
    // Each live call ends its pppd and lets its line go (HUPCL drops DTR at the close).
    for (auto& line : lines_) {
        if (line->call) events_.forget(line->call->fd());
    }
    lines_.clear();
}

void Calls::reapLeftLines(std::int64_t nowMs) {
    if (lineOptions_.runtimeDir.empty() || reaper_) return;
    // The calls a killed service held reach the history now.
    if (log_) attemptRecords_.logLeft(*log_, static_cast<std::int64_t>(wallClockMs()));
    reaper_ = std::make_unique<modem::LineReaper>(lineOptions_.runtimeDir);
    if (reaper_->start(nowMs) && !reaper_->done()) {
        events_.watch(reaper_->fd(), EPOLLIN);
    } else {
        reaper_.reset();
    }
}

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
        wire::wipeSecrets(request);
        reply.code = ERROR_PORT_NOT_AVAILABLE;
        // An attempt all the same, though it has no record: its line is written at once.
        ConnectionRecord none;
        setText(none.entryName, request.entryName);
        setText(none.phoneNumber, request.phoneNumber);
        setText(none.deviceName,
                request.deviceName.empty() ? std::string("Modem") : request.deviceName);
        writeLine(none, static_cast<std::int64_t>(wallClockMs()), reply.code);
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
    setText(r.phoneNumber, request.phoneNumber);
    reply.handle = r.handle;
    attempts_[r.handle] = Attempt{static_cast<std::int64_t>(wallClockMs()), false};
    attemptRecords_.begin(r.handle, historyLine(r, attempts_[r.handle].startedMs, 0),
                          onSerialLine(request.device));

    if (request.entryMissing) {
        wire::wipeSecrets(request);
        r.error = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        r.seal();
        table_.insert(r);
        logOutcome(r, r.error);
        reply.code = r.error;
        return reply;
    }

    std::string why;
    const modem::DeviceKind kind = modem::deviceKind(request.device, why);
    if (kind == modem::DeviceKind::Invalid) {
        // Neither a line nor the simulated modem: never dialled on a guess. It fails where a
        // missing device fails, at OpenPort.
        wire::wipeSecrets(request);
        r.realLine = 1;
        r.error = ERROR_DEVICE_DOES_NOT_EXIST;
        setText(r.failureDetail, why);
        r.seal();
        table_.insert(r);
        logOutcome(r, r.error);
        return reply;
    }
    if (kind == modem::DeviceKind::Line) {
        dialLine(r, request, nowMs);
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
    wire::wipeSecrets(request);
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

void Calls::dialLine(ConnectionRecord& r, wire::Dial& request, std::int64_t nowMs) {
    r.realLine = 1;
    // pppd negotiates IP alone: the other projections of the entry are never configured.
    r.protocols = request.protocols & kProtoIp;
    if (r.protocols == 0) {
        wire::wipeSecrets(request);
        r.error = ERROR_PPP_NO_PROTOCOLS_CONFIGURED;
        setText(r.failureDetail,
                "A call on a serial line negotiates IP only: add IP to Protocols= of the entry.");
        r.seal();
        table_.insert(r);
        logOutcome(r, r.error);
        return;
    }
    modem::ModemCallSettings s;
    s.device = request.device;
    const auto fields = wire::modemSettings(request);
    const auto value = [&fields](std::string_view key) -> std::string {
        for (const auto& [name, field] : fields) {
            if (key == name) return *field;
        }
        return {};
    };
    s.ppp = readPppSettings(lineOptions_.systemIniPath);
    modem::applyEntrySettings(modem::readEntryModemSettings(value), s);
    s.dial.number = request.phoneNumber;
    s.userName = request.userName;
    s.runtimeDir = lineOptions_.runtimeDir;

    auto line = std::make_unique<Line>();
    line->handle = r.handle;
    line->device = deviceFile(request.device);
    // A copy, then the request's bytes wiped: the call takes it over once it starts.
    line->password.assign(request.password);
    modem::MobilePlan& mobile = s.dial.mobile;
    if (mobile.enabled) {
        r.mobile = kMobileCall;
        mobile.pinFresh = request.pinFresh != 0;
        mobile.allowRoaming = mobile.allowRoaming || request.roamingAgreed != 0;
        // A PIN the SIM refused is never given again on its own; one the user typed is.
        if (!request.simPin.empty()) {
            line->pinDigest = refusedPins_.digest(line->device, request.simPin);
            mobile.pinHeldBack = !mobile.pinFresh && refusedPins_.refused(line->pinDigest);
            if (!mobile.pinHeldBack) line->simPin.assign(request.simPin);
        }
    }
    wire::wipeSecrets(request);
    line->call = std::make_unique<modem::ModemCall>(std::move(s), eventsFor(line.get()));
    r.seal();
    table_.insert(r);
    lines_.push_back(std::move(line));
    startWaitingLines(nowMs);
    dropReleasedLines();
}

modem::ModemCallEvents Calls::eventsFor(Line* line) {
    modem::ModemCallEvents e;
    e.state = [this, line](std::uint32_t state) {
        changeRecord(*line, [this, state](ConnectionRecord& r) {
            r.state = state;
            if (state == RASCS_Connected) {
                r.connectedAt = wallClockMs();
                attemptRecords_.connected(r.handle, static_cast<std::int64_t>(r.connectedAt));
            }
        });
    };
    e.connectSpeed = [this, line](std::uint32_t bps) {
        changeRecord(*line, [bps](ConnectionRecord& r) { r.connectSpeed = bps; });
    };
    e.projection = [this, line](const modem::IpProjection& ip) {
        changeRecord(*line, [&ip](ConnectionRecord& r) {
            r.projected = 1;
            setText(r.ipAddress, ip.local);
            setText(r.serverIpAddress, ip.remote);
            setText(r.dnsAddress, ip.dns1);
            setText(r.dnsAddress2, ip.dns2);
            setText(r.interfaceName, ip.interface);
        });
    };
    e.failed = [this, line](const modem::Failure& f) {
        changeRecord(*line, [this, &f](ConnectionRecord& r) {
            r.error = f.code;
            setText(r.failureDetail, f.detail);
            logOutcome(r, r.error);
        });
    };
    e.ended = [this, line](const std::string& why) {
        // Not a failure: the history has it as a call that stood, with the reason.
        changeRecord(*line, [this, &why](ConnectionRecord& r) {
            setText(r.failureDetail, why);
            logOutcome(r, ERROR_SUCCESS);
        });
    };
    e.released = [line] { line->released = true; };
    e.mobile = [this, line](const modem::MobileStatus& m) {
        if (m.pinRefused && line->pinDigest) refusedPins_.refuse(line->pinDigest, line->device);
        if (m.pinAccepted) refusedPins_.accepted(line->device);
        changeRecord(*line, [&m](ConnectionRecord& r) { fillMobile(r, m); });
    };
    return e;
}

template <class Change>
void Calls::changeRecord(const Line& line, Change change) {
    if (line.handle == 0) return;  // hung up: the record is gone
    ConnectionRecord r;
    if (!table_.writerFind(line.handle, r)) return;
    change(r);
    r.seal();
    table_.update(r);
}

bool Calls::mayStart(const Line& line) const {
    // Left lines are put on-hook first; a line still going on-hook after a hang-up holds its
    // device for a moment more, and the next call there would find it taken.
    if (reaper_) return false;
    return std::none_of(lines_.begin(), lines_.end(), [&line](const auto& other) {
        return other->handle == 0 && other->started && !other->released &&
               other->device == line.device;
    });
}

void Calls::startWaitingLines(std::int64_t nowMs) {
    for (auto& line : lines_) {
        if (line->started || line->handle == 0 || !mayStart(*line)) continue;
        line->started = true;
        if (!line->simPin.empty()) line->call->giveSimPin(line->simPin);
        line->call->start(line->password, nowMs);
        if (!line->released) events_.watch(line->call->fd(), EPOLLIN);
    }
}

void Calls::dropReleasedLines() {
    for (auto it = lines_.begin(); it != lines_.end();) {
        Line& line = **it;
        // A call that ended keeps its record until hung up; its line is let go at once.
        if (line.released || (line.handle == 0 && !line.started)) {
            events_.forget(line.call->fd());
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
}

void Calls::logOutcome(const ConnectionRecord& r, std::uint32_t code) {
    const auto it = attempts_.find(r.handle);
    if (it == attempts_.end() || it->second.logged) return;
    it->second.logged = true;
    writeLine(r, it->second.startedMs, code);
    attemptRecords_.end(r.handle);
}

void Calls::writeLine(const ConnectionRecord& r, std::int64_t startedMs, std::uint32_t code) {
    if (log_) log_->append(historyLine(r, startedMs, code));
}

CallLogLine Calls::historyLine(const ConnectionRecord& r, std::int64_t startedMs,
                               std::uint32_t code) {
    const std::int64_t now = static_cast<std::int64_t>(wallClockMs());
    CallLogLine line;
    line.startedAt = startedMs / 1000;
    line.entryName = r.entryName;
    line.phoneNumber = r.phoneNumber;
    line.device = r.deviceName;
    line.code = code;
    line.text = outcomeText(code);
    if (r.connectedAt != 0 && now > static_cast<std::int64_t>(r.connectedAt))
        line.durationSeconds =
            static_cast<std::uint32_t>((now - static_cast<std::int64_t>(r.connectedAt)) / 1000);
    line.detail = r.failureDetail;
    return line;
}

std::uint32_t Calls::hangUp(std::uint32_t handle, std::int64_t nowMs) {
    plans_.erase(handle);
    ConnectionRecord ending;
    if (table_.writerFind(handle, ending)) {
        // A call that stood ends well; one hung up while it was set up was ended by its user.
        logOutcome(ending, ending.error != 0                 ? ending.error
                           : ending.state == RASCS_Connected ? ERROR_SUCCESS
                                                             : ERROR_USER_DISCONNECTION);
    }
    attempts_.erase(handle);
    for (auto& line : lines_) {
        if (line->handle != handle) continue;
        line->handle = 0;
        win32::wipe(line->password);
        win32::wipe(line->simPin);
        if (line->started && !line->released) line->call->hangUp(nowMs);
    }
    dropReleasedLines();
    startWaitingLines(nowMs);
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
        r.connectedAt = wallClockMs();
        attemptRecords_.connected(r.handle, static_cast<std::int64_t>(r.connectedAt));
        if (!p.hwFail) return false;
        p.deadlineMs += p.timings.hwFailAfterMs;
        return true;
    }
    r.state = kStageStates[p.stage];
    if (p.stage == kDeviceConnected) r.connectSpeed = kSimulatedSpeed;
    if (p.stage == kProjected) fillProjections(r);
    p.deadlineMs += p.timings.stageMs[p.stage];
    return true;
}

void Calls::advance(std::int64_t nowMs) {
    if (!lines_.empty() || reaper_) {
        const auto ready = events_.ready();
        const auto isReady = [&ready](int fd) {
            return std::any_of(ready.begin(), ready.end(),
                               [fd](const auto& r) { return r.first == fd; });
        };
        const auto due = [nowMs](std::optional<std::int64_t> d) { return d && *d <= nowMs; };
        if (reaper_ && (isReady(reaper_->fd()) || due(reaper_->nextDeadline()))) {
            reaper_->dispatch(nowMs);
            if (reaper_->done()) {
                events_.forget(reaper_->fd());
                reaper_.reset();
            }
        }
        for (auto& line : lines_) {
            if (!line->started || line->released) continue;
            if (isReady(line->call->fd()) || due(line->call->nextDeadline()))
                line->call->dispatch(nowMs);
        }
        dropReleasedLines();
        startWaitingLines(nowMs);
        dropReleasedLines();
    }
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
        if (r.error != 0) logOutcome(r, r.error);
        it = more ? std::next(it) : plans_.erase(it);
    }
}

std::optional<std::int64_t> Calls::nextDeadline() const {
    std::optional<std::int64_t> best;
    for (const auto& [handle, p] : plans_) {
        if (!best || p.deadlineMs < *best) best = p.deadlineMs;
    }
    for (const auto& line : lines_) {
        if (line->started && !line->released)
            best = modem::earliest(best, line->call->nextDeadline());
    }
    if (reaper_) best = modem::earliest(best, reaper_->nextDeadline());
    return best;
}

}  // namespace rasman
