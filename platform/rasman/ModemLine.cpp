// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ModemLine.h"

#include <limits.h>
#include <stdlib.h>

#include "platform/rasman/Protocol.h"
#include "platform/win32/Wipe.h"

namespace rasman {

// Carries one call from its settings to a ModemCall and passes that call's events on to the
// owner's report. The constructor takes the secrets over, start() builds the call and hands them
// to it, and from then on hangUp(), dispatch() and nextDeadline() forward to the call. Before
// start() there is no call, so dispatch() does nothing and there is no deadline.
std::string lineDevice(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// device_ is declared ahead of settings_, so the path is resolved before the settings are moved
// from; swapping the two members would break that.
ModemLine::ModemLine(modem::ModemCallSettings settings, std::string& password,
                     std::string& simPin)
    : device_(lineDevice(settings.device)), settings_(std::move(settings)) {
    // Copies, then the caller's bytes wiped: the call takes them over once it starts.
    password_.assign(password);
    win32::wipe(password);
    simPin_.assign(simPin);
    win32::wipe(simPin);
}

ModemLine::~ModemLine() {
    win32::wipe(password_);
    win32::wipe(simPin_);
}

// The callbacks capture this and use report_ when they fire, so start() sets report_ before it
// builds the call.
modem::ModemCallEvents ModemLine::eventsFor() {
    modem::ModemCallEvents e;
    e.state = [this](std::uint32_t state) { report_->state(state); };
    e.connectSpeed = [this](std::uint32_t bps) { report_->connectSpeed(bps); };
    e.projection = [this](const modem::IpProjection& ip) {
        LineProjection p;
        p.ipAddress = ip.local;
        p.serverIpAddress = ip.remote;
        p.dnsAddress = ip.dns1;
        p.dnsAddress2 = ip.dns2;
        p.interfaceName = ip.interface;
        report_->projection(p);
    };
    e.failed = [this](const modem::Failure& f) { report_->failed(f.code, f.detail); };
    e.ended = [this](const std::string& why) { report_->ended(why); };
    e.mobile = [this](const modem::MobileStatus& m) { report_->mobile(m); };
    e.released = [this] { report_->released(); };
    return e;
}

void ModemLine::start(LineReport& report, std::int64_t nowMs) {
    report_ = &report;
    // The settings are moved into the call, so a line can be started only once.
    call_ = std::make_unique<modem::ModemCall>(std::move(settings_), eventsFor());
    // The PIN has to reach the call before it starts; each secret is wiped here right after it is
    // handed over.
    if (!simPin_.empty()) call_->giveSimPin(simPin_);
    win32::wipe(simPin_);
    call_->start(password_, nowMs);
    win32::wipe(password_);
}

void ModemLine::hangUp(std::int64_t nowMs) {
    // A call hung up before its start still holds both secrets, so they go first.
    win32::wipe(password_);
    win32::wipe(simPin_);
    if (call_) {
        call_->hangUp(nowMs);
    } else if (report_) {
        report_->released();
    }
}

void ModemLine::dispatch(std::int64_t nowMs) {
    if (call_) call_->dispatch(nowMs);
}

std::optional<std::int64_t> ModemLine::nextDeadline() const {
    return call_ ? call_->nextDeadline() : std::nullopt;
}

}  // namespace rasman
