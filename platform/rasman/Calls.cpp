// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Calls.h"

#include <sys/epoll.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/modem/EntrySettings.h"
#include "platform/modem/PortList.h"
#include "platform/rasman/ErrorText.h"
#include "platform/rasman/Exchange.h"
#include "platform/rasman/ModemLine.h"
#include "platform/rasman/SimulatedLine.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"

namespace rasman {

namespace {

// The field's size is deduced from the array, so it cannot disagree with the declaration; a
// pointer will not compile here.
template <std::size_t N>
void setText(char (&field)[N], std::string_view text) {
    win32::copyToField(field, N, text);
}

std::uint64_t wallClockMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
}

// A path is a serial line (608 when it is none); "modem" or no device the simulated modem.
bool onSerialLine(const std::string& device) {
    std::string why;
    return modem::deviceKind(device, why) == modem::DeviceKind::Line;
}

// The text a history line gives its code.
std::string outcomeText(std::uint32_t code) {
    if (code == 0) return std::string(kConnectedText);
    const std::string_view text = rasErrorText(code);
    // A code without a known text still gets a readable field, such as "Error 999.".
    return text.empty() ? "Error " + std::to_string(code) + "." : std::string(text);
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

}  // namespace

// A line in use, and where its reports go: into its call's record while the line is driven
// (nowhere once the call is hung up).
class Calls::Held final : public LineReport {
public:
    Held(Calls& calls, std::uint32_t handle, std::unique_ptr<Line> line)
        : handle(handle), callHandle(handle), line(std::move(line)), calls_(calls) {}

    std::uint32_t handle;  // 0 once hung up: the line is going on-hook
    std::uint32_t callHandle;  // the handle it had, kept after the hang-up
    // The line's transcript: its id, whether the entry keeps it for a call that stood, whether
    // it is kept (decided when its history line is written, `logged`).
    std::string transcriptId;
    bool keepEveryTranscript = false;
    bool keepTranscript = false;
    bool logged = false;
    std::uint64_t pinDigest = 0;  // of the SIM PIN given to a mobile-broadband call, 0 for none
    std::unique_ptr<Line> line;
    bool started = false;
    bool letGo = false;    // the line has let its device go
    bool watched = false;  // its descriptor is in the calls' event set
    // The record the reports change while the line is driven, and whether they did.
    ConnectionRecord* record = nullptr;
    bool changed = false;

