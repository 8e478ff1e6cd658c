// SPDX-License-Identifier: GPL-3.0-or-later
// Line transcripts through the real service: a call on the emulated modem leaves one in the
// system root, named by its history line; replayed by the emulator (and the PPP stand-in for
// pppd's part), it ends the same way again. tests/transcripts holds one recording of each
// situation the emulator plays; TELVANE_RECORD_TRANSCRIPTS=FOLDER makes this test write them
// there afresh, as recorded (the generator of that folder).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/modem/Transcript.h"
#include "platform/modem/TranscriptStore.h"
#include "platform/rasman/ErrorText.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

constexpr int kSettleMs = 20000;

struct Situation {
    const char* name;
    const char* modemRules;
    const char* pppRules;
    const char* entryKeys;
    DWORD code;
};
std::ostream& operator<<(std::ostream& os, const Situation& s) { return os << s.name; }

const Situation kSituations[] = {
    {"busy", "[Numbers]\n5550100=busy\n", "", "", ERROR_LINE_BUSY},
    {"no_carrier", "[Numbers]\n5550100=nocarrier\n", "", "", ERROR_NO_CARRIER},
    {"no_dial_tone", "[Numbers]\n5550100=nodialtone\n", "", "", ERROR_NO_DIALTONE},
    {"error", "[Numbers]\n5550100=error\n", "", "", ERROR_FROM_DEVICE},
    {"silent", "[Modem]\nSilent=yes\n", "", "ResponseTimeout=1\n", ERROR_PORT_OR_DEVICE},
    {"garbled", "[Modem]\nGarbage=yes\n", "", "", ERROR_UNRECOGNIZED_RESPONSE},
    {"ring_flood", "[Modem]\nFlood=init\n", "", "ResponseTimeout=1\n", ERROR_PORT_OR_DEVICE},
    {"refused_password", "", "Auth=fail\n", "", ERROR_AUTHENTICATION_FAILURE},
    {"connect", "[Modem]\nSpeed=33600\n", "Dns1=10.64.0.53\n", "Transcript=all\n", 0},
};

std::string committed(const std::string& name) {
    return std::string(TELVANE_TRANSCRIPTS_DIR) + "/" + name + ".txt";
}

// What a recording says that does not hang on the moment: the commands sent, pppd's lines,
// the outcome's code and text.
std::vector<std::string> shape(const std::string& text) {
    std::string why;
    const auto t = modem::parseTranscript(text, why);
    EXPECT_TRUE(t) << why;
    std::vector<std::string> out;
    if (!t) return out;
    for (const auto& e : t->events) {
        if (e.kind == modem::TranscriptEvent::Kind::Sent)
            out.push_back("> " + modem::escapeBytes(e.data) +
                          (e.secretAt.empty() ? "" : " (with a secret)"));
        if (e.kind == modem::TranscriptEvent::Kind::PppLine) {
            std::string line = e.data;
            if (const auto at = line.find(t->device); !t->device.empty() && at != line.npos)
                line.replace(at, t->device.size(), "DEVICE");
            out.push_back("pppd " + line);
        }
    }
    out.push_back("outcome " + std::to_string(t->code.value_or(9999)) + " " + t->text);
    return out;
}

class Transcripts : public RasFixture {
protected:
    // The entry "Line" on the emulator, with `keys`; the emulator and stand-in made by the
    // caller.
    void lineEntry(const std::string& keys) {
        root.write("system.ini", pppSystemIni(*ppp_));
        root.write("rasphone.pbk", "[Line]\nPhoneNumber=5550100\nDevice=" + modem_->device() +
                                       "\nProtocols=IP\n" + keys);
    }

