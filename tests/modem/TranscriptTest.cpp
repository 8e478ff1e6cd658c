// SPDX-License-Identifier: GPL-3.0-or-later
// A line's transcript: what a recorder writes reads back the same; pppd's lines lose their
// account's secrets and names before they are kept; a secret the dialogue sends (a SIM PIN)
// reaches the modem and never the transcript or a sentence; every bound holds; damaged
// transcripts are refused with the line that is wrong; the store keeps its files private.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/modem/ModemCall.h"
#include "platform/modem/Transcript.h"
#include "platform/modem/TranscriptStore.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::Transcript;
using modem::TranscriptEvent;

namespace {

// Puts the transcript recorder, its parser, the pppd line redactor, the sent-text matcher and the
// file store through their rules. The recorder tests feed it events with clock times, render it
// with text() and send the result through this helper, so a recorder and parser that disagree fail
// here with the reason and the whole text. After a failed parse the helper hands back an empty
// transcript, so a caller reaches its own checks instead of an empty optional. One test runs a
// complete call against a modem emulator, and the last works on real files in a temporary folder.
modem::TranscriptFile parsed(const std::string& text) {
    std::string why;
    auto f = modem::parseTranscript(text, why);
    EXPECT_TRUE(f) << why << "\n" << text;
    return f.value_or(modem::TranscriptFile{});
}

TEST(Transcript, WhatIsRecordedReadsBackEventByEventWithItsTimeSinceTheDial) {
    Transcript t;
    // The fourth argument is the clock reading at the dial, which event times are measured from;
    // the fifth is wall time in milliseconds since 1970. So the reply at 14500 is printed as 14500
    // - 10000 = "4.500", while 1714552325000 becomes the "dialled" date.
    t.begin("/dev/ttyUSB0", 57600, false, 10000, 1714552325000);
    t.dtr(10000, true);
    t.sent(10001, "ATZ\r");
    // The length 12 is given because the data holds a zero byte: built from the literal alone, the
    // string would stop there and lose the last two bytes.
    t.received(10030, std::string("ATZ\r\r\nOK\r\n\x00\xff", 12));
    t.sent(12000, "ATDT5550100\r");
    t.received(14500, "\r\nCONNECT 33600\r\n");
    t.pppStarted(14501);
    t.pppLine(14700, "Using interface ppp0");
    t.hangUpAsked(20000);
    t.dtr(20010, false);
    t.guard(21010, 1000);
    t.closed(23000);
    t.setOutcome(678, "the modem answered \"NO CARRIER\"\tafter ATDT", 16);
    t.setOutcomeText("There is no answer.");
    const std::string text = t.text();
    // rfind with position 0 can match only at the start, so this checks a prefix: the header lines
    // in their order and the first two events.
    EXPECT_EQ(text.rfind("telvane-transcript 1\ndevice /dev/ttyUSB0\nspeed 57600\nflow none\n"
                         "dialled 2024-05-01T08:32:05Z\n0.000 dtr up\n0.001 > ATZ\\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("4.500 < \\r\\nCONNECT 33600\\r\\n\n"), std::string::npos) << text;

    const modem::TranscriptFile f = parsed(text);
    EXPECT_EQ(f.device, "/dev/ttyUSB0");
    EXPECT_EQ(f.speed, 57600u);
    EXPECT_FALSE(f.hardwareFlow);
    EXPECT_TRUE(f.complete);
    // Eleven calls between begin() and setOutcome() give eleven events; the outcome is read into
    // fields of its own and adds none.
    ASSERT_EQ(f.events.size(), 11u);
    EXPECT_EQ(f.events[1].kind, TranscriptEvent::Kind::Sent);
    EXPECT_EQ(f.events[1].atMs, 1);
    EXPECT_EQ(f.events[2].data, std::string("ATZ\r\r\nOK\r\n\x00\xff", 12));
    EXPECT_EQ(f.events[6].data, "Using interface ppp0");
    EXPECT_EQ(f.events[7].kind, TranscriptEvent::Kind::HangUpAsked);
    // A dtr event carries its level in value, 0 for down, and the guard event on the next line its
    // length in milliseconds.
    EXPECT_EQ(f.events[8].value, 0);
    EXPECT_EQ(f.events[9].value, 1000);
    EXPECT_EQ(f.code, 678u);
    EXPECT_EQ(f.text, "There is no answer.");
    EXPECT_EQ(f.detail, "the modem answered \"NO CARRIER\"\tafter ATDT");
    EXPECT_EQ(f.pppdExit, 16);
    // A transcript of a call still up has no end line: a reader sees it is not complete.
    EXPECT_FALSE(parsed(t.text(false)).complete);
}

// One redaction case. The name ends up in the test's own name, so it must be unique and hold no
// spaces or punctuation; kept is compared with the whole result, so text around a hidden value
// must survive unchanged.
struct PppLine {
    const char* name;
    const char* line;
    const char* kept;
};

class PppLines : public ::testing::TestWithParam<PppLine> {};

// The parts of a call take their times at different moments of a turn (the hang-up the loop's
// time, a read its own): the transcript keeps them in the order they happened, never a time
// earlier than the one before, so that it reads back and replays.
TEST(Transcript, EventsTimedAFewMillisecondsApartOutOfOrderStillReadBack) {
    Transcript t;
    // The dial starts at 5000, so the first event at 5010 stands at 10 ms. The next four carry
    // 5004, 5008, 4999 and 5006, all earlier, and have to be raised to 10 as well; closed at 5020
    // gives 20.
    t.begin("/dev/ttyS0", 115200, true, 5000, 1714552325000);
    t.sent(5010, "ATZ\r");
    t.dtr(5004, false);  // the loop's time of the turn, taken before the write
    t.received(5008, "\r\nOK\r\n");
    t.pppLine(4999, "Using interface ppp0");  // before the dial's own start
    t.guard(5006, 1000);
    t.closed(5020);
    const modem::TranscriptFile f = parsed(t.text());
    ASSERT_EQ(f.events.size(), 6u);
    // Equal neighbours are allowed, since a late event takes the time of the one before it. The
    // parser refuses a step backwards, so an unraised time would already fail in parsed().
    for (std::size_t i = 1; i < f.events.size(); ++i)
        EXPECT_GE(f.events[i].atMs, f.events[i - 1].atMs) << i;
    EXPECT_EQ(f.events.front().atMs, 10);
    EXPECT_EQ(f.events.back().atMs, 20);
}

TEST_P(PppLines, LoseTheAccountsSecretsAndNamesBeforeTheyAreKept) {
    EXPECT_EQ(modem::redactPppLine(GetParam().line), GetParam().kept);
}

// The harder cases fix where a value ends. An escaped quote does not close a quoted password, a
// response cut off before its ">" is hidden to the end of the line, and a password that merely
// begins with "<hidden>" is still replaced whole, so "<hidden>s3cret" leaves nothing behind.
INSTANTIATE_TEST_SUITE_P(
    Lines, PppLines,
    ::testing::Values(
        PppLine{"PapQuoted", "sent [PAP AuthReq id=0x1 user=\"alice\" password=\"s3 \\\"cret\"]",
                "sent [PAP AuthReq id=0x1 user=<hidden> password=<hidden>]"},
        PppLine{"PapUnquoted", "rcvd [PAP AuthReq id=0x2 user=bob password=hunter2]",
                "rcvd [PAP AuthReq id=0x2 user=<hidden> password=<hidden>]"},
        PppLine{"PapHiddenAlready", "sent [PAP AuthReq id=0x1 user=\"alice\" password=<hidden>]",
                "sent [PAP AuthReq id=0x1 user=<hidden> password=<hidden>]"},
        PppLine{"ChapResponse", "sent [CHAP Response id=0x1 <d41d8cd98f00b204>, name = \"alice\"]",
                "sent [CHAP Response id=0x1 <hidden>, name = <hidden>]"},
        PppLine{"ChapCutShort", "sent [CHAP Response id=0x1 <d41d8cd98f", "sent [CHAP Response id=0x1 <hidden>"},
        PppLine{"EapIdentity", "sent [EAP Response id=0x1 Identity name=\"alice@isp\"]",
                "sent [EAP Response id=0x1 Identity name=<hidden>]"},
        PppLine{"LooksHidden", "sent [PAP AuthReq id=0x1 user=bob password=<hidden>s3cret]",
                "sent [PAP AuthReq id=0x1 user=<hidden> password=<hidden>]"},
        PppLine{"Plain", "local  IP address 10.64.0.2", "local  IP address 10.64.0.2"},
        PppLine{"AuthFailed", "PAP authentication failed", "PAP authentication failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transcript, ASecretMarkedBySenderIsNeverKeptAndMatchesWhateverIsSentInItsPlace) {
    Transcript t;
    t.begin("/dev/ttyACM0", 115200, true, 0, 0);
    // The command keeps two forms: text goes to the modem with the real digits, and shown() is for
    // people to read. A caller that prints text instead of shown() would reveal the PIN.
    const modem::AtCommand pin = modem::AtCommand::withSecret("AT+CPIN=\"", "7391", "\"");
    EXPECT_EQ(pin.text, "AT+CPIN=\"7391\"");
    EXPECT_EQ(pin.shown(), "AT+CPIN=\"<secret>\"");
    // The recorder is handed the full command and told separately which part of it is secret, so
    // the caller has to pass the secret along with the text.
    t.sent(5, pin.text + "\r", {*pin.secret});
    const std::string text = t.text();
    EXPECT_EQ(text.find("7391"), std::string::npos) << text;
    // In the transcript the secret becomes the mark \* in place of its digits, and not even its
    // length is kept.
    EXPECT_NE(text.find("0.005 > AT+CPIN=\"\\*\"\\r\n"), std::string::npos) << text;
    const modem::TranscriptFile f = parsed(text);
    ASSERT_EQ(f.events.size(), 1u);
    // The mark stands for any run of characters, even none, so a replay may send a different PIN
    // or an empty one.
    for (const char* sent : {"AT+CPIN=\"7391\"\r", "AT+CPIN=\"\"\r", "AT+CPIN=\"12345678\"\r"})
        EXPECT_TRUE(modem::matchesSent(f.events[0], sent)) << sent;
    // Everything outside the mark must still match exactly: the first text lacks the quotes, the
    // second the closing carriage return, and the third is another command.
    for (const char* sent : {"AT+CPIN=7391\r", "AT+CPIN=\"7391\"", "ATZ\r"})
        EXPECT_FALSE(modem::matchesSent(f.events[0], sent)) << sent;
}

TEST(Transcript, AModemThatTalksOnIsCountedAndAWholeCallIsBounded) {
    Transcript t;
    t.begin("/dev/ttyS0", 115200, true, 0, 0);
    t.sent(1, "ATZ\r");
    const std::string ring(1000, 'R');
    // 100 chunks of 1000 bytes arrive with no command between them, 100000 bytes for a single
    // reply.
    for (int i = 0; i < 100; ++i) t.received(2 + i, ring);
    t.sent(200, "+++");
    const modem::TranscriptFile f = parsed(t.text());
    std::size_t kept = 0;
    std::int64_t skipped = 0;
    for (const auto& e : f.events) {
        if (e.kind == TranscriptEvent::Kind::Received) kept += e.data.size();
        if (e.kind == TranscriptEvent::Kind::Skipped) skipped += e.value;
    }
    // What is kept may pass the reply bound, but by less than one chunk. Bytes kept and bytes
    // counted as skipped must add up to 100000, so nothing vanishes without being counted.
    EXPECT_GE(kept, modem::kTranscriptMaxReply);
    EXPECT_LT(kept, modem::kTranscriptMaxReply + ring.size());
    EXPECT_EQ(kept + static_cast<std::size_t>(skipped), 100 * ring.size());
    // The command sent after the flood is still recorded, and after the skipped count, so the
    // bound on a reply does not end the transcript.
    EXPECT_EQ(f.events.back().kind, TranscriptEvent::Kind::Sent);

    // Past the bound of a call, one "truncated" line, then the outcome alone.
    Transcript big;
    big.begin("/dev/ttyS0", 115200, true, 0, 0);
    // If size() stops growing at the bound, the first condition never ends the loop. The break
    // does, after i = 5001, by when 5002 commands of 203 bytes have been offered.
    for (int i = 0; big.size() < modem::kTranscriptMaxBytes + 10000 && i < 100000; ++i) {
        big.sent(i, "AT" + std::string(200, 'x') + "\r");
        if (i > 5000) break;
    }
    big.setOutcome(692, "", std::nullopt);
    const std::string text = big.text();
    // The outcome is written even when the events have used up the bound, so the text may run past
    // it by a small margin.
    EXPECT_LT(text.size(), modem::kTranscriptMaxBytes + 1024);
    const modem::TranscriptFile b = parsed(text);
    EXPECT_EQ(b.events.back().kind, TranscriptEvent::Kind::Truncated);
    EXPECT_EQ(b.code, 692u);
}

// One text the parser must refuse, and a piece of the reason it must give. The text is a
// std::string since most cases are joined from the header and a damaged line.
struct Damaged {
    const char* name;
    std::string text;
    const char* says;
};

class DamagedTranscripts : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedTranscripts, AreRefusedWithTheLineThatIsWrong) {
    std::string why;
    EXPECT_FALSE(modem::parseTranscript(GetParam().text, why));
    EXPECT_NE(why.find(GetParam().says), std::string::npos) << why;
}

// A valid first line, so that a case gets past the version check and fails for its own fault.
const std::string kHead = "telvane-transcript 1\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedTranscripts,
    ::testing::Values(
        Damaged{"Empty", "", "empty"}, Damaged{"NotOne", "hello\n", "not a line transcript"},
        Damaged{"LaterVersion", "telvane-transcript 2\n", "version 2"},
        Damaged{"BadEscape", kHead + "0.001 > AT\\q\n", "line 2"},
        Damaged{"RawControlByte", kHead + "0.001 < OK\x01\n", "line 2"},
        Damaged{"ShortHex", kHead + "0.001 < \\x4\n", "bad escape"},
        Damaged{"BackInTime", kHead + "0.500 > ATZ\\r\n0.100 < OK\n", "line 3"},
        Damaged{"BadDtr", kHead + "0.001 dtr sideways\n", "dtr"},
        Damaged{"AfterTheEnd", kHead + "end\n0.001 > ATZ\\r\n", "after the end"},
        Damaged{"TooLong", kHead + std::string(modem::kTranscriptMaxRead, '#'), "longer"},
        Damaged{"BadCode", kHead + "outcome busy\n", "RAS code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transcript, CommentsAndWhatALaterWriterAddsAreReadPast) {
    // A comment may stand before the header, and an unknown header word or event word is dropped
    // without an error. Of the three timed lines only the command and its reply become events.
    const modem::TranscriptFile f =
        parsed("# saved from Call History\n" + kHead +
               "colour blue\n0.001 > ATZ\\r\n0.002 sparkle twice\n0.003 < OK\\r\\n\nend\n");
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[1].data, "OK\r\n");
}

// A secret command through a whole call on a real pseudo-terminal: the modem gets it, the
// transcript and the failure's sentence do not.
TEST(TranscriptOfACall, APinTheDialogueSendsReachesTheModemButNeitherTheTranscriptNorTheDetail) {
    TempDir run, locks;
    // The emulator answers ERROR to the PIN command, so the call fails right at the secret, where
    // a careless failure sentence would quote it.
    ModemEmulator emulator("[Modem]\nGuardMs=50\nErrorTo=AT+CPIN\n");
    PppStandin ppp;
    CallLog log;
    modem::ModemCallSettings s = quickCall(emulator.device(), ppp, locks.path(), run.path());
    s.dial.initStrings = {"ATZ"};  // echo on, as the modem came
    s.dial.secretCommands = {modem::AtCommand::withSecret("AT+CPIN=\"", "7391", "\"")};
    modem::ModemCall call(s, log.events());
    std::string password = "s3cret";
    call.start(password, modem::monotonicMs());
    // The call is driven until it has released its line, not just until it has failed, so the
    // transcript read below is finished.
    ASSERT_TRUE(drive(call, [&] { return log.released > 0; }));
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0].code, static_cast<std::uint32_t>(ERROR_FROM_DEVICE));
    // The sentence shows "<secret>", as shown() does, while the transcript's event lines use the
    // mark \*. The detail line further down repeats the sentence and so has the first form.
    EXPECT_EQ(log.failures[0].detail, "the modem answered ERROR to AT+CPIN=\"<secret>\"");
    EXPECT_TRUE(emulator.has("cmd AT+CPIN=\"7391\"")) << emulator.record();
    const std::string text = call.transcript().text();
    EXPECT_EQ(text.find("7391"), std::string::npos) << text;
    EXPECT_NE(text.find("> AT+CPIN=\"\\*\"\\r"), std::string::npos) << text;
    // The modem's echo of the command carries the PIN back: kept out as well.
    EXPECT_NE(text.find("< AT+CPIN=\"\\*\"\\r"), std::string::npos) << text;
    EXPECT_NE(text.find("outcome 651\ndetail the modem answered ERROR to AT+CPIN=\"<secret>\"\n"),
              std::string::npos)
        << text;
}

TEST(TranscriptStore, KeepsPrivateFilesRefusesPlantedNamesAndIdsThatAreNone) {
    TempDir dir;
    const modem::TranscriptStore store(dir.file("transcripts"));
    // The id is the UTC date and time of the first argument, followed by the other two numbers, so
    // calls within the same second differ by their last parts.
    const std::string id = modem::makeTranscriptId(1714552325000, 4242, 7);
    EXPECT_EQ(id, "20240501-083205-4242-7");
    ASSERT_TRUE(store.save(id, "telvane-transcript 1\nend\n"));
    struct stat st {};
    // lstat looks at the entry itself and would not follow a link, so the modes are those of what
    // the store created.
    ASSERT_EQ(::lstat(store.pathOf(id).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(store.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(store.read(id), "telvane-transcript 1\nend\n");
    // Saved once: the name is not written again, nor is a link at a name followed.
    EXPECT_FALSE(store.save(id, "other"));
    writeFile(dir.file("victim"), "untouched");
    const std::string planted = modem::makeTranscriptId(1714552325000, 4242, 8);
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), store.pathOf(planted).c_str()), 0);
    EXPECT_FALSE(store.save(planted, "overwritten"));
    EXPECT_FALSE(store.read(planted));
    EXPECT_EQ(readFile(dir.file("victim")), "untouched");
    // An id becomes part of a path, so its form is strict. Refused here are an empty id, a path,
    // one lacking its last number, one with a slash after it, one with a letter O in the year and
    // one with a trailing space.
    for (const char* bad : {"", "../calls.log", "20240501-083205-4242", "20240501-083205-1-2/x",
                            "2024O501-083205-1-2", "20240501-083205-1-2 "})
        EXPECT_FALSE(modem::validTranscriptId(bad)) << bad;
    // A file named victim does lie just outside the store's folder, where this id would lead.
    EXPECT_FALSE(store.read("../victim"));
    // A folder others may write is no store.
    ASSERT_EQ(::chmod(store.folder().c_str(), 0777), 0);
    // This id was read without trouble above, so the folder's mode alone makes the difference. The
    // save below uses a fresh id because a used one would be refused anyway.
    EXPECT_FALSE(store.read(id));
    EXPECT_FALSE(store.save(modem::makeTranscriptId(1714552325000, 4242, 9), "x"));
}

}  // namespace
