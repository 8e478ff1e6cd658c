// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a modem on-hook, without blocking: DTR low for about a second (a modem set to &D2
// hangs up on it); then, if carrier is still there, the escape to command mode (guard time,
// "+++", guard time) and ATH. pppd must have left the line before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/modem/SerialPort.h"
#include "platform/modem/Transcript.h"

namespace modem {

struct HangUpTiming {
    std::int64_t dtrDropMs = 1000;
    std::int64_t guardMs = 1000;    // silence before and after "+++"; the modem's S12 is 1 s
    std::int64_t athWaitMs = 2000;  // for the OK to ATH
};

class HangUpSequence {
public:
    explicit HangUpSequence(HangUpTiming timing = {}) : timing_(timing) {}
    // Where what it says and hears goes; none when null.
    void setTranscript(Transcript* transcript) { transcript_ = transcript; }

    void start(SerialPort& port, std::int64_t nowMs);
    // The port is readable (replies are read and dropped, the OK to ATH ends the wait) or
    // writable.
    void readable(SerialPort& port, std::int64_t nowMs);
    void writable(SerialPort& port, std::int64_t nowMs);
    void advance(SerialPort& port, std::int64_t nowMs);
    std::optional<std::int64_t> deadline() const;
    bool done() const { return step_ == Step::Done; }
    bool wantsWrite() const { return !output_.empty(); }
    bool waitsForReplies() const { return !hungUp_ && step_ != Step::Idle && step_ != Step::Done; }
    // True when the modem still showed carrier after DTR was dropped, and got +++ and ATH.
    bool escaped() const { return escaped_; }

private:
    enum class Step { Idle, DtrLow, GuardBefore, GuardAfter, AwaitOk, Done };
    void queue(SerialPort& port, const char* text);

    HangUpTiming timing_;
    Transcript* transcript_ = nullptr;
    Step step_ = Step::Idle;
    std::int64_t until_ = 0;
    std::string output_;
    std::string replies_;
    bool escaped_ = false;
    bool hungUp_ = false;
};

}  // namespace modem
