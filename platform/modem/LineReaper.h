// SPDX-License-Identifier: GPL-3.0-or-later
// What a new service does first with the lines a killed service left: for each record in the
// runtime folder, end the pppd it names (SIGTERM, SIGKILL after a bounded wait) when that pid
// is still that pppd, then open the line again and put the modem on-hook. Driven by the
// owner's event loop like a call; done() once every line is back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/HangUp.h"
#include "platform/modem/LineRecord.h"
#include "platform/modem/SerialPort.h"

namespace modem {

class LineReaper {
public:
    LineReaper(std::string runtimeDir, HangUpTiming timing = {}, std::int64_t termWaitMs = 3000);
    ~LineReaper();
    LineReaper(const LineReaper&) = delete;
    LineReaper& operator=(const LineReaper&) = delete;

    // Reads the records and sets to work; true when there was anything to do.
    bool start(std::int64_t nowMs);
    int fd() const { return events_.fd(); }
    void dispatch(std::int64_t nowMs);
    std::optional<std::int64_t> nextDeadline() const;
    bool done() const;

    // What was found and done, for the log and the tests.
    struct Outcome {
        std::string device;
        bool pppSignalled = false;  // the recorded pppd still ran and was told to end
        bool pppKilled = false;     // it outlived SIGTERM
        bool lineHungUp = false;    // the line was opened again and put on-hook
        bool escaped = false;       // the modem still had carrier: +++ and ATH were sent
    };
    const std::vector<Outcome>& outcomes() const { return outcomes_; }

private:
    struct Line {
        LineRecord record;
        enum class Step { StopPpp, HangUp, Done } step = Step::StopPpp;
        std::int64_t killAt = 0;
        std::int64_t nextCheck = 0;
        bool killed = false;
        std::unique_ptr<SerialPort> port;
        std::unique_ptr<HangUpSequence> hangUp;
        std::size_t outcome = 0;
    };
    void advanceLine(Line& line, std::int64_t nowMs);
    void openLine(Line& line, std::int64_t nowMs);
    void finish(Line& line);
    void syncWatches();

    std::string runtimeDir_;
    HangUpTiming timing_;
    std::int64_t termWaitMs_;
    EventSet events_;
    std::vector<std::unique_ptr<Line>> lines_;
    std::vector<Outcome> outcomes_;
};

}  // namespace modem
