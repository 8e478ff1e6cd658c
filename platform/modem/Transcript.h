// SPDX-License-Identifier: GPL-3.0-or-later
// A line's transcript: what a call on a serial line said and did, in the order it happened,
// with the time of each event since the dial. Every byte sent to the modem and received from
// it before PPP starts, DTR and the guard times of "+++", pppd's log lines, the outcome. Not
// the PPP frames after CONNECT: those are pppd's, and its log lines tell of them.
//
// One text format serves recording, sharing and replay (the modem emulator of the tests
// answers as the recorded modem did), versioned by its first line; ARCHITECTURE.md
// ("A line's transcript") describes it. The recorder writes the format as it goes: a secret
// the dialogue sends (a SIM PIN) is marked by its sender and never stored, and pppd's lines
// lose their PAP and CHAP secrets and names before they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modem {

inline constexpr int kTranscriptVersion = 1;
inline constexpr const char* kTranscriptMagic = "telvane-transcript";
// What one call's transcript holds at most; past it, events give way to a "truncated" line.
inline constexpr std::size_t kTranscriptMaxBytes = 256 * 1024;
// What the modem says after one command is kept up to this much; the rest is counted
// ("skipped N"), as a modem that floods RING would fill the transcript with the same line.
inline constexpr std::size_t kTranscriptMaxReply = 8 * 1024;
// How a secret stands in a recorded payload: the bytes were sent, their value is not kept.
inline constexpr std::string_view kSecretMark = "\\*";

// The bytes [from, from + length) of something sent are a secret.
struct SecretSpan {
    std::size_t from = 0;
    std::size_t length = 0;
};

// pppd's log line without what would give an account away: PAP's user= and password=
// values, CHAP's and EAP's name = values and the response values of CHAP; "<hidden>" in
// their place.
std::string redactPppLine(std::string_view line);

// The escaped form of bytes in a payload: printable ASCII as it is (a backslash doubled),
// \r \n \t, and \xHH for every other byte.
std::string escapeBytes(std::string_view bytes);

// A transcript being recorded. All times are the owner's monotonic clock in milliseconds;
// the transcript keeps them relative to begin().
class Transcript {
public:
    // The dial: the line and its settings, and the wall clock (Unix ms) for the header.
    void begin(std::string_view device, std::uint32_t speed, bool hardwareFlow,
               std::int64_t nowMs, std::int64_t wallMs);
    bool begun() const { return begun_; }

    // Bytes sent to the modem; the spans given are secrets and are stored as kSecretMark.
    void sent(std::int64_t nowMs, std::string_view bytes,
              const std::vector<SecretSpan>& secrets = {});
    // Bytes from the modem; the spans given are secrets (a modem's echo of a PIN).
    void received(std::int64_t nowMs, std::string_view bytes,
                  const std::vector<SecretSpan>& secrets = {});
    void dtr(std::int64_t nowMs, bool high);
    // The silence before or after "+++", in milliseconds.
    void guard(std::int64_t nowMs, std::int64_t ms);
    // pppd took the line: from here its bytes are not recorded.
    void pppStarted(std::int64_t nowMs);
    // One log line of pppd, redacted (redactPppLine).
    void pppLine(std::int64_t nowMs, std::string_view line);
    // The line hung up (the device went away, or the carrier without CLOCAL).
    void hungUp(std::int64_t nowMs);
    // The line was let go (DTR drops with the close).
    void closed(std::int64_t nowMs);
    // The owner asked for the hang-up (what pppd says after it, it says because of it).
    void hangUpAsked(std::int64_t nowMs);

    // How the call ended: the RAS code (0 for a call that stood), the sentence of a failure,
    // and pppd's exit code when it ran and ended. The code's text is the owner's to give.
    void setOutcome(std::uint32_t code, std::string_view detail, std::optional<int> pppdExit);
    void setOutcomeText(std::string_view text) { outcomeText_ = std::string(text); }
    bool hasOutcome() const { return outcome_.has_value(); }
    std::uint32_t outcomeCode() const { return outcome_.value_or(0); }

    // The whole transcript in its format; `final` adds the "end" line, which says that the
    // call had ended when it was written.
    std::string text(bool final = true) const;
    std::size_t size() const { return body_.size(); }

private:
    enum class Kind { None, Sent, Received, Other };
    bool room(std::int64_t nowMs);
    static std::string payloadOf(std::string_view bytes, const std::vector<SecretSpan>& secrets);
    void flushSkipped();
    void event(std::int64_t nowMs, Kind kind, std::string_view what, std::string_view payload);

    bool begun_ = false;
    bool truncated_ = false;
    std::int64_t startMs_ = 0;
    std::string header_;
    std::string body_;
    Kind lastKind_ = Kind::None;
    std::int64_t lastAtMs_ = 0;
    bool lastEndsLine_ = true;
    std::size_t replyBytes_ = 0;   // received since the last event of another kind
    std::size_t skipped_ = 0;      // received past kTranscriptMaxReply, not kept
    std::int64_t skippedAtMs_ = 0;
    std::optional<std::uint32_t> outcome_;
    std::string outcomeText_;
    std::string outcomeDetail_;
    std::optional<int> pppdExit_;
};

// A transcript as read back, for replay and for showing.
struct TranscriptEvent {
    enum class Kind {
        Sent,
        Received,
        Dtr,
        Guard,
        PppStarted,
        PppLine,
        HungUp,
        Closed,
        Truncated,
        Skipped,  // value: bytes the modem went on sending, more of the reply before
        HangUpAsked
    };
    Kind kind = Kind::Sent;
    std::int64_t atMs = 0;
    // Sent and Received: the bytes (a Sent's secrets left out, secretAt says where they
    // stood); PppLine: the line.
    std::string data;
    std::vector<std::size_t> secretAt;
    std::int64_t value = 0;  // Dtr: 1 up, 0 down; Guard: milliseconds; Skipped: bytes
};

struct TranscriptFile {
    int version = 0;
    std::string device;
    std::uint32_t speed = 0;
    bool hardwareFlow = true;
    std::string dialled;  // the wall clock of the dial, as written
    std::vector<TranscriptEvent> events;
    std::optional<std::uint32_t> code;
    std::string text;
    std::string detail;
    std::optional<int> pppdExit;
    bool complete = false;  // the "end" line was there
};

// What a reader takes at most.
inline constexpr std::size_t kTranscriptMaxRead = 1024 * 1024;
inline constexpr std::size_t kTranscriptMaxEvents = 100000;

// Reads a transcript; nothing (and why in `why`) for one that is not of a version this
// reader knows, or is damaged. Lines starting with '#' are comments; header keys and event
// words this version does not know are skipped, so that later writers may add them.
std::optional<TranscriptFile> parseTranscript(std::string_view text, std::string& why);

// Whether `actual` is what `expected` (a Sent event) sent: the same bytes, where each secret
// stands for any bytes.
bool matchesSent(const TranscriptEvent& expected, std::string_view actual);

}  // namespace modem
