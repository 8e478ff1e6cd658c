// SPDX-License-Identifier: GPL-3.0-or-later
// Query Modem and Detect on modem emulators over real pseudo-terminals, several at once: who a
// modem says it is; which speed, reset and init string each modem answers; a port another
// program holds is left alone; no modem is left off-hook.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/modem/ModemProbe.h"
#include "platform/modem/SerialPort.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::AtExchange;

namespace {

// Waits short enough for a silent port to be quick, long enough for a loaded machine.
modem::DetectTiming quick() {
    modem::DetectTiming t;
    // Only the wait for an answer is changed; every other timing keeps its default.
    t.answerMs = 800;
    return t;
}

// No port and no clock are involved: the test hands over the received text and the time in
// milliseconds itself, so each outcome is exact and nothing has to be waited for.
TEST(AtExchangeTest, ReadsAnAnswerPastEchoAndUnsolicitedLines) {
    AtExchange x;
    x.send("ATI3", 0, 1000);
    EXPECT_EQ(x.takeOutput(), "ATI3\r");
    // One read carries the echo, a status line, the answer, a ring report and the final result.
    // Only the answer may end up in lines(); the ^RSSI line and RING must neither be kept nor end
    // the exchange, which OK does.
    x.feed("ATI3\r\r\n^RSSI:17\r\nU.S. Robotics 56K Faxmodem V5.2\r\nRING\r\n\r\nOK\r\n", 5);
    EXPECT_EQ(x.status(), AtExchange::Status::Ok);
    EXPECT_EQ(x.lines(), std::vector<std::string>{"U.S. Robotics 56K Faxmodem V5.2"});

    // The same object is used again after a final result: send() begins a new exchange, so the
    // earlier Ok must not show through.
    x.send("AT+GMI", 10, 1000);
    x.feed("\r\nERROR\r\n", 12);
    EXPECT_EQ(x.status(), AtExchange::Status::Error);

    // Noise is an answer at the wrong speed; silence runs out its wait.
    x.send("ATZ", 20, 1000);
    x.feed("\x8f\xfe~\x03\r\n", 21);
    EXPECT_EQ(x.status(), AtExchange::Status::Garbled);
    x.send("ATZ", 30, 1000);
    // Sent at 30 with a wait of 1000, the exchange runs out at 1030: at 1029 it still waits, and
    // at 1030 exactly it is over.
    x.tick(1029);
    EXPECT_TRUE(x.waiting());
    x.tick(1030);
    EXPECT_EQ(x.status(), AtExchange::Status::NoAnswer);
}

class ModemProbe : public ::testing::Test {
protected:
    // A fresh lock directory for each test. The probe and the pretended other program must be
    // given the same one, or the lock would not be seen.
    TempDir locks_;
};

TEST_F(ModemProbe, QueryShowsWhatTheModemSaysOfItself) {
    ModemEmulator modem(
        "[Identity]\nATI=5601\nATI3=U.S. Robotics 56K Faxmodem V5.2\nAT+GMM=56K Faxmodem\n");
    const auto r = modem::queryModem(modem.device(), 115200, locks_.path(), 500);
    ASSERT_FALSE(r.failure) << r.failure.detail;
    // The loop below indexes five answers, so a shorter list has to stop the test here.
    ASSERT_EQ(r.answers.size(), 5u);
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"ATI", {"5601"}},
        {"ATI3", {"U.S. Robotics 56K Faxmodem V5.2"}},
        {"AT+GMI", {}},
        {"AT+GMM", {"56K Faxmodem"}},
        {"AT+GMR", {}}};
    // Answers come in the order of the commands. One refused command does not end the query:
    // AT+GMI gets ERROR and no lines, yet AT+GMM after it still brings its answer.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.answers[i].command, expected[i].first);
        EXPECT_EQ(r.answers[i].lines, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(r.answers[2].status, AtExchange::Status::Error);  // an old modem's +GMI
    EXPECT_EQ(r.answers[0].status, AtExchange::Status::Ok);
    EXPECT_TRUE(modem.waitFor("closed")) << "the port is let go";
    EXPECT_FALSE(modem.has("dial")) << modem.record();
}

