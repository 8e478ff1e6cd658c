// SPDX-License-Identifier: GPL-3.0-or-later
// The AT dialogue with a Hayes modem up to CONNECT, as a state machine its owner feeds with
// the bytes the modem sent and with clock ticks, and drains of the bytes to send: init
// strings each answered by OK, then ATDT or ATDP and the number, then one result code.
// Replies may be verbose or numeric, with or without the echo of the command; a reply it does
// not know ends the dialogue with 652, silence with 692.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/MobileDialogue.h"
#include "platform/modem/Transcript.h"

namespace modem {

// A command whose part is a secret (a SIM PIN in AT+CPIN="1234"): the modem gets every byte;
// a transcript gets kSecretMark for the part, and a failure's sentence "<secret>".
struct AtCommand {
    std::string text;
    std::optional<SecretSpan> secret;

    static AtCommand plain(std::string text) { return {std::move(text), std::nullopt}; }
    static AtCommand withSecret(std::string_view before, std::string_view secret,
                                std::string_view after);
    // The command as a sentence may show it.
    std::string shown() const;
};

// ATZ, then the factory profile with no echo, verbose and not quiet results, extended codes.
std::vector<std::string> defaultInitStrings();
// The init strings for an entry's InitString=: ATZ and then that string; the defaults when
// it is empty.
std::vector<std::string> initStringsFor(std::string_view initString);

struct DialPlan {
    std::vector<std::string> initStrings = defaultInitStrings();
    // Sent after the init strings and before the dial, each answered OK: commands that carry
    // a secret, marked as such (AtCommand::withSecret), so that no transcript keeps it.
    std::vector<AtCommand> secretCommands;
    std::string number;  // as the program passes it, prefix and all
    bool pulse = false;
    std::int64_t replyTimeoutMs = 5000;  // for each init string's answer
    std::int64_t dialTimeoutMs = 90000;  // for the result of the dial
    // A mobile-broadband modem: the SIM, the context and the network between the init
    // strings and the dial (MobileDialogue.h), and ATD without tone or pulse.
    MobilePlan mobile;
};

// What one line from the modem says.
enum class Reply {
    Echo,  // the command sent last, repeated
    Ok,
    Connect,
    Ring,
    NoCarrier,
    Error,
    NoDialTone,
    Busy,
    NoAnswer,
    Delayed,      // a European modem will not dial the number again yet
    Blacklisted,  // ... nor at all, until its list of failed numbers is cleared
    Info,         // CARRIER, PROTOCOL:, COMPRESSION: and the like, before CONNECT
    Unsolicited,  // what a modem says of itself at any time: RING, ^RSSI:, +CREG: ...
    Unknown
};
// True for the lines a modem sends of its own accord, whatever was asked: RING, the status
// lines of USB sticks (^RSSI:17, ^BOOT:..., ^MODE:...) and the network reports (+CREG: ...).
bool isUnsolicited(std::string_view line);
// `speed`: the speed of a CONNECT, 0 when it names none.
Reply classifyReply(std::string_view line, std::string_view lastCommand, std::uint32_t& speed);

class AtDialogue {
public:
    enum class Phase { Idle, Init, Mobile, Dial, Connected, Failed };

    explicit AtDialogue(DialPlan plan);
    ~AtDialogue();
    AtDialogue(const AtDialogue&) = delete;
    AtDialogue& operator=(const AtDialogue&) = delete;
    // The SIM PIN of a mobile-broadband dial, taken over (the caller's bytes are wiped).
    void giveSimPin(std::string& pin) { mobile_.givePin(pin); }

    void start(std::int64_t nowMs);
    // Takes bytes the modem sent; returns how many it used. It uses none past the line that
    // says CONNECT: what follows is the peer's PPP and belongs to the PPP engine.
    std::size_t feed(std::string_view bytes, std::int64_t nowMs);
    void tick(std::int64_t nowMs);
    // The bytes to send to the modem now; empty when there are none. With `secrets`, the
    // spans of them that are secrets (the SIM PIN, for the transcript and the wipe).
    std::string takeOutput();
    std::string takeOutput(std::vector<SecretSpan>& secrets);
    std::optional<std::int64_t> deadline() const;
    // How many bytes the owner may read from the line at once: one while the dial's result is
    // awaited, so that nothing after CONNECT is read away from the PPP engine.
    std::size_t readLimit() const { return phase_ == Phase::Dial ? 1 : 256; }

    Phase phase() const { return phase_; }
    // True from the moment the dial command is queued.
    bool dialling() const { return phase_ == Phase::Dial || phase_ == Phase::Connected; }
    const Failure& failure() const { return failure_; }
    std::uint32_t connectSpeed() const { return speed_; }
    // The dial command as sent ("ATDT95550100", "ATD*99#").
    std::string dialCommand() const;
    // Where the secrets of the commands sent so far stand in `bytes` from the modem (the
    // echo of a PIN), so that a transcript keeps them out.
    std::vector<SecretSpan> secretsIn(std::string_view bytes) const;
    // What a mobile-broadband dial learnt of the SIM and the network, and how often it
    // changed.
    const MobileStatus& mobileStatus() const { return mobile_.status(); }
    unsigned mobileChanges() const { return mobile_.changes(); }

private:
    void send(std::string command, std::int64_t nowMs, std::int64_t timeoutMs);
    void send(const AtCommand& command, std::int64_t nowMs, std::int64_t timeoutMs);
    // The next command after an OK in the init phase, or the dial.
    void sendNext(std::int64_t nowMs);
    void line(std::string_view text, std::int64_t nowMs);
    void failWith(std::uint32_t code, std::string detail);
    void dial(std::int64_t nowMs);
    void afterMobile(std::int64_t nowMs);
    // What a failed data call of a mobile-broadband modem most often means.
    std::string mobileHint() const;

    DialPlan plan_;
    MobileDialogue mobile_;
    Phase phase_ = Phase::Idle;
    std::size_t next_ = 0;  // the init string (then secret command) to send next
    std::string lastCommand_;
    std::string lastShown_;  // lastCommand_ as a sentence may show it
    std::string output_;
    std::vector<SecretSpan> outputSecrets_;
    std::string lineBuf_;
    bool lineNoise_ = false;  // the line had bytes no modem sends in a result
    std::int64_t deadline_ = 0;
    std::int64_t timeoutMs_ = 0;
    std::uint32_t speed_ = 0;
    Failure failure_;
};

}  // namespace modem
