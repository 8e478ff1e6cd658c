// SPDX-License-Identifier: GPL-3.0-or-later
// Talking to a modem without dialling, for the entry dialog: Query Modem asks the modem on
// one port who it is (ATI, ATI3, AT+GMI, AT+GMM, AT+GMR); Detect probes every port at once
// for the speed at which it answers, the reset it answers after, and the init string it takes.
//
// Each port is a session over a SerialPort (so a port another program holds, by a UUCP lock,
// flock or TIOCEXCL, is never touched) and an AtExchange, a state machine that sends one
// command and reads its answer, fed with bytes and clock ticks as AtDialogue is. One poll
// drives every session of a run; nothing dials, and every port is let go with DTR dropped
// (HUPCL), so no modem is left off-hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/SerialPort.h"

namespace modem {

// One command and its answer.
class AtExchange {
public:
    enum class Status { Idle, Waiting, Ok, Error, NoAnswer, Garbled };

    // Queues `command` and a CR; the answer is awaited for `waitMs`.
    void send(std::string command, std::int64_t nowMs, std::int64_t waitMs);
    void feed(std::string_view bytes, std::int64_t nowMs);
    void tick(std::int64_t nowMs);
    std::string takeOutput();
    std::optional<std::int64_t> deadline() const;

    Status status() const { return status_; }
    bool waiting() const { return status_ == Status::Waiting; }
    const std::string& command() const { return command_; }
    // The lines before OK or ERROR, without the echo and the modem's unsolicited lines
    // (a line that only looks like one, the answer to the command itself, is kept: +CREG:
    // for AT+CREG?).
    const std::vector<std::string>& lines() const { return lines_; }
    // The line that ended the answer: OK, ERROR, +CME ERROR: 16, ...
    const std::string& finalLine() const { return final_; }
    // Overwrites the command and everything the exchange still holds of it (a secret one).
    void wipe();

private:
    void line(std::string& text);

    Status status_ = Status::Idle;
    std::string command_;
    std::string output_;
    std::string partial_;
    bool noise_ = false;  // a byte no modem sends in a result
    std::int64_t deadline_ = 0;
    std::vector<std::string> lines_;
    std::string final_;
};

struct CommandAnswer {
    std::string command;
    AtExchange::Status status = AtExchange::Status::NoAnswer;
    std::vector<std::string> lines;
};

struct QueryResult {
    Failure failure;  // the port could not be used (held by another program, not there, ...)
    std::vector<CommandAnswer> answers;
};

// The commands Query Modem sends, in order.
const std::vector<std::string>& queryCommands();

// Asks the modem on `device` at `speed`; each answer is awaited for `waitMs`.
QueryResult queryModem(const std::string& device, std::uint32_t speed, const std::string& lockDir,
                       std::int64_t waitMs = 2000, const std::atomic<bool>* cancel = nullptr);

struct DetectTiming {
    std::int64_t answerMs = 700;  // for each command's answer
    // The speeds tried, fastest first.
    std::vector<std::uint32_t> speeds = {115200, 57600, 38400, 19200, 9600};
};

struct DetectResult {
    std::string device;
    Failure failure;     // the port could not be used; nothing was sent
    bool found = false;  // a modem answered
    std::uint32_t speed = 0;
    std::string resetString;  // ATZ, or AT&F for a modem that answers only after it
    std::string initString;   // the first of the candidates it answered OK
    std::string identity;     // the first line of its answer to ATI
};

// The init strings Detect tries, in order, after the entry's own (when it has one).
const std::vector<std::string>& candidateInitStrings();

// Probes every device at once; the results in the order of `devices`. `initString` is the
// entry's own, tried first ("" for none).
std::vector<DetectResult> detectModems(const std::vector<std::string>& devices,
                                       const std::string& initString, const std::string& lockDir,
                                       const DetectTiming& timing = {},
                                       const std::atomic<bool>* cancel = nullptr);

}  // namespace modem