    // Dials "Line" as alice, lets the call settle and hangs it up (a call that stood, after a
    // moment); its status error, or 0 for a call that connected.
    DWORD callAndHangUp() {
        const DialResult d = dial({"Line", "", "alice", "s3cret", true});
        EXPECT_EQ(d.code, 0u);
        const Status s = waitSettled(d.handle, kSettleMs);
        EXPECT_EQ(s.code, 0u);
        EXPECT_TRUE(s.error != 0 || s.state == RASCS_Connected) << s.state;
        if (s.error == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
        return s.error;
    }

    // The transcript the last history line names, once the call's line is let go.
    std::string lastTranscript(std::string* id = nullptr) {
        const auto lines = callHistory();
        if (lines.empty() || lines.back().transcript.empty()) return {};
        if (id) *id = lines.back().transcript;
        const std::string path = root.file("transcripts/" + lines.back().transcript + ".txt");
        for (int i = 0; i < 1500; ++i) {
            const std::string text = readFile(path);
            if (!text.empty()) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    std::unique_ptr<ModemEmulator> modem_;
    std::unique_ptr<PppStandin> ppp_;
};

class Situations : public Transcripts, public ::testing::WithParamInterface<Situation> {};

TEST_P(Situations, RecordingLeavesATranscriptOfWhatTheLineSaidAndTheCommittedOneIsARecording) {
    const Situation& s = GetParam();
    modem_ = std::make_unique<ModemEmulator>(std::string("[Modem]\nGuardMs=50\n") + s.modemRules);
    ppp_ = std::make_unique<PppStandin>(s.pppRules);
    lineEntry(s.entryKeys);
    EXPECT_EQ(callAndHangUp(), s.code);
    const auto lines = callHistory();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].code, s.code);
    std::string id;
    const std::string text = lastTranscript(&id);
    ASSERT_FALSE(text.empty()) << "no transcript named by the history";
    EXPECT_TRUE(modem::validTranscriptId(id)) << id;

    struct stat st {};
    ASSERT_EQ(::lstat(root.file("transcripts/" + id + ".txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(root.file("transcripts").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string why;
    const auto t = modem::parseTranscript(text, why);
    ASSERT_TRUE(t) << why << "\n" << text;
    EXPECT_TRUE(t->complete);
    EXPECT_EQ(t->device, modem_->device());
    ASSERT_TRUE(t->code);
    EXPECT_EQ(*t->code, s.code);
    EXPECT_EQ(t->text, s.code == 0 ? std::string("Connected")
                                   : std::string(rasman::rasErrorText(s.code)));
    // Every byte before PPP: the dialogue starts with the reset, the dial's echo came back.
    ASSERT_FALSE(t->events.empty());
    EXPECT_NE(text.find(" > ATZ\\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    if (const char* folder = std::getenv("TELVANE_RECORD_TRANSCRIPTS"); folder && *folder) {
        std::ofstream(std::string(folder) + "/" + s.name + ".txt", std::ios::binary) << text;
        return;
    }
    // The committed one says what this recording says, but for the moments.
    const std::string kept = readFile(committed(s.name));
    ASSERT_FALSE(kept.empty()) << committed(s.name) << " is missing: record it with "
                               << "TELVANE_RECORD_TRANSCRIPTS";
    EXPECT_EQ(shape(kept), shape(text));
}

TEST_P(Situations, ReplayingTheCommittedTranscriptEndsTheCallAsItEnded) {
    const Situation& s = GetParam();
    const std::string path = committed(s.name);
    std::string why;
    const auto recorded = modem::parseTranscript(readFile(path), why);
    ASSERT_TRUE(recorded) << path << ": " << why;
    ASSERT_TRUE(recorded->code);
    // Twice as fast as recorded; only the modem's and pppd's words come from the transcript.
    modem_ = std::make_unique<ModemEmulator>("", path, 2.0);
    ppp_ = std::make_unique<PppStandin>();
    ppp_->replay(path, 2.0);
    lineEntry(s.entryKeys);
    EXPECT_EQ(callAndHangUp(), *recorded->code)
        << "the replay's transcript:\n"
        << lastTranscript() << "the stand-in's record:\n"
        << ppp_->record() << "the emulator's record:\n"
        << modem_->record();
    const auto lines = callHistory();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].code, *recorded->code);
    // The replay's own transcript has the recorded outcome in the same words.
    std::string again;
    if (!lines[0].transcript.empty()) {
        const auto t = modem::parseTranscript(lastTranscript(), why);
        ASSERT_TRUE(t) << why;
        EXPECT_EQ(t->text, recorded->text);
    }
    // The dialler said what the recorded one said.
    EXPECT_FALSE(modem_->has("differs")) << modem_->record();
}

INSTANTIATE_TEST_SUITE_P(Line, Situations, ::testing::ValuesIn(kSituations),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorded hang-up followed the dialler's drop of DTR: replayed, the line stays up until
// this dialler drops it, however long its pppd takes to start and say what it said.
TEST_F(Transcripts, AReplayHangsUpOnlyAfterTheDiallersOwnDrop) {
    const std::string path = committed("refused_password");
    modem_ = std::make_unique<ModemEmulator>("", path, 2.0);
    ppp_ = std::make_unique<PppStandin>("StartDelayMs=300\n");
    ppp_->replay(path, 2.0);
    lineEntry("");
    EXPECT_EQ(callAndHangUp(), static_cast<DWORD>(ERROR_AUTHENTICATION_FAILURE))
        << lastTranscript() << ppp_->record() << modem_->record();
    modem_->waitFor("dtr low", 5000);
    const std::string record = modem_->record();
    const auto drop = record.find("dtr low"), lost = record.find("carrier lost");
    ASSERT_NE(drop, std::string::npos) << record;
    EXPECT_TRUE(lost == std::string::npos || lost > drop) << record;
    EXPECT_FALSE(modem_->has("differs")) << record;
}

TEST_F(Transcripts, AReplayThatMeetsOtherCommandsSaysWhereTheyDiffer) {
    const std::string path = committed("busy");
    modem_ = std::make_unique<ModemEmulator>("", path, 4.0);
    ppp_ = std::make_unique<PppStandin>();
    // An init string of its own: the modem still answers as recorded, and says it differs.
    lineEntry("InitString=AT&F E1 V1\n");
    EXPECT_EQ(callAndHangUp(), static_cast<DWORD>(ERROR_LINE_BUSY));
    ASSERT_TRUE(modem_->waitFor("differs: recorded AT&F E0 V1 Q0 X4\\r, sent AT&F E1 V1\\r"))
        << modem_->record();
}

TEST_F(Transcripts, NoPasswordAccountNameOrChapResponseReachesATranscript) {
    // pppd's debug lines carry PAP's password in the clear, CHAP's name and response.
    modem_ = std::make_unique<ModemEmulator>("[Modem]\nGuardMs=50\n");
    ppp_ = std::make_unique<PppStandin>("Auth=fail\nDebug=yes\n");
    lineEntry("");
    EXPECT_EQ(callAndHangUp(), static_cast<DWORD>(ERROR_AUTHENTICATION_FAILURE));
    ASSERT_TRUE(ppp_->has("password fd=3 fifo=1 eof=1 value=s3cret")) << ppp_->record();
    const std::string text = lastTranscript();
    ASSERT_FALSE(text.empty());
    for (const char* secret : {"s3cret", "alice", "d41d8cd98f00b204e9800998ecf8427e"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_NE(text.find("pppd sent [PAP AuthReq id=0x1 user=<hidden> password=<hidden>]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("name = <hidden>"), std::string::npos) << text;
    EXPECT_EQ(readFile(root.file("calls.log")).find("s3cret"), std::string::npos);
}

TEST_F(Transcripts, ACallThatStoodKeepsNoneUnlessTheEntryAsksAndTheFolderStaysBounded) {
    modem_ = std::make_unique<ModemEmulator>("[Modem]\nGuardMs=50\n");
    ppp_ = std::make_unique<PppStandin>();
    lineEntry("");
    EXPECT_EQ(callAndHangUp(), 0u);
    ASSERT_EQ(callHistory().size(), 1u);
    EXPECT_EQ(callHistory()[0].transcript, "");

    // Older transcripts beyond the store's count go, oldest first, when a new one comes.
    ::mkdir(root.file("transcripts").c_str(), 0700);
    for (std::size_t i = 0; i < modem::TranscriptStore::kKeep; ++i) {
        const std::string old = root.file("transcripts/20000101-0000" +
                                          std::string(i < 10 ? "0" : "") + std::to_string(i) +
                                          "-1-" + std::to_string(i) + ".txt");
        writeFile(old, "telvane-transcript 1\nend\n");
        const timespec times[2] = {{946684800 + static_cast<time_t>(i), 0},
                                   {946684800 + static_cast<time_t>(i), 0}};
        ::utimensat(AT_FDCWD, old.c_str(), times, 0);
    }
    modem_ = std::make_unique<ModemEmulator>("[Modem]\nGuardMs=50\n[Numbers]\n5550100=busy\n");
    lineEntry("");
    EXPECT_EQ(callAndHangUp(), static_cast<DWORD>(ERROR_LINE_BUSY));
    std::string id;
    EXPECT_FALSE(lastTranscript(&id).empty());
    EXPECT_TRUE(readFile(root.file("transcripts/20000101-000000-1-0.txt")).empty());
    EXPECT_FALSE(readFile(root.file("transcripts/20000101-000001-1-1.txt")).empty());

    // Transcript=all keeps the next call that stood.
    modem_ = std::make_unique<ModemEmulator>("[Modem]\nGuardMs=50\n");
    lineEntry("Transcript=all\n");
    EXPECT_EQ(callAndHangUp(), 0u);
    EXPECT_NE(lastTranscript().find("outcome 0\ntext Connected\n"), std::string::npos);
}

TEST_F(Transcripts, ALinkPlantedAtTheNameOfATranscriptIsNotWrittenThrough) {
    // The service names the transcript after the dial's moment, its pid and the handle: one
    // planted there for every handle and second nearby is refused, not followed.
    modem_ = std::make_unique<ModemEmulator>("[Modem]\nGuardMs=50\n[Numbers]\n5550100=busy\n");
    ppp_ = std::make_unique<PppStandin>();
    lineEntry("");
    const DialResult warm = dialAsync("Nothing");  // starts the service: its pid is known
    RasHangUpA(warm.handle);
    const pid_t service = root.servicePid();
    ASSERT_GT(service, 0);
    const std::string target = root.file("victim");
    writeFile(target, "untouched");
    ::mkdir(root.file("transcripts").c_str(), 0700);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    for (std::int64_t second = -1; second <= 3; ++second) {
        for (std::uint32_t handle = 1; handle < 40; ++handle) {
            const std::string id = modem::makeTranscriptId(now + second * 1000, service, handle);
            ASSERT_EQ(::symlink(target.c_str(), root.file("transcripts/" + id + ".txt").c_str()), 0);
        }
    }
    EXPECT_EQ(callAndHangUp(), static_cast<DWORD>(ERROR_LINE_BUSY));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(target), "untouched");
}

}  // namespace
