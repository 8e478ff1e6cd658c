// SPDX-License-Identifier: GPL-3.0-or-later
// What a mobile-broadband modem (a 3G/4G USB stick) is asked after its init strings and
// before its dial: the SIM's state (AT+CPIN?), its PIN where it needs one, with the attempts
// it has left (AT+CPINR or the vendor's form), the packet context (AT+CGDCONT), the network
// (AT+CREG?, AT+CGREG?, AT+CEREG? until home or roaming, bounded in time), the signal
// (AT+CSQ) and the operator (AT+COPS?), and whether the call may go on while roaming. A state
// machine that AtDialogue feeds, one command and its answer at a time; it ends ready to dial,
// or with a failure whose RAS code and sentence say what happened.
//
// A SIM locks after three wrong PINs, so no PIN is ever sent twice: after a refusal the
// dialogue stops and says how many attempts are left. A PIN kept from earlier, not typed for
// this dial, is sent only while the SIM still has every attempt (or cannot tell): a failure
// elsewhere is never added to. The PIN is the one secret the dialogue sends; takeOutput()
// says where it lies in the bytes, secretsIn() where it stands in what the modem echoes (the
// line transcript keeps both out), and no message ever holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/ModemProbe.h"
#include "platform/modem/SerialPort.h"
#include "platform/modem/Transcript.h"

namespace modem {

// The registration a network report gives: +CREG:, +CGREG:, +CEREG: <stat>.
enum class Registration { Unknown, NotSearching, Home, Searching, Denied, Roaming };

// What must come from the user before the dial can go on.
enum class MobileNeed { None, Pin, RoamingConsent };

struct MobileStatus {
    int rssi = 99;  // AT+CSQ: 0 to 31, 99 unknown
    std::string operatorName;
    int accessTech = -1;  // <AcT> of +COPS: 0 GSM, 2 UTRAN, 7 E-UTRAN, ...; -1 unknown
    Registration registration = Registration::Unknown;
    bool roaming = false;
    int pinAttempts = -1;       // the PIN attempts the SIM has left, -1 unknown
    bool pinRefused = false;    // the SIM refused the PIN this dial sent
    bool pinAccepted = false;   // ... or took it
    MobileNeed need = MobileNeed::None;
    bool liveSignal = false;        // read again on the second port while the call stands
    bool statusPortFailed = false;  // a second port is set but could not be used
};

// The answers, each from one line the modem sent (exposed for the tests):
// "+CPIN: SIM PIN" gives "SIM PIN".
std::optional<std::string> parseCpin(std::string_view line);
// The PIN attempts left in AT+CPINR's, Huawei's (^CPIN:), Quectel's (+QPINC:) or Intel's
// (+XPINCNT:) answer; `full` the SIM's own count where the answer gives it.
std::optional<int> parsePinAttempts(std::string_view line, int* full = nullptr);
// +CREG:, +CGREG: or +CEREG:, as the answer to a read (<n>,<stat>,...) or as a report
// (<stat>,...); `domain` is 0, 1 or 2 for the three.
std::optional<Registration> parseRegistration(std::string_view line, int* domain = nullptr);
std::optional<int> parseCsq(std::string_view line);
bool parseCops(std::string_view line, std::string& name, int& accessTech);
// The number of a +CME ERROR (numeric, or one of the verbose texts it knows); -1 for a plain
// ERROR or a text it does not know.
int cmeError(std::string_view line);

struct MobilePlan {
    bool enabled = false;
    std::string apn;          // "" keeps the modem's own context
    bool pinFresh = false;    // the PIN given was typed by the user for this dial
    bool pinHeldBack = false; // a kept PIN was refused before and is not given again
    bool allowRoaming = false;  // the entry allows it, or the user agreed for this call
    std::int64_t registrationTimeoutMs = 60000;
    std::int64_t pollMs = 1000;        // between reads of the registration or of a busy SIM
    std::int64_t simReadyMs = 15000;   // for a SIM that is busy or settles after its PIN
};


class MobileDialogue {
public:
    MobileDialogue(MobilePlan plan, std::int64_t replyTimeoutMs);
    ~MobileDialogue();
    MobileDialogue(const MobileDialogue&) = delete;
    MobileDialogue& operator=(const MobileDialogue&) = delete;

    // The SIM PIN for this dial, taken over: the caller's bytes are wiped.
    void givePin(std::string& pin);
    void start(std::int64_t nowMs);
    void feed(std::string_view bytes, std::int64_t nowMs);
    void tick(std::int64_t nowMs);
    // The bytes to send now; the spans of the PIN in them go to `secret` when given.
    std::string takeOutput(std::vector<SecretSpan>* secret = nullptr);
    std::optional<std::int64_t> deadline() const;

