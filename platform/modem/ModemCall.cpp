// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/ModemCall.h"

#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/modem/LineRecord.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"

namespace modem {

namespace {

// The position in this table is the rank that reach counts with; orderOf gives 9 for a state that
// is not listed.
constexpr std::array<std::uint32_t, 9> kOrder = {
    RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
    RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
    RASCS_Authenticated,   RASCS_Projected,           RASCS_Connected};

std::size_t orderOf(std::uint32_t state) {
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (kOrder[i] == state) return i;
    }
    return kOrder.size();
}

// After these results the modem is back in command mode and on-hook by itself.
bool modemOnHookAfter(std::uint32_t code) {
    // Silence or an unknown reply tells nothing about the modem's state, so afterDialogue then
    // goes through the hang-up sequence instead of just closing the port.
    return code != ERROR_PORT_OR_DEVICE && code != ERROR_UNRECOGNIZED_RESPONSE;
}

// What one turn of the owner's loop reads from a modem at most.
constexpr std::size_t kReadBytesPerTurn = 4096;
constexpr int kReadsPerTurn = 64;
// Past this much talk that answered nothing, a modem that "did not answer" is said to talk.
constexpr std::size_t kChatterNamed = 256;

// The words for a call that pppd ended at a limit the options set: idle (exit 12) or
// maxconnect (exit 13); nothing for any other end.
std::optional<std::string> limitReached(int waitStatus, const PppSettings& ppp) {
    if (!WIFEXITED(waitStatus)) return std::nullopt;
    const int code = WEXITSTATUS(waitStatus);
    const char* option = code == 12 ? "idle" : code == 13 ? "maxconnect" : nullptr;
    if (!option) return std::nullopt;
    std::optional<long> seconds;
    for (const auto* list : {&ppp.options, &ppp.entryOptions}) {
        for (std::size_t i = 0; i + 1 < list->size(); ++i) {
            if ((*list)[i] == option) seconds = std::atol((*list)[i + 1].c_str());
        }
    }
    if (!seconds) return std::nullopt;  // not a limit anybody set: pppd's own reason
    const long minutes = std::max(1L, (*seconds + 59) / 60);
    const std::string span = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return code == 12 ? "Disconnected: no traffic for " + span + ", the connection's idle limit"
                      : "Disconnected: the connection's maximum call time of " + span +
                            " was reached";
}

// Whether the device file of a line is gone. A pseudo-terminal has no hardware to pull out:
// its node goes with its master, as its carrier does, so only other devices count.
bool deviceGone(const std::string& path) {
    if (path.rfind("/dev/pts/", 0) == 0) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

ModemCall::ModemCall(ModemCallSettings settings, ModemCallEvents events)
    : settings_(std::move(settings)),
      callbacks_(std::move(events)),
      dialogue_(settings_.dial),
      hangUp_(settings_.hangUp) {
    settings_.ppp.hardwareFlow = settings_.port.hardwareFlow;
    if (settings_.transcript) {
        hangUp_.setTranscript(&transcript_);
        ppp_.setLogSink([this](std::string_view line) { transcript_.pppLine(monotonicMs(), line); });
    }
}

ModemCall::~ModemCall() {
    win32::wipe(password_);
    win32::wipe(output_);
    win32::wipe(received_);
    events_.assign({});
    if (port_.isOpen() && !settings_.runtimeDir.empty()) {
        removeLineRecord(settings_.runtimeDir, port_.device());
    }
    // ppp_ ends pppd in its own destructor before port_ lets the line go (members are
    // destroyed in reverse order): HUPCL drops DTR at the close.
}

// Reports the states after the current one up to the given one, in table order. From
// RASCS_PortOpened (1), reaching RASCS_Authenticate (5) reports ranks 2 to 5. A state already
// passed reports nothing, so callers may repeat themselves; after RASCS_Disconnected, which has no
// rank, counting starts at 10 and nothing more is reported.
void ModemCall::reach(std::uint32_t rasState) {
    const std::size_t target = orderOf(rasState);
    std::size_t from = anyState_ ? orderOf(state_) + 1 : 0;
    for (std::size_t i = from; i <= target && i < kOrder.size(); ++i) {
        state_ = kOrder[i];
        anyState_ = true;
        if (callbacks_.state) callbacks_.state(state_);
    }
}

void ModemCall::fail(Failure f, bool connected) {
    failure_ = std::move(f);
    std::optional<int> pppdExit;
    if (ppp_.ended() && WIFEXITED(ppp_.waitStatus())) pppdExit = WEXITSTATUS(ppp_.waitStatus());
    transcript_.setOutcome(failure_.code, failure_.detail, pppdExit);
    if (callbacks_.failed) callbacks_.failed(failure_);
    if (connected) {
        state_ = RASCS_Disconnected;
        if (callbacks_.state) callbacks_.state(state_);
    }
}

void ModemCall::writeRecord() {
    if (settings_.runtimeDir.empty() || !port_.isOpen()) return;
    LineRecord r;
    r.device = port_.device();
    r.owner = ::getpid();
    r.lockDir = settings_.port.lockDir;
    r.speed = settings_.port.speed;
    r.hardwareFlow = settings_.port.hardwareFlow;
    if (ppp_.running()) {
        r.ppp = ppp_.pid();
        if (!processIdentity(r.ppp, r.pppStart, r.pppName)) r.ppp = 0;
        r.pppName = commandNameOf(settings_.ppp.program);
    }
    writeLineRecord(settings_.runtimeDir, r);
}

void ModemCall::start(std::string& password, std::int64_t nowMs) {
    if (phase_ != Phase::Idle) return;
    // A copy, then the caller's bytes wiped: a move would leave a short password's bytes
    // in the caller's own buffer.
    password_.assign(password);
    win32::wipe(password);
    if (settings_.transcript) {
        timespec wall{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        transcript_.begin(settings_.device, settings_.port.speed, settings_.port.hardwareFlow,
                          nowMs, std::int64_t(wall.tv_sec) * 1000 + wall.tv_nsec / 1000000);
    }
    reach(RASCS_OpenPort);
    if (Failure f = port_.open(settings_.device, settings_.port)) {
        win32::wipe(password_);
        phase_ = Phase::Released;
        fail(std::move(f), false);
        if (callbacks_.released) callbacks_.released();
        return;
    }
    writeRecord();
    transcript_.dtr(nowMs, true);
    reach(RASCS_PortOpened);
    reach(RASCS_ConnectDevice);
    phase_ = Phase::Dialogue;
    dialogue_.start(nowMs);
    afterDialogue(nowMs);
    syncWatches();
}

void ModemCall::writeModem() {
    std::vector<SecretSpan> secrets;
    std::string more = dialogue_.takeOutput(secrets);
    secretSent_ = secretSent_ || !secrets.empty();
    if (!more.empty()) {
        transcript_.sent(monotonicMs(), more, secrets);
        // A new command: what the modem says from here is counted against its answer.
        unanswered_ = 0;
        // The dial's result is read a line at a time, so that what follows CONNECT stays in
        // the line for pppd; the init replies come in blocks.
        if (!lineReads_ && dialogue_.phase() == AtDialogue::Phase::Dial)
            lineReads_ = port_.setLineReads(true);
    }
    output_ += more;
    win32::wipe(more);
    writePending(port_.fd(), output_);
    if (secretSent_ && output_.empty()) {
        // The bytes sent stay in the buffer past its end: zeros over its whole room.
        output_.resize(output_.capacity());
        win32::wipe(output_);
        secretSent_ = false;
    }
}

void ModemCall::reportMobile() {
    if (dialogue_.mobileChanges() != mobileSeen_) {
        mobileSeen_ = dialogue_.mobileChanges();
        const bool live = mobile_.liveSignal, failed = mobile_.statusPortFailed;
        mobile_ = dialogue_.mobileStatus();
        mobile_.liveSignal = live;
        mobile_.statusPortFailed = failed;
        if (callbacks_.mobile) callbacks_.mobile(mobile_);
    }
}

void ModemCall::watchSignal(std::int64_t nowMs) {
    if (!settings_.dial.mobile.enabled || settings_.statusPort.empty()) return;
    PortSettings port;
    port.speed = settings_.port.speed;
    port.hardwareFlow = settings_.port.hardwareFlow;
    port.lockDir = settings_.port.lockDir;
    signal_ = std::make_unique<SignalWatch>(settings_.statusPort, port, settings_.statusEveryMs,
                                            settings_.dial.replyTimeoutMs);
    if (signal_->open(nowMs)) {
        signal_.reset();
        mobile_.statusPortFailed = true;
        if (callbacks_.mobile) callbacks_.mobile(mobile_);
    }
}

void ModemCall::readModem(std::int64_t nowMs) {
    // A modem that talks without end gets a bounded share of each turn of the owner's loop,
    // which then answers its other clients; its deadline is checked as it talks.
    char buf[1024];
    std::size_t bytesLeft = kReadBytesPerTurn;
    int readsLeft = kReadsPerTurn;
    while (phase_ == Phase::Dialogue && bytesLeft > 0 && readsLeft-- > 0 &&
           (dialogue_.phase() == AtDialogue::Phase::Init ||
            dialogue_.phase() == AtDialogue::Phase::Mobile ||
            dialogue_.phase() == AtDialogue::Phase::Dial)) {
        // Without line reads, one byte at a time while the dial's result is awaited: nothing
        // after CONNECT may be read away from pppd.
        const std::size_t limit = std::min(
            {sizeof buf, bytesLeft,
             lineReads_ || dialogue_.phase() == AtDialogue::Phase::Init ? sizeof buf
                                                                        : dialogue_.readLimit()});
        const ssize_t n = ::read(port_.fd(), buf, limit);
        if (n > 0) {
            const auto got = static_cast<std::size_t>(n);
            bytesLeft -= got;
            unanswered_ += got;
            const std::int64_t now = std::max(nowMs, monotonicMs());
            recordReceived(now, std::string_view(buf, got));
            dialogue_.feed(std::string_view(buf, got), now);
            // The modem may have echoed a secret.
            win32::wipe(buf, got);
            dialogue_.tick(now);
            reportMobile();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file or EIO while talking to the modem: it went away (unplugged, off).
        flushReceived(std::max(nowMs, monotonicMs()));
        transcript_.hungUp(std::max(nowMs, monotonicMs()));
        win32::wipe(password_);
        fail({ERROR_HARDWARE_FAILURE,
              deviceGone(settings_.device)
                  ? "the modem was removed: " + settings_.device + " is gone"
                  : port_.device() + " hung up while the modem was dialling"},
             false);
        release();
        return;
    }
}

void ModemCall::recordReceived(std::int64_t nowMs, std::string_view bytes) {
    if (!transcript_.begun()) return;
    received_ += bytes;
    const char last = bytes.empty() ? '\0' : bytes.back();
    if (last == '\r' || last == '\n' || received_.size() >= 512) flushReceived(nowMs);
}

void ModemCall::flushReceived(std::int64_t nowMs) {
    if (received_.empty()) return;
    transcript_.received(nowMs, received_, dialogue_.secretsIn(received_));
    win32::wipe(received_);
}

void ModemCall::afterDialogue(std::int64_t nowMs) {
    if (phase_ != Phase::Dialogue) return;
    reportMobile();
    if (phase_ != Phase::Dialogue) return;  // the owner hung up from the callback
    if (dialogue_.phase() == AtDialogue::Phase::Failed ||
        dialogue_.phase() == AtDialogue::Phase::Connected)
        flushReceived(nowMs);
    switch (dialogue_.phase()) {
        case AtDialogue::Phase::Failed: {
            win32::wipe(password_);
            Failure f = dialogue_.failure();
            if (f.code == ERROR_PORT_OR_DEVICE && unanswered_ > kChatterNamed) {
                f.detail += ", though it sent " + std::to_string(unanswered_) +
                            " bytes meanwhile (RING or other lines that answer nothing)";
            }
            fail(f, false);
            if (phase_ != Phase::Dialogue) return;  // the owner hung up from the callback
            if (modemOnHookAfter(f.code)) {
                release();
            } else {
                startHangUp(nowMs);
            }
            return;
        }
        case AtDialogue::Phase::Connected:
            // pppd reads raw bytes; what the peer sent after CONNECT is still in the line.
            if (lineReads_) lineReads_ = !port_.setLineReads(false);
            reach(RASCS_DeviceConnected);
            if (callbacks_.connectSpeed) callbacks_.connectSpeed(dialogue_.connectSpeed());
            if (phase_ == Phase::Dialogue) startPpp(nowMs);
            return;
        default:
            writeModem();
            return;
    }
}

void ModemCall::startPpp(std::int64_t nowMs) {
    // From here a lost carrier hangs the line up, which pppd sees as "Modem hangup".
    port_.setLocal(false);
    win32::wipe(output_);
    transcript_.pppStarted(nowMs);
    if (Failure f = ppp_.start(port_.fd(), settings_.userName, password_, settings_.ppp, nowMs)) {
        fail(std::move(f), false);
        if (phase_ == Phase::Dialogue) startHangUp(nowMs);
        return;
    }
    phase_ = Phase::Ppp;
    port_.lockOwner(ppp_.pid());
    writeRecord();
    reach(RASCS_AllDevicesConnected);
    if (phase_ == Phase::Ppp) watchSignal(nowMs);
    followPpp(nowMs);
}

void ModemCall::followPpp(std::int64_t nowMs) {
    if (phase_ != Phase::Ppp && phase_ != Phase::StoppingPpp) return;
    const PppLog& log = ppp_.log();
    if (phase_ == Phase::Ppp) {
        if (log.stage() >= PppLog::Stage::LinkUp) reach(RASCS_Authenticate);
        if (log.stage() >= PppLog::Stage::Authenticated) reach(RASCS_Authenticated);
        if (log.stage() >= PppLog::Stage::Projected && phase_ == Phase::Ppp) {
            if (projectionSeen_ != log.projectionChanges()) {
                projectionSeen_ = log.projectionChanges();
                if (state_ != RASCS_Connected) reach(RASCS_Projected);
                if (callbacks_.projection) callbacks_.projection(log.projection());
            }
            if (phase_ == Phase::Ppp) reach(RASCS_Connected);
        }
    }
    if (!ppp_.ended()) return;
    port_.lockOwner(0);
    if (phase_ == Phase::Ppp) {
        const bool connected = state_ == RASCS_Connected;
        if (connected) {
            if (const auto why = limitReached(ppp_.waitStatus(), settings_.ppp)) {
                transcript_.setOutcome(0, *why, WEXITSTATUS(ppp_.waitStatus()));
                if (callbacks_.ended) callbacks_.ended(*why);
                state_ = RASCS_Disconnected;
                if (callbacks_.state) callbacks_.state(state_);
                if (phase_ == Phase::Ppp) startHangUp(nowMs);
                return;
            }
        }
        Failure f = pppEndFailure(ppp_.waitStatus(), false, log);
        if (!f) f = {ERROR_DISCONNECTION, "pppd ended"};
        // A USB modem pulled out hangs the line up as a lost carrier does; its device is
        // gone as well.
        if (f.code == ERROR_REMOTE_DISCONNECTION && deviceGone(settings_.device))
            f = {ERROR_HARDWARE_FAILURE,
                 "the modem was removed while the call stood: " + settings_.device + " is gone"};
        fail(std::move(f), connected);
    }
    if (phase_ == Phase::Ppp || phase_ == Phase::StoppingPpp) startHangUp(nowMs);
}

void ModemCall::startHangUp(std::int64_t nowMs) {
    flushReceived(nowMs);
    win32::wipe(password_);
    signal_.reset();
    if (lineReads_) lineReads_ = !port_.setLineReads(false);
    phase_ = Phase::HangingUp;
    writeRecord();
    hangUp_.start(port_, nowMs);
    if (hangUp_.done()) release();
}

void ModemCall::release() {
    if (phase_ == Phase::Released) return;
    phase_ = Phase::Released;
    flushReceived(monotonicMs());
    if (port_.isOpen()) transcript_.closed(monotonicMs());
    events_.assign({});
    if (!settings_.runtimeDir.empty() && port_.isOpen()) {
        removeLineRecord(settings_.runtimeDir, port_.device());
    }
    port_.close();
    if (callbacks_.released) callbacks_.released();
}

void ModemCall::hangUp(std::int64_t nowMs) {
    if (phase_ != Phase::Released) transcript_.hangUpAsked(nowMs);
    switch (phase_) {
        case Phase::Idle:
            phase_ = Phase::Released;
            return;
        case Phase::Dialogue:
            startHangUp(nowMs);
            break;
        case Phase::Ppp:
            phase_ = Phase::StoppingPpp;
            signal_.reset();
            ppp_.stop(nowMs);
            break;
        default:
            return;
    }
    syncWatches();
}

void ModemCall::dispatch(std::int64_t nowMs) {
    for (const auto& [fd, ev] : events_.ready()) {
        if (phase_ == Phase::Dialogue && fd == port_.fd()) {
            if (ev & EPOLLOUT) writeModem();
            if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) readModem(nowMs);
            afterDialogue(nowMs);
        } else if (phase_ == Phase::HangingUp && fd == port_.fd()) {
            if (ev & EPOLLOUT) hangUp_.writable(port_, nowMs);
            if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) hangUp_.readable(port_, nowMs);
        } else if (phase_ == Phase::Ppp && signal_ && fd == signal_->fd()) {
            signal_->dispatch(ev, nowMs);
        } else if (phase_ == Phase::Ppp || phase_ == Phase::StoppingPpp) {
            ppp_.readable(fd, nowMs);
            followPpp(nowMs);
        }
    }
    if (phase_ == Phase::Ppp && signal_) {
        signal_->tick(nowMs);
        if (signal_->update(mobile_) && callbacks_.mobile) callbacks_.mobile(mobile_);
        // A second port that went away (the modem pulled out) reads no more.
        if (signal_ && !signal_->isOpen()) signal_.reset();
    }
    switch (phase_) {
        case Phase::Dialogue:
            dialogue_.tick(nowMs);
            afterDialogue(nowMs);
            break;
        case Phase::Ppp:
        case Phase::StoppingPpp:
            ppp_.advance(nowMs);
            followPpp(nowMs);
            break;
        default:
            break;
    }
    if (phase_ == Phase::HangingUp) {
        hangUp_.advance(port_, nowMs);
        if (hangUp_.done()) release();
    }
    syncWatches();
}

std::optional<std::int64_t> ModemCall::nextDeadline() const {
    switch (phase_) {
        case Phase::Dialogue:
            return dialogue_.deadline();
        case Phase::Ppp:
            return earliest(ppp_.deadline(), signal_ ? signal_->deadline() : std::nullopt);
        case Phase::StoppingPpp:
            return ppp_.deadline();
        case Phase::HangingUp:
            return hangUp_.deadline();
        default:
            return std::nullopt;
    }
}

void ModemCall::syncWatches() {
    std::vector<std::pair<int, std::uint32_t>> wanted;
    switch (phase_) {
        case Phase::Dialogue:
            wanted.emplace_back(port_.fd(), EPOLLIN | (output_.empty() ? 0u : EPOLLOUT));
            break;
        case Phase::Ppp:
        case Phase::StoppingPpp:
            for (int fd : ppp_.descriptors()) wanted.emplace_back(fd, EPOLLIN);
            if (phase_ == Phase::Ppp && signal_ && signal_->events())
                wanted.emplace_back(signal_->fd(), signal_->events());
            break;
        case Phase::HangingUp: {
            std::uint32_t ev = 0;
            if (hangUp_.waitsForReplies()) ev |= EPOLLIN;
            if (hangUp_.wantsWrite()) ev |= EPOLLOUT;
            if (ev) wanted.emplace_back(port_.fd(), ev);
            break;
        }
        default:
            break;
    }
    events_.assign(wanted);
}

}  // namespace modem
