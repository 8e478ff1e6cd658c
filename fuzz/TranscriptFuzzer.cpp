// SPDX-License-Identifier: GPL-3.0-or-later
// The line transcript's reader, which the modem emulator's replay and a bug report's file go
// through, over any bytes: what it reads, recorded again event by event, reads back as the
// same events; a recorded command matches its own bytes; hiding pppd's secrets twice hides
// nothing more.
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/modem/Transcript.h"

namespace {

using modem::TranscriptEvent;

// The events again through a recorder, at their times.
std::string recordAgain(const modem::TranscriptFile& f) {
    modem::Transcript t;
    t.begin(f.device, f.speed, f.hardwareFlow, 0, 0);
    for (const TranscriptEvent& e : f.events) {
        std::vector<modem::SecretSpan> secrets;
        for (const std::size_t at : e.secretAt) secrets.push_back({at, 0});
        switch (e.kind) {
            case TranscriptEvent::Kind::Sent:
                t.sent(e.atMs, e.data, secrets);
                break;
            case TranscriptEvent::Kind::Dtr:
                t.dtr(e.atMs, e.value != 0);
                break;
            case TranscriptEvent::Kind::Guard:
                t.guard(e.atMs, e.value);
                break;
            case TranscriptEvent::Kind::PppStarted:
                t.pppStarted(e.atMs);
                break;
            case TranscriptEvent::Kind::HungUp:
                t.hungUp(e.atMs);
                break;
            case TranscriptEvent::Kind::Closed:
                t.closed(e.atMs);
                break;
            case TranscriptEvent::Kind::HangUpAsked:
                t.hangUpAsked(e.atMs);
                break;
            default:
                break;  // replies merge, pppd lines are hidden again, bounds are the recorder's
        }
    }
    return t.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);
    std::string why;
    const auto f = modem::parseTranscript(text, why);
    FUZZ_CHECK(f || !why.empty());
    const std::string redacted = modem::redactPppLine(text.substr(0, 4096));
    FUZZ_CHECK(modem::redactPppLine(redacted) == redacted);
    if (!f) return 0;
    std::int64_t last = 0;
    std::vector<const TranscriptEvent*> kept;
    for (const TranscriptEvent& e : f->events) {
        FUZZ_CHECK(e.atMs >= last);
        last = e.atMs;
        if (e.kind == TranscriptEvent::Kind::Sent) FUZZ_CHECK(modem::matchesSent(e, e.data));
        // A recorder keeps no empty send.
        const bool emptySend = e.kind == TranscriptEvent::Kind::Sent && e.data.empty();
        if (e.kind != TranscriptEvent::Kind::Received && e.kind != TranscriptEvent::Kind::PppLine &&
            e.kind != TranscriptEvent::Kind::Truncated && e.kind != TranscriptEvent::Kind::Skipped &&
            !emptySend)
            kept.push_back(&e);
    }
    if (f->events.size() > 200) return 0;  // the recorder's bound is not the reader's
    const auto again = modem::parseTranscript(recordAgain(*f), why);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->device == f->device && again->speed == f->speed);
    FUZZ_CHECK(again->events.size() == kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TranscriptEvent& a = again->events[i];
        FUZZ_CHECK(a.kind == kept[i]->kind && a.atMs == kept[i]->atMs && a.data == kept[i]->data &&
                   a.secretAt == kept[i]->secretAt);
    }
    return 0;
}
