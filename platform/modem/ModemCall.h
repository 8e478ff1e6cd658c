// SPDX-License-Identifier: GPL-3.0-or-later
// One call on a real modem, from opening the serial line to the PPP link and back on-hook:
// the serial port, the AT dialogue, pppd and the hang-up, driven by the owner's event loop
// through one descriptor and one deadline. It reports the states of a RAS call in the order
// the simulated modem reports them: OpenPort, PortOpened, ConnectDevice, DeviceConnected,
// AllDevicesConnected, Authenticate, Authenticated, Projected, Connected.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/modem/AtDialogue.h"
#include "platform/modem/EventSet.h"
#include "platform/modem/HangUp.h"
#include "platform/modem/PppLink.h"
#include "platform/modem/SerialPort.h"
#include "platform/modem/Transcript.h"

namespace modem {

struct ModemCallSettings {
    std::string device;  // Device= of the entry, a path under /dev/
    PortSettings port;
    DialPlan dial;
    PppSettings ppp;
    HangUpTiming hangUp;
    std::string userName;
    std::string runtimeDir;  // where the line's record goes; "" keeps none
    // Keeps the call's transcript (Transcript.h); off only to measure what keeping it costs.
    bool transcript = true;
    // The owner keeps the transcript of every call, not only of those that failed (the
    // entry's Transcript=all).
    bool keepEveryTranscript = false;
    // A mobile-broadband modem's second AT port, on which the signal and the operator are
    // read again every `statusEveryMs` while the call stands; "" for none.
    std::string statusPort;
    std::int64_t statusEveryMs = 10000;
};

struct ModemCallEvents {
    std::function<void(std::uint32_t rasState)> state;
    // The speed of CONNECT, at DeviceConnected (0 when the modem named none).
    std::function<void(std::uint32_t bitsPerSecond)> connectSpeed;
    // At Projected, and again when a later log line (DNS) adds to it.
    std::function<void(const IpProjection&)> projection;
    // The call failed (before Connected) or dropped (after it, just before the state
    // RASCS_Disconnected). Not called for the end of a hang-up asked for.
    std::function<void(const Failure&)> failed;
    // The call stood and ended at a limit the entry set (pppd's idle or maxconnect): no
    // failure, said in these words; called just before the state RASCS_Disconnected.
    // The outcome goes first so that whoever reads the call between the two events never
    // finds it disconnected without its code or its reason.
    std::function<void(const std::string& why)> ended;
    // The line is on-hook and the port let go: a new call may open the device.
    std::function<void()> released;
    // What a mobile-broadband dial learnt of the SIM, the network and the signal, each time
    // it changes (before the dial, and while the call stands where a second port reads it).
    std::function<void(const MobileStatus&)> mobile;
};

class ModemCall {
public:
    ModemCall(ModemCallSettings settings, ModemCallEvents events);
    ~ModemCall();
    ModemCall(const ModemCall&) = delete;
    ModemCall& operator=(const ModemCall&) = delete;

    // Opens the line and starts the dialogue. The password is moved out of `password` (which
    // is left empty) and wiped once pppd has it.
    void start(std::string& password, std::int64_t nowMs);
    // The SIM PIN of a mobile-broadband dial, given before start() and taken over in the same
    // way: the caller's bytes are wiped, the dialogue's once the SIM has answered.
    void giveSimPin(std::string& pin) { dialogue_.giveSimPin(pin); }
    // Ends the call whatever its stage: pppd stopped, then the modem put on-hook.
    void hangUp(std::int64_t nowMs);

    // The descriptor to poll for reading; dispatch() whenever it is readable or the deadline
    // has come.
    int fd() const { return events_.fd(); }
    void dispatch(std::int64_t nowMs);
    std::optional<std::int64_t> nextDeadline() const;

    std::uint32_t state() const { return state_; }
    const Failure& failure() const { return failure_; }
    std::uint32_t connectSpeed() const { return dialogue_.connectSpeed(); }
    const IpProjection& projection() const { return ppp_.log().projection(); }
    bool released() const { return phase_ == Phase::Released; }
    // The call's transcript so far: from the dial to the line let go, with the outcome once
    // the call failed or ended at a limit (a call hung up after it stood has none: its owner
    // knows that ending). Its owner takes it at the call's end.
    const Transcript& transcript() const { return transcript_; }
    Transcript& transcript() { return transcript_; }
    Transcript takeTranscript() { return std::move(transcript_); }
    const MobileStatus& mobileStatus() const { return mobile_; }

private:
    enum class Phase { Idle, Dialogue, Ppp, StoppingPpp, HangingUp, Released };
    void reach(std::uint32_t rasState);
    void fail(Failure f, bool connected);
    void readModem(std::int64_t nowMs);
    void writeModem();
    void afterDialogue(std::int64_t nowMs);
    void startPpp(std::int64_t nowMs);
    void followPpp(std::int64_t nowMs);
    void startHangUp(std::int64_t nowMs);
    void release();
    void syncWatches();
    void writeRecord();
    // The modem's bytes reach the transcript a line at a time, each with the secrets it
    // echoed kept out.
    void recordReceived(std::int64_t nowMs, std::string_view bytes);
    void flushReceived(std::int64_t nowMs);
    // Tells the owner what the dialogue or the second port learnt since it was last told.
    void reportMobile();
    void watchSignal(std::int64_t nowMs);

    ModemCallSettings settings_;
    ModemCallEvents callbacks_;
    EventSet events_;
    SerialPort port_;
    AtDialogue dialogue_;
    PppLink ppp_;
    HangUpSequence hangUp_;
    Phase phase_ = Phase::Idle;
    std::uint32_t state_ = 0;
    bool anyState_ = false;
    unsigned projectionSeen_ = 0;
    std::string password_;
    std::string output_;
    bool lineReads_ = false;      // the line hands over one reply line a read
    std::size_t unanswered_ = 0;  // bytes the modem sent since the last command
    Failure failure_;
    Transcript transcript_;
    std::string received_;  // of the modem, not yet in the transcript
    MobileStatus mobile_;
    unsigned mobileSeen_ = 0;
    std::unique_ptr<SignalWatch> signal_;
    bool secretSent_ = false;  // output_ held a secret: its buffer is wiped once it is out
};

}  // namespace modem