    bool ready() const { return step_ == Step::Done; }
    bool failed() const { return step_ == Step::Failed; }
    const Failure& failure() const { return failure_; }
    const MobileStatus& status() const { return status_; }
    // Moves with every change of status().
    unsigned changes() const { return changes_; }
    // Where the PIN stands in `bytes` (the modem's echo of it), for a transcript to keep out.
    std::vector<SecretSpan> secretsIn(std::string_view bytes) const;

private:
    enum class Step {
        Idle, Errors, Sim, Attempts, Pin, SimAfterPin, SimAfterRefusal, AttemptsAfterRefusal,
        Apn, Registration, RegistrationPause, Signal, OperatorFormat, Operator, SimPause, Done,
        Failed
    };
    void send(const std::string& command, std::int64_t nowMs, bool secret = false);
    void answered(std::int64_t nowMs);
    void onSim(std::int64_t nowMs);
    void askAttempts(std::int64_t nowMs);
    void decidePin(std::int64_t nowMs);
    void afterRefusal(std::int64_t nowMs);
    void setApn(std::int64_t nowMs);
    void readRegistration(std::int64_t nowMs);
    void registrationRead(std::int64_t nowMs);
    void readSignal(std::int64_t nowMs);
    void finish(std::int64_t nowMs);
    void pause(Step next, std::int64_t nowMs);
    void fail(std::uint32_t code, std::string detail);
    void needPin(std::string detail);
    void forgetPin();
    void changed() { ++changes_; }
    std::string noAnswer() const;

    MobilePlan plan_;
    std::int64_t replyMs_;
    Step step_ = Step::Idle;
    Step afterPause_ = Step::Idle;
    std::int64_t pauseUntil_ = 0;
    AtExchange exchange_;
    std::string shown_;  // the command being answered, as a message may name it
    std::string output_;
    std::vector<SecretSpan> secret_;
    std::string pin_;
    MobileStatus status_;
    unsigned changes_ = 0;
    Failure failure_;
    std::size_t vendor_ = 0;       // the attempts query tried now
    int fullAttempts_ = 3;
    std::int64_t simSince_ = 0;    // the first look at the SIM, for a busy one
    std::int64_t registrationSince_ = 0;
    std::size_t domain_ = 0;       // the registration read now
    bool domainKnown_[3] = {true, true, true};
    Registration domains_[3] = {Registration::Unknown, Registration::Unknown,
                                Registration::Unknown};
};

// A PIN the service gave and the SIM refused, kept in memory by a digest so that the same
// PIN is never given again on its own on that device; a PIN the user types goes through, and
// one the SIM takes clears the device's refusals.
class RefusedPins {
public:
    RefusedPins();
    std::uint64_t digest(const std::string& device, const std::string& pin) const;
    bool refused(std::uint64_t digest) const;
    void refuse(std::uint64_t digest, const std::string& device);
    void accepted(const std::string& device);

private:
    std::uint64_t salt_;
    std::vector<std::pair<std::uint64_t, std::string>> refused_;
};

// The second AT port of a modem whose first carries the call: it reads the signal and the
// operator again every so often while the call stands. Never dials; the port is held with
// the same locks as the line.
class SignalWatch {
public:
    SignalWatch(std::string device, PortSettings port, std::int64_t everyMs,
                std::int64_t replyMs);
    Failure open(std::int64_t nowMs);
    int fd() const { return port_.fd(); }
    bool isOpen() const { return port_.isOpen(); }
    std::uint32_t events() const;
    void dispatch(std::uint32_t events, std::int64_t nowMs);
    void tick(std::int64_t nowMs);
    std::optional<std::int64_t> deadline() const;
    // Puts what was read since the last call into `status`; true when anything changed.
    bool update(MobileStatus& status);

private:
    enum class Step { Wait, Format, Signal, Operator };
    void send(const char* command, Step step, std::int64_t nowMs);
    void answered(std::int64_t nowMs);

    std::string device_;
    PortSettings settings_;
    std::int64_t everyMs_;
    std::int64_t replyMs_;
    SerialPort port_;
    AtExchange exchange_;
    Step step_ = Step::Wait;
    std::int64_t nextAt_ = 0;
    std::string output_;
    bool formatSet_ = false;
    bool fresh_ = false;
    int rssi_ = 99;
    std::string operatorName_;
    int accessTech_ = -1;
};

}  // namespace modem