    void state(std::uint32_t rasState) override {
        change([this, rasState](ConnectionRecord& r) {
            r.state = rasState;
            if (rasState == RASCS_Connected) {
                r.connectedAt = wallClockMs();
                calls_.attemptRecords_.connected(r.handle,
                                                 static_cast<std::int64_t>(r.connectedAt));
            }
        });
    }
    void connectSpeed(std::uint32_t bps) override {
        change([bps](ConnectionRecord& r) { r.connectSpeed = bps; });
    }
    void projection(const LineProjection& p) override {
        change([&p](ConnectionRecord& r) {
            r.projected = 1;
            r.lana = p.lana;
            setText(r.ipAddress, p.ipAddress);
            setText(r.serverIpAddress, p.serverIpAddress);
            setText(r.dnsAddress, p.dnsAddress);
            setText(r.dnsAddress2, p.dnsAddress2);
            setText(r.interfaceName, p.interfaceName);
            setText(r.ipxAddress, p.ipxAddress);
            setText(r.workstationName, p.workstationName);
        });
    }
    void failed(std::uint32_t code, std::string_view detail) override {
        change([this, code, detail](ConnectionRecord& r) {
            r.error = code;
            setText(r.failureDetail, detail);
            calls_.logOutcome(r, code);
        });
    }
    void ended(std::string_view why) override {
        // Not a failure: the history has it as a call that stood, with the reason.
        change([this, why](ConnectionRecord& r) {
            setText(r.failureDetail, why);
            calls_.logOutcome(r, ERROR_SUCCESS);
        });
    }
    void mobile(const modem::MobileStatus& m) override {
        // A PIN the SIM refused is never given again on its own; one it took clears the
        // device's refusals.
        if (m.pinRefused && pinDigest) calls_.refusedPins_.refuse(pinDigest, line->device());
        if (m.pinAccepted) calls_.refusedPins_.accepted(line->device());
        change([&m](ConnectionRecord& r) { fillMobile(r, m); });
    }
    void released() override { letGo = true; }

private:
    template <class Change>
    void change(Change&& fn) {
        if (!record) return;  // hung up: the record is gone
        fn(*record);
        changed = true;
    }
    Calls& calls_;
};

Calls::Calls(ConnectionTable table, std::string exchangePath, std::uint32_t firstHandle,
             LineOptions lines, CallLog* log)
    : table_(table),
      exchangePath_(std::move(exchangePath)),
      handleCounter_(firstHandle),
      lineOptions_(std::move(lines)),
      log_(log),
      attemptRecords_(log ? lineOptions_.runtimeDir : std::string()),
      transcripts_(lineOptions_.transcriptDir) {}

Calls::~Calls() {
    // The calls end with the service: each one not yet in the history goes there now.
    for (std::uint32_t i = 0; i < table_.writerCount(); ++i) {
        ConnectionRecord r;
        if (table_.writerFind(table_.writerHandleAt(i), r))
            logOutcome(r, r.error != 0 ? r.error : ERROR_DISCONNECTION);
    }
    // Each live call ends its pppd and lets its line go (HUPCL drops DTR at the close).
    for (auto& held : lines_) {
        if (held->watched) events_.forget(held->line->fd());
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
        // The counter is raised before use, so the first handle tried is firstHandle + 1. After
        // 0xFFFFFFFF it becomes 0 and is raised once more to 1.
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

    std::unique_ptr<Line> line;
    bool keepEveryTranscript = false;
    std::uint64_t pinDigest = 0;
    std::string why;
    const modem::DeviceKind kind = modem::deviceKind(request.device, why);
    if (request.entryMissing) {
        r.error = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        reply.code = r.error;
    } else if (kind == modem::DeviceKind::Invalid) {
        // Neither a line nor the simulated modem: never dialled on a guess. It fails where a
        // missing device fails, at OpenPort.
        r.realLine = 1;
        r.error = ERROR_DEVICE_DOES_NOT_EXIST;
        setText(r.failureDetail, why);
    } else if (kind == modem::DeviceKind::Line) {
        line = serialLine(r, request, keepEveryTranscript, pinDigest);
    } else {
        line = std::make_unique<SimulatedLine>(Exchange::load(exchangePath_), r.handle,
                                               request.phoneNumber, request.userName,
                                               request.password, request.protocols);
    }
    wire::wipeSecrets(request);
    r.seal();
    table_.insert(r);
    if (!line) {
        // The call fails before it has a line.
        logOutcome(r, r.error);
        return reply;
    }
    auto held = std::make_unique<Held>(*this, r.handle, std::move(line));
    if (kind == modem::DeviceKind::Line) {
        held->keepEveryTranscript = keepEveryTranscript;
        held->pinDigest = pinDigest;
        held->transcriptId = modem::makeTranscriptId(static_cast<std::int64_t>(wallClockMs()),
                                                     ::getpid(), r.handle);
    }
    lines_.push_back(std::move(held));
    startWaitingLines(nowMs);
    dropReleasedLines();
    return reply;
}

std::unique_ptr<Line> Calls::serialLine(ConnectionRecord& r, wire::Dial& request,
                                        bool& keepEveryTranscript, std::uint64_t& pinDigest) {
    r.realLine = 1;
    // pppd negotiates IP alone: the other projections of the entry are never configured.
    r.protocols = request.protocols & kProtoIp;
    if (r.protocols == 0) {
        r.error = ERROR_PPP_NO_PROTOCOLS_CONFIGURED;
        setText(r.failureDetail,
                "A call on a serial line negotiates IP only: add IP to Protocols= of the entry.");
        return nullptr;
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
    s.ppp = modem::readPppSettings(lineOptions_.systemIniPath);
    modem::applyEntrySettings(modem::readEntryModemSettings(value), s);
    s.dial.number = request.phoneNumber;
    s.userName = request.userName;
    s.runtimeDir = lineOptions_.runtimeDir;
    keepEveryTranscript = s.keepEveryTranscript;
    std::string simPin;
    modem::MobilePlan& mobile = s.dial.mobile;
    if (mobile.enabled) {
        r.mobile = kMobileCall;
        mobile.pinFresh = request.pinFresh != 0;
        mobile.allowRoaming = mobile.allowRoaming || request.roamingAgreed != 0;
        // A PIN the SIM refused is never given again on its own; one the user typed is.
        if (!request.simPin.empty()) {
            pinDigest = refusedPins_.digest(lineDevice(request.device), request.simPin);
            mobile.pinHeldBack = !mobile.pinFresh && refusedPins_.refused(pinDigest);
            if (!mobile.pinHeldBack) simPin.assign(request.simPin);
        }
    }
    auto line = std::make_unique<ModemLine>(std::move(s), request.password, simPin);
    win32::wipe(simPin);
    return line;
}

template <class Drive>
void Calls::drive(Held& held, Drive&& drive) {
    ConnectionRecord r;
    const bool has = held.handle != 0 && table_.writerFind(held.handle, r);
    held.record = has ? &r : nullptr;
    held.changed = false;
    drive();
    held.record = nullptr;
    if (has && held.changed) {
        r.seal();
        table_.update(r);
    }
}

bool Calls::mayStart(const Held& held) const {
    const std::string& device = held.line->device();
    if (device.empty()) return true;
    // Left lines are put on-hook first; a line still going on-hook after a hang-up holds its
    // device for a moment more, and the next call there would find it taken.
    if (reaper_) return false;
    return std::none_of(lines_.begin(), lines_.end(), [&device](const auto& other) {
        return other->handle == 0 && other->started && !other->letGo &&
               other->line->device() == device;
    });
}

void Calls::startWaitingLines(std::int64_t nowMs) {
    for (auto& held : lines_) {
        if (held->started || held->handle == 0 || !mayStart(*held)) continue;
        held->started = true;
        drive(*held, [&] { held->line->start(*held, nowMs); });
        if (!held->letGo && held->line->fd() >= 0) {
            events_.watch(held->line->fd(), EPOLLIN);
            held->watched = true;
        }
    }
}

void Calls::dropReleasedLines() {
    for (auto it = lines_.begin(); it != lines_.end();) {
        Held& held = **it;
        // A call that ended keeps its record until hung up; its line is let go at once.
        if (held.letGo || (held.handle == 0 && !held.started)) {
            if (held.letGo) keepTranscript(held);
            if (held.watched) events_.forget(held.line->fd());
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
}

// The first outcome wins: a call that failed is logged then, and hanging it up later adds nothing.
void Calls::logOutcome(const ConnectionRecord& r, std::uint32_t code) {
    const auto it = attempts_.find(r.handle);
    if (it == attempts_.end() || it->second.logged) return;
    it->second.logged = true;
    writeLine(r, it->second.startedMs, code);
}

void Calls::writeLine(const ConnectionRecord& r, std::int64_t startedMs, std::uint32_t code) {
    attemptRecords_.end(r.handle);
    if (!log_) return;
    CallLogLine line = historyLine(r, startedMs, code);
    line.transcript = transcriptFor(r.handle, code);
    log_->append(line);
}

std::string Calls::transcriptFor(std::uint32_t handle, std::uint32_t code) {
    for (auto& held : lines_) {
        if (held->callHandle != handle || held->logged) continue;
        modem::Transcript* t = held->line->transcript();
        if (!t) return {};
        held->logged = true;
        // A failed call keeps its transcript; one that stood only when the entry asks.
        held->keepTranscript =
            !transcripts_.folder().empty() && (code != 0 || held->keepEveryTranscript);
        // A call hung up (after it stood, or while it was set up) has its outcome here.
        if (!t->hasOutcome()) t->setOutcome(code, {}, std::nullopt);
        return held->keepTranscript ? held->transcriptId : std::string();
    }
    return {};
}

void Calls::keepTranscript(Held& held) {
    if (!held.keepTranscript) return;
    held.keepTranscript = false;
    modem::Transcript* recorded = held.line->transcript();
    if (!recorded) return;
    modem::Transcript t = std::move(*recorded);
    if (!t.begun()) return;
    t.setOutcomeText(outcomeText(t.outcomeCode()));
    if (!transcripts_.save(held.transcriptId, t.text())) return;
    keptTranscripts_[held.callHandle] = held.transcriptId;
    while (keptTranscripts_.size() > modem::TranscriptStore::kKeep)
        keptTranscripts_.erase(keptTranscripts_.begin());
}

wire::TranscriptReply Calls::transcriptOf(std::uint32_t handle) const {
    wire::TranscriptReply reply;
    for (const auto& held : lines_) {
        if (held->callHandle != handle) continue;
        const modem::Transcript* recorded = std::as_const(*held->line).transcript();
        if (!recorded || !recorded->begun()) break;
        modem::Transcript t = *recorded;
        t.setOutcomeText(outcomeText(t.outcomeCode()));
        reply.text = t.text(false);
        return reply;
    }
    if (const auto it = keptTranscripts_.find(handle); it != keptTranscripts_.end()) {
        if (auto text = transcripts_.read(it->second)) {
            reply.final = 1;
            reply.text = std::move(*text);
            return reply;
        }
    }
    ConnectionRecord r;
    reply.code = table_.writerFind(handle, r) || handle <= handleCounter_ ? ERROR_FILE_NOT_FOUND
                                                                          : ERROR_INVALID_HANDLE;
    return reply;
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
    ConnectionRecord ending;
    if (table_.writerFind(handle, ending)) {
        // A call that stood ends well; one hung up while it was set up was ended by its user.
        logOutcome(ending, ending.error != 0                 ? ending.error
                           : ending.state == RASCS_Connected ? ERROR_SUCCESS
                                                             : ERROR_USER_DISCONNECTION);
    }
    attempts_.erase(handle);
    for (auto& held : lines_) {
        if (held->handle != handle) continue;
        held->handle = 0;
        if (held->started && !held->letGo) held->line->hangUp(nowMs);
    }
    dropReleasedLines();
    startWaitingLines(nowMs);
    return table_.remove(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void Calls::advance(std::int64_t nowMs) {
    const bool anyWatched =
        reaper_ || std::any_of(lines_.begin(), lines_.end(),
                               [](const auto& held) { return held->watched && !held->letGo; });
    const auto ready = anyWatched ? events_.ready() : decltype(events_.ready()){};
    const auto isReady = [&ready](int fd) {
        return fd >= 0 && std::any_of(ready.begin(), ready.end(),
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
    for (auto& held : lines_) {
        if (!held->started || held->letGo) continue;
        Line& line = *held->line;
        if (isReady(line.fd()) || due(line.nextDeadline()))
            drive(*held, [&] { line.dispatch(nowMs); });
    }
    dropReleasedLines();
    startWaitingLines(nowMs);
    dropReleasedLines();
}

std::optional<std::int64_t> Calls::nextDeadline() const {
    std::optional<std::int64_t> best;
    for (const auto& held : lines_) {
        if (held->started && !held->letGo) best = modem::earliest(best, held->line->nextDeadline());
    }
    if (reaper_) best = modem::earliest(best, reaper_->nextDeadline());
    return best;
}

}  // namespace rasman