TEST_F(ModemProbe, QueryLeavesAPortAnotherProgramHoldsAlone) {
    ModemEmulator modem("");
    modem.lockAsAnotherProgram(locks_.path());
    const auto r = modem::queryModem(modem.device(), 115200, locks_.path(), 500);
    EXPECT_EQ(r.failure.code, ERROR_PORT_NOT_AVAILABLE);
    EXPECT_NE(r.failure.detail.find("in use by process"), std::string::npos) << r.failure.detail;
    EXPECT_TRUE(r.answers.empty());
    // Absence proves little if looked for too early, so a stray command gets a moment to reach the
    // emulator's record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(modem.has("cmd")) << "nothing was sent: " << modem.record();
}

TEST_F(ModemProbe, DetectProbesEveryPortAtOnce) {
    ModemEmulator plain("");
    ModemEmulator slow("[Modem]\nAnswerSpeeds=9600\n");
    ModemEmulator quiet("[Modem]\nQuiet=yes\n");
    ModemEmulator silent("[Modem]\nSilent=yes\n");
    ModemEmulator locked("");
    ModemEmulator picky("[Modem]\nAnswerSpeeds=57600\n[Identity]\nATI=Picky 33.6\n");
    locked.lockAsAnotherProgram(locks_.path());
    // The exclusive mark another program sets (TIOCEXCL) and nothing else, which root
    // passes unless it looks.
    ModemEmulator marked("");
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps
    // the open from waiting for a carrier. The descriptor stays open, with its mark set, until
    // detection has returned.
    const int holder = ::open(marked.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);

    // The order here is the order of expected[] below; the two are matched by index alone, so a
    // port added to one needs its row in the other.
    const std::vector<std::string> devices = {plain.device(),  slow.device(),   quiet.device(),
                                              silent.device(), locked.device(), picky.device(),
                                              marked.device()};
    const auto results = modem::detectModems(devices, "", locks_.path(), quick());
    ::ioctl(holder, TIOCNXCL);
    ::close(holder);
    ASSERT_EQ(results.size(), devices.size());

    // Finding no modem and failing are kept apart: the silent port has found false with failure 0,
    // while a held port has found false with ERROR_PORT_NOT_AVAILABLE.
    struct Expected {
        const char* name;
        bool found;
        std::uint32_t speed;
        const char* reset;
        const char* init;
        std::uint32_t failure;
    } expected[] = {
        {"plain", true, 115200, "ATZ", "AT&F E0 V1 Q0 X4", 0},
        {"9600 only", true, 9600, "ATZ", "AT&F E0 V1 Q0 X4", 0},
        {"quiet until AT&F", true, 115200, "AT&F", "AT&F E0 V1 Q0 X4", 0},
        {"silent", false, 0, "", "", 0},
        {"held by a lock", false, 0, "", "", ERROR_PORT_NOT_AVAILABLE},
        {"57600 only", true, 57600, "ATZ", "AT&F E0 V1 Q0 X4", 0},
        {"marked exclusive", false, 0, "", "", ERROR_PORT_NOT_AVAILABLE},
    };
    // Results are in the order of the devices passed in, though the ports are probed together.
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& r = results[i];
        EXPECT_EQ(r.device, devices[i]);
        EXPECT_EQ(r.found, expected[i].found) << r.failure.detail;
        EXPECT_EQ(r.speed, expected[i].speed);
        EXPECT_EQ(r.resetString, expected[i].reset);
        EXPECT_EQ(r.initString, expected[i].init);
        EXPECT_EQ(r.failure.code, expected[i].failure) << r.failure.detail;
    }
    // Index 5 is the 57600 modem, whose ATI answer becomes its identity.
    EXPECT_EQ(results[5].identity, "Picky 33.6");

    // Nothing was dialled, every probed port was let go (DTR dropped: on-hook), and the held
    // ones were never written to.
    for (const ModemEmulator* m : {&plain, &slow, &quiet, &silent, &picky}) {
        EXPECT_TRUE(m->waitFor("closed", 2000)) << m->record();
        EXPECT_FALSE(m->has("dial")) << m->record();
    }
    for (const ModemEmulator* m : {&locked, &marked}) EXPECT_FALSE(m->has("cmd")) << m->record();
}

TEST_F(ModemProbe, DetectTriesTheEntrysInitStringFirst) {
    ModemEmulator modem("");
    const auto results = modem::detectModems({modem.device()}, "AT&F1 S7=60", locks_.path(),
                                             quick());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].initString, "AT&F1 S7=60");
    // The lines come back without the "cmd " prefix, in the order the modem received them: the
    // reset first, then the entry's own init string before any other is tried.
    const auto cmds = linesWith(modem.record(), "cmd ");
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], "ATZ");
    EXPECT_EQ(cmds[1], "AT&F1 S7=60");
}

}  // namespace
