// SPDX-License-Identifier: GPL-3.0-or-later
// A call on a serial line: a modem::ModemCall (AT dialogue, pppd, hang-up) behind the line
// interface of the service's calls. It keeps the password only until the call starts.
#pragma once

#include <memory>
#include <utility>
#include <string>

#include "platform/modem/ModemCall.h"
#include "platform/rasman/Line.h"

namespace rasman {

// The device file a path leads to (a link under /dev/serial/ resolved), or the path itself.
std::string lineDevice(const std::string& path);

class ModemLine final : public Line {
public:
    // `password` and `simPin` (a mobile-broadband call's, or empty) are moved out (and left
    // empty) into the line's own copies.
    ModemLine(modem::ModemCallSettings settings, std::string& password, std::string& simPin);
    ~ModemLine() override;

    const std::string& device() const override { return device_; }
    void start(LineReport& report, std::int64_t nowMs) override;
    void hangUp(std::int64_t nowMs) override;
    int fd() const override { return call_ ? call_->fd() : -1; }
    void dispatch(std::int64_t nowMs) override;
    std::optional<std::int64_t> nextDeadline() const override;
    modem::Transcript* transcript() override { return call_ ? &call_->transcript() : nullptr; }
    const modem::Transcript* transcript() const override {
        return call_ ? &std::as_const(*call_).transcript() : nullptr;
    }

private:
    modem::ModemCallEvents eventsFor();

    std::string device_;  // the device file the path leads to
    modem::ModemCallSettings settings_;
    std::string password_;
    std::string simPin_;
    LineReport* report_ = nullptr;
    std::unique_ptr<modem::ModemCall> call_;
};

}  // namespace rasman
