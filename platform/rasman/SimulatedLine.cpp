// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/SimulatedLine.h"

#include <array>
#include <cstdio>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"

namespace rasman {

namespace {

constexpr std::array<std::uint32_t, kStageCount> kStageStates = {RASCS_OpenPort,
                                                                 RASCS_PortOpened,
                                                                 RASCS_ConnectDevice,
                                                                 RASCS_DeviceConnected,
                                                                 RASCS_AllDevicesConnected,
                                                                 RASCS_Authenticate,
                                                                 RASCS_Authenticated,
                                                                 RASCS_Projected};
constexpr std::size_t kConnectDevice = 2;
constexpr std::size_t kDeviceConnected = 3;
constexpr std::size_t kAuthenticate = 5;
constexpr std::size_t kAuthenticated = 6;
constexpr std::size_t kProjected = 7;

std::uint32_t dialFailure(Outcome o) {
    switch (o) {
        case Outcome::Busy:
            return ERROR_LINE_BUSY;
        case Outcome::NoAnswer:
            return ERROR_NO_ANSWER;
        case Outcome::NoCarrier:
            return ERROR_NO_CARRIER;
        case Outcome::NoDialTone:
            return ERROR_NO_DIALTONE;
        default:
            return 0;
    }
}

// Addresses from the documentation range 192.0.2.0/24; nothing ever sends traffic to them.
LineProjection projectionFor(std::uint32_t handle) {
    LineProjection p;
    p.lana = 1;
    char text[32];
    std::snprintf(text, sizeof text, "192.0.2.%u", 2 + handle % 250);
    p.ipAddress = text;
    p.serverIpAddress = "192.0.2.1";
    std::snprintf(text, sizeof text, "C0000200.%012X", handle);
    p.ipxAddress = text;
    p.workstationName = "TELVANE";
    p.dnsAddress = "192.0.2.53";
    p.dnsAddress2 = "192.0.2.54";
    return p;
}

}  // namespace

SimulatedLine::SimulatedLine(const Exchange& exchange, std::uint32_t handle,
                             std::string_view phoneNumber, std::string_view userName,
                             std::string_view password, std::uint32_t protocols)
    : handle_(handle), timings_(exchange.timings()) {
    Outcome outcome = exchange.outcomeFor(phoneNumber);
    if (digitsOf(phoneNumber).empty()) outcome = Outcome::NoAnswer;
    if (outcome == Outcome::Answer || outcome == Outcome::HwFail || outcome == Outcome::Drop) {
        if (!exchange.accepts(userName, password)) outcome = Outcome::AuthFail;
    }
    if (const std::uint32_t code = dialFailure(outcome)) {
        failCode_ = code;
        failStage_ = kConnectDevice;
    } else if (outcome == Outcome::AuthFail) {
        failCode_ = ERROR_AUTHENTICATION_FAILURE;
        failStage_ = kAuthenticate;
    } else if (protocols == 0) {
        failCode_ = ERROR_PPP_NO_PROTOCOLS_CONFIGURED;
        failStage_ = kAuthenticated;
    }
    hwFail_ = outcome == Outcome::HwFail || outcome == Outcome::Drop;
    remoteDrop_ = outcome == Outcome::Drop;
}

void SimulatedLine::start(LineReport& report, std::int64_t nowMs) {
    report_ = &report;
    deadlineMs_ = nowMs + timings_.stageMs[0];
}

void SimulatedLine::hangUp(std::int64_t nowMs) {
    (void)nowMs;
    finish();
}

void SimulatedLine::finish() {
    if (done_) return;
    done_ = true;
    if (report_) report_->released();
}

bool SimulatedLine::step() {
    if (stage_ == kStageCount) {
        // Connected, and the line was set to fail.
        report_->state(RASCS_Disconnected);
        report_->failed(remoteDrop_ ? ERROR_REMOTE_DISCONNECTION : ERROR_HARDWARE_FAILURE, "");
        return false;
    }
    if (stage_ == failStage_) {
        report_->failed(failCode_, "");
        return false;
    }
    ++stage_;
    if (stage_ == kStageCount) {
        report_->state(RASCS_Connected);
        if (!hwFail_) return false;
        deadlineMs_ += timings_.hwFailAfterMs;
        return true;
    }
    report_->state(kStageStates[stage_]);
    if (stage_ == kDeviceConnected) report_->connectSpeed(kSimulatedSpeed);
    if (stage_ == kProjected) report_->projection(projectionFor(handle_));
    deadlineMs_ += timings_.stageMs[stage_];
    return true;
}

void SimulatedLine::dispatch(std::int64_t nowMs) {
    if (done_ || !report_) return;
    // The stages whose time has come, all in one turn: a late turn catches up.
    bool more = true;
    while (more && deadlineMs_ <= nowMs) more = step();
    if (!more) finish();
}

std::optional<std::int64_t> SimulatedLine::nextDeadline() const {
    if (done_ || !report_) return std::nullopt;
    return deadlineMs_;
}

}  // namespace rasman
