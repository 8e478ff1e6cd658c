// SPDX-License-Identifier: GPL-3.0-or-later
// The service's answer to one request frame: the greeting first (nothing else is served
// before it, and a line that does not greet properly is closed), then Dial, HangUp, Info and
// Enum, each handed to the calls. Every frame gets exactly one answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rasman/Calls.h"
#include "platform/rasman/Protocol.h"

namespace rasman {

struct Answer {
    wire::Reply reply;
    bool close = false;  // the line is closed once the answer has gone
};

class Dispatch {
public:
    // `pid` and `tablePath` go into the greeting's answer.
    Dispatch(Calls& calls, std::uint32_t pid, std::string tablePath)
        : calls_(calls), pid_(pid), tablePath_(std::move(tablePath)) {}

    // The answer to `payload` on a line that has greeted or not (`greeted`, set by a proper
    // Hello). The decoded Dial's password is wiped before this returns; the payload itself is
    // the caller's to wipe.
    Answer answer(bool& greeted, const std::uint8_t* payload, std::size_t size, std::int64_t nowMs);

private:
    Calls& calls_;
    std::uint32_t pid_;
    std::string tablePath_;
};

}  // namespace rasman
