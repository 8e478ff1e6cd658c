// SPDX-License-Identifier: GPL-3.0-or-later
// A call on the simulated modem: it walks the connection states on the owner's clock, one
// stage after another with the exchange's timings, and ends as the exchange decided for the
// number and the account (busy, no answer, rejected, a line that drops after a while).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rasman/Exchange.h"
#include "platform/rasman/Line.h"

namespace rasman {

// What the simulated modem's CONNECT says.
inline constexpr std::uint32_t kSimulatedSpeed = 33600;

class SimulatedLine final : public Line {
public:
    // The plan for one call of `handle` (its addresses derive from it): the exchange's outcome
    // for the number, the account checked when the call would stand, and 720 at Authenticated
    // when the entry negotiates no protocol.
    SimulatedLine(const Exchange& exchange, std::uint32_t handle, std::string_view phoneNumber,
                  std::string_view userName, std::string_view password, std::uint32_t protocols);

    const std::string& device() const override { return device_; }
    void start(LineReport& report, std::int64_t nowMs) override;
    void hangUp(std::int64_t nowMs) override;
    int fd() const override { return -1; }
    void dispatch(std::int64_t nowMs) override;
    std::optional<std::int64_t> nextDeadline() const override;

private:
    // One stage; false when the call has nothing more to do.
    bool step();
    void finish();

    std::string device_;  // always empty: the simulated modem holds no device
    std::uint32_t handle_;
    LineReport* report_ = nullptr;
    std::size_t stage_ = 0;  // index into the stage list; kStageCount once connected
    std::int64_t deadlineMs_ = 0;
    std::uint32_t failCode_ = 0;
    std::size_t failStage_ = kStageCount;  // the stage that ends with failCode_
    bool hwFail_ = false;
    bool remoteDrop_ = false;  // the line set to fail goes with 629, not 630
    bool done_ = false;
    Timings timings_;
};

}  // namespace rasman
