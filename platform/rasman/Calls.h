// The calls the service is placing or holding: each walks the connection states on the
// service's own clock, as the simulated exchange decides, and its record in the connection
// table is rewritten at every step. Single-threaded; the service's event loop drives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Exchange.h"
#include "platform/rasman/Protocol.h"

namespace rasman {

class Calls {
public:
    // `exchangePath`: the exchange.ini read afresh at every dial.
    Calls(ConnectionTable table, std::string exchangePath, std::uint32_t firstHandle);

    // Starts a call. The reply carries the new handle, and 623 (entry missing) or 633 (no
    // free port) when the call cannot start; a failed call keeps its handle until hung up.
    wire::DialReply dial(wire::Dial& request, std::int64_t nowMs);
    // 0, or 6 for a handle that is not in the table. The record is gone when it returns.
    std::uint32_t hangUp(std::uint32_t handle);
    // Moves every call whose stage has run out.
    void advance(std::int64_t nowMs);
    // The earliest moment advance() has something to do.
    std::optional<std::int64_t> nextDeadline() const;

    bool empty() const { return table_.writerCount() == 0; }
    const ConnectionTable& table() const { return table_; }

private:
    struct Plan {
        std::size_t stage = 0;  // index into the stage list; kStageCount once connected
        std::int64_t deadlineMs = 0;
        std::uint32_t failCode = 0;
        std::size_t failStage = kStageCount;  // the stage that ends with failCode
        bool hwFail = false;
        bool remoteDrop = false;  // the line set to fail goes with 629, not 630
        Timings timings;
    };
    std::uint32_t nextHandle();
    // One step of a call; false when it has nothing more to do.
    bool step(ConnectionRecord& r, Plan& p, std::int64_t nowMs);

    ConnectionTable table_;
    std::string exchangePath_;
    std::uint32_t handleCounter_;
    std::uint64_t serial_ = 0;
    std::unordered_map<std::uint32_t, Plan> plans_;
};

}  // namespace rasman
