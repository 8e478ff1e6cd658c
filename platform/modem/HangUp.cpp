// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/HangUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace modem {

void HangUpSequence::start(SerialPort& port, std::int64_t nowMs) {
    if (!port.isOpen() || port.hungUp()) {
        step_ = Step::Done;
        return;
    }
    // pppd may have made the line blocking (the flag is shared with its copy of the
    // descriptor); a blocking read here would stall the owner's event loop.
    const int flags = ::fcntl(port.fd(), F_GETFL);
    if (flags >= 0) ::fcntl(port.fd(), F_SETFL, flags | O_NONBLOCK);
    // Local first: with carrier detect honoured, the carrier dropping at our DTR drop would
    // hang our side of the line up before the modem can be told anything.
    port.setLocal(true);
    port.setDtr(false);
    if (transcript_) transcript_->dtr(nowMs, false);
    step_ = Step::DtrLow;
    until_ = nowMs + timing_.dtrDropMs;
}

void HangUpSequence::queue(SerialPort& port, const char* text) {
    output_ += text;
    writable(port, 0);
}

void HangUpSequence::writable(SerialPort& port, std::int64_t nowMs) {
    (void)nowMs;
    while (!output_.empty() && port.isOpen()) {
        const ssize_t n = ::write(port.fd(), output_.data(), output_.size());
        if (n > 0) {
            output_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        output_.clear();  // the line is gone; nothing more can be said on it
        step_ = Step::Done;
        return;
    }
}

void HangUpSequence::readable(SerialPort& port, std::int64_t nowMs) {
    // A bounded share of the owner's turn: a modem that talks on is read again next turn.
    char buf[1024];
    for (int reads = 0; reads < 4; ++reads) {
        const ssize_t n = ::read(port.fd(), buf, sizeof buf);
        if (n > 0) {
            if (transcript_) transcript_->received(nowMs, std::string_view(buf, std::size_t(n)));
            if (step_ == Step::AwaitOk) {
                replies_.append(buf, static_cast<std::size_t>(n));
                if (replies_.find("OK") != std::string::npos) step_ = Step::Done;
                if (replies_.size() > 512) replies_.erase(0, replies_.size() - 512);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Hung up (EOF or EIO): the modem has dropped carrier, so it is on-hook.
        if (transcript_ && !hungUp_) transcript_->hungUp(nowMs);
        hungUp_ = true;
        if (step_ != Step::DtrLow) step_ = Step::Done;
        return;
    }
    if (step_ == Step::AwaitOk && replies_.find("OK") != std::string::npos) step_ = Step::Done;
    advance(port, nowMs);
}

void HangUpSequence::advance(SerialPort& port, std::int64_t nowMs) {
    if (step_ == Step::Idle || step_ == Step::Done || nowMs < until_) return;
    switch (step_) {
        case Step::DtrLow: {
            const bool carrier = port.carrier();
            port.setDtr(true);
            if (transcript_) transcript_->dtr(nowMs, true);
            if (!carrier) {
                step_ = Step::Done;
                return;
            }
            escaped_ = true;
            step_ = Step::GuardBefore;
            until_ = nowMs + timing_.guardMs;
            if (transcript_) transcript_->guard(nowMs, timing_.guardMs);
            return;
        }
        case Step::GuardBefore:
            if (transcript_) transcript_->sent(nowMs, "+++");
            queue(port, "+++");
            step_ = Step::GuardAfter;
            until_ = nowMs + timing_.guardMs;
            if (transcript_) transcript_->guard(nowMs, timing_.guardMs);
            return;
        case Step::GuardAfter:
            replies_.clear();
            if (transcript_) transcript_->sent(nowMs, "ATH\r");
            queue(port, "ATH\r");
            if (step_ == Step::Done) return;
            step_ = Step::AwaitOk;
            until_ = nowMs + timing_.athWaitMs;
            return;
        case Step::AwaitOk:
            step_ = Step::Done;  // no answer to ATH: the line is closed all the same
            return;
        default:
            return;
    }
}

std::optional<std::int64_t> HangUpSequence::deadline() const {
    if (step_ == Step::Idle || step_ == Step::Done) return std::nullopt;
    return until_;
}

}  // namespace modem
