// SPDX-License-Identifier: GPL-3.0-or-later
// One call's line, as the service's calls see it, whatever carries it: the simulated modem
// on the exchange's plan (SimulatedLine) or a modem on a serial port (ModemLine). Each line
// reports the states of a RAS call in one order (OpenPort ... Projected, Connected) through
// the same report, is driven by the owner's event loop through at most one pollable
// descriptor and one deadline, and says when it has let its device go. Single-threaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/modem/MobileDialogue.h"
#include "platform/modem/Transcript.h"

namespace rasman {

// What a call has negotiated: the fields a line fills, empty where it has none.
struct LineProjection {
    std::string ipAddress;
    std::string serverIpAddress;
    std::string dnsAddress;
    std::string dnsAddress2;
    std::string interfaceName;  // the network interface of a real link (ppp0)
    std::string ipxAddress;
    std::string workstationName;
    std::uint32_t lana = 0;
};

// Where a line tells its owner what its call did.
class LineReport {
public:
    virtual void state(std::uint32_t rasState) = 0;
    // The speed the modem connected at (at DeviceConnected).
    virtual void connectSpeed(std::uint32_t bitsPerSecond) = 0;
    // At Projected, and again when a later answer adds to it.
    virtual void projection(const LineProjection& projection) = 0;
    // The call failed before Connected, or dropped after it (just after the state
    // Disconnected). Not said for the end of a hang-up the owner asked for.
    virtual void failed(std::uint32_t code, std::string_view detail) = 0;
    // The call stood and ended at a limit the entry set (idle, maximum call time): no
    // failure, said in its own words.
    virtual void ended(std::string_view why) = 0;
    // What a mobile-broadband dial learnt of the SIM and the network, whenever it changes.
    virtual void mobile(const modem::MobileStatus& status) = 0;
    // The line has let its device go: nothing more comes from it.
    virtual void released() = 0;

protected:
    ~LineReport() = default;
};

class Line {
public:
    virtual ~Line() = default;

    // The device the line holds while it is off-hook, "" for none: a second call on the same
    // device waits until the first has let it go.
    virtual const std::string& device() const = 0;
    // Sets the call going; every report goes to `report`, which outlives the line.
    virtual void start(LineReport& report, std::int64_t nowMs) = 0;
    // Ends the call whatever its stage; released() follows, at once or when the line is
    // on-hook.
    virtual void hangUp(std::int64_t nowMs) = 0;
    // The descriptor to poll for reading, -1 for none; dispatch() whenever it is readable or
    // the deadline has come.
    virtual int fd() const = 0;
    virtual void dispatch(std::int64_t nowMs) = 0;
    virtual std::optional<std::int64_t> nextDeadline() const = 0;
    // What the line's device said, as a transcript (a modem's); nullptr for a line that keeps
    // none (the simulated modem) or before its call has started.
    virtual modem::Transcript* transcript() { return nullptr; }
    virtual const modem::Transcript* transcript() const { return nullptr; }
};

}  // namespace rasman
