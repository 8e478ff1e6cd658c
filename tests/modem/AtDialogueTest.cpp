// SPDX-License-Identifier: GPL-3.0-or-later
// The AT dialogue as a state machine fed by hand: what it sends, how it reads replies, and
// where it stops reading.
#include <gtest/gtest.h>

#include "platform/modem/AtDialogue.h"
#include "platform/win32/ErrorCodes.h"

using modem::AtDialogue;
using modem::Reply;

namespace {

// Drives the modem dialogue without a device or a real clock. classifyReply is tested alone, with
// tables of reply lines. AtDialogue is then stepped by hand: start() queues the first command,
// takeOutput() hands it over, feed() brings the modem's bytes and tick() the passing of time, with
// the test supplying each time value. A dialogue ends in the phase Connected, or in Failed with an
// error code.
TEST(AtDialogueTest, ClassifiesVerboseNumericAndEchoedReplies) {
    // The near misses matter as much as the hits: "CONNECTED" and "OKAY" are unknown, so result
    // words count only as a whole. Case and surrounding spaces are ignored, and a speed ends at
    // the slash, so "CONNECT 115200/ARQ" gives 115200.
    struct Case {
        const char* line;
        Reply reply;
        std::uint32_t speed;
    } cases[] = {
        {"OK", Reply::Ok, 0},
        {"0", Reply::Ok, 0},
        {"CONNECT", Reply::Connect, 0},
        {"CONNECT 33600", Reply::Connect, 33600},
        {"CONNECT 115200/ARQ", Reply::Connect, 115200},
        {"connect 28800/V42BIS", Reply::Connect, 28800},
        {"1", Reply::Connect, 0},
        {"5", Reply::Connect, 1200},
        {"12", Reply::Connect, 9600},
        {"RING", Reply::Ring, 0},
        {"NO CARRIER", Reply::NoCarrier, 0},
        {"3", Reply::NoCarrier, 0},
        {"ERROR", Reply::Error, 0},
        {"4", Reply::Error, 0},
        {"NO DIALTONE", Reply::NoDialTone, 0},
        {"NO DIAL TONE", Reply::NoDialTone, 0},
        {"6", Reply::NoDialTone, 0},
        {"BUSY", Reply::Busy, 0},
        {"7", Reply::Busy, 0},
        {"NO ANSWER", Reply::NoAnswer, 0},
        {"8", Reply::NoAnswer, 0},
        {"  OK  ", Reply::Ok, 0},
        {"ATZ", Reply::Echo, 0},
        {"atz", Reply::Echo, 0},
        {"CARRIER 33600", Reply::Info, 0},
        {"PROTOCOL: LAP-M", Reply::Info, 0},
        {"COMPRESSION: V.42BIS", Reply::Info, 0},
        {"CONNECTED", Reply::Unknown, 0},
        {"OKAY", Reply::Unknown, 0},
        {"99", Reply::Unknown, 0},
        {"Z#q8 ~%", Reply::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No case expects 7, so a speed that classifyReply left untouched shows up: "OK" has to
        // turn it into 0.
        std::uint32_t speed = 7;
        // The second argument is the command an echo is compared with; that is why "ATZ" and "atz"
        // count as echoes here.
        EXPECT_EQ(modem::classifyReply(c.line, "ATZ", speed), c.reply);
        EXPECT_EQ(speed, c.speed);
    }
}

TEST(AtDialogueTest, SendsTheInitStringsThenTheDialAndStopsReadingAtConnect) {
    modem::DialPlan plan;
    // Spaces, brackets and the hyphen are dropped for dialling while the comma stays, which gives
    // the "9,5550100" expected after ATDT below.
    plan.number = "9, (555) 010-0";
    AtDialogue d(plan);
    d.start(0);
    EXPECT_EQ(d.takeOutput(), "ATZ\r");
    // All ten bytes are taken: the echo, an empty line and the OK. Only the OK moves the dialogue
    // on to the next command.
    EXPECT_EQ(d.feed("ATZ\r\r\nOK\r\n", 10), 10u);
    EXPECT_EQ(d.takeOutput(), "AT&F E0 V1 Q0 X4\r");
    EXPECT_FALSE(d.dialling());
    d.feed("AT&F E0 V1 Q0 X4\r\r\nOK\r\n", 20);
    EXPECT_EQ(d.takeOutput(), "ATDT9,5550100\r");
    EXPECT_TRUE(d.dialling());
    // During the dial the caller is to read one byte at a time; a larger read could take the
    // peer's first bytes from the port together with the CONNECT line.
    EXPECT_EQ(d.readLimit(), 1u);
    // The peer's PPP follows CONNECT at once; none of it is taken.
    const std::string bytes = "\r\nCONNECT 33600\r\n~\xff\x7d\x23";
    // The search starts behind the leading line break and finds the next one at 15, so 16 bytes
    // are taken. Reading stops right after the carriage return, and the line feed and all that
    // follows are left over.
    EXPECT_EQ(d.feed(bytes, 30), bytes.find("\r\n", 2) + 1);
    EXPECT_EQ(d.phase(), AtDialogue::Phase::Connected);
    EXPECT_EQ(d.connectSpeed(), 33600u);
    // Once connected there is no reply left to wait for, so no deadline remains.
    EXPECT_FALSE(d.deadline());
}

// Each case feeds its replies in turn, one per command, and must end in Failed with its own code.
// The cases without a usable number get neither a reply nor a tick, so they fail in start()
// already, and the empty output at the end shows that not even ATZ was queued. The 300 letters
// without a line end must fail by their length, without waiting for a deadline.
TEST(AtDialogueTest, EndsWithTheRightCodeWhenTheModemMisbehaves) {
    struct Case {
        const char* name;
        std::vector<std::string> initStrings;
        const char* number;
        std::vector<std::string> replies;  // one for each command, in turn
        std::int64_t tickAt;               // 0: no tick
        std::uint32_t code;
    } cases[] = {
        {"ERROR to an init string",
         {"ATZ", "AT&F&Q9"},
         "5550100",
         {"\r\nOK\r\n", "\r\nERROR\r\n"},
         0,
         ERROR_FROM_DEVICE},
        {"silent modem", {"ATZ"}, "5550100", {}, 5000, ERROR_PORT_OR_DEVICE},
        {"silent after the dial", {"ATZ"}, "5550100", {"0\r"}, 90001, ERROR_PORT_OR_DEVICE},
        {"garbage to the dial", {}, "5550100", {"\r\nHELLO?\r\n"}, 0, ERROR_UNRECOGNIZED_RESPONSE},
        {"CONNECT to ATZ", {"ATZ"}, "5550100", {"\r\nCONNECT\r\n"}, 0, ERROR_UNRECOGNIZED_RESPONSE},
        {"a line without end",
         {"ATZ"},
         "5550100",
         {std::string(300, 'O')},
         0,
         ERROR_UNRECOGNIZED_RESPONSE},
        {"no number", {"ATZ"}, "- ()", {}, 0, ERROR_NO_ANSWER},
        {"number too long",
         {"ATZ"},
         "12345678901234567890123456789012345678901",
         {},
         0,
         ERROR_PHONE_NUMBER_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem::DialPlan plan;
        plan.initStrings = c.initStrings;
        plan.number = c.number;
        AtDialogue d(plan);
        d.start(0);
        for (const std::string& r : c.replies) {
            // Takes the pending command first, as a caller would, so that what is left at the end
            // can only come from after the last reply.
            d.takeOutput();
            d.feed(r, 1);
        }
        if (c.tickAt) {
            // Brackets the deadline from both sides. With a start at 0 the first command may wait
            // until 5000; the dial, sent when its "0" arrives at 1, may wait 90000 more, hence
            // 90001.
            d.tick(c.tickAt - 1);
            EXPECT_NE(d.phase(), AtDialogue::Phase::Failed);
            d.tick(c.tickAt + 1);
        }
        EXPECT_EQ(d.phase(), AtDialogue::Phase::Failed);
        EXPECT_EQ(d.failure().code, c.code) << d.failure().detail;
        EXPECT_TRUE(d.takeOutput().empty());
    }
}

TEST(AtDialogueTest, ClassifiesTheResultsOfRealModemsBeyondTheHayesSet) {
    // Numeric results need a table to be told apart: 19 carries a speed, 47 is only information
    // and leaves it at 0. Lines with a plus sign are not all of one kind either: "+CREG: 1" is
    // unsolicited, "+MCR: V34" is information and "+FCERROR" ends the call like a lost carrier.
    struct Case {
        const char* line;
        Reply reply;
        std::uint32_t speed;
    } cases[] = {
        // The numeric results of the Rockwell and Conexant tables.
        {"18", Reply::Connect, 57600},
        {"19", Reply::Connect, 115200},
        {"15", Reply::Connect, 14400},
        {"84", Reply::Connect, 33600},
        {"165", Reply::Connect, 32000},
        {"177", Reply::Connect, 56000},
        {"24", Reply::Delayed, 0},
        {"32", Reply::Blacklisted, 0},
        {"47", Reply::Info, 0},   // CARRIER 2400
        {"77", Reply::Info, 0},   // PROTOCOL: LAPM
        {"150", Reply::Info, 0},  // CARRIER 32000
        {"DELAYED", Reply::Delayed, 0},
        {"BLACKLISTED", Reply::Blacklisted, 0},
        {"+FCERROR", Reply::NoCarrier, 0},
        {"^RSSI:17", Reply::Unsolicited, 0},
        {"^BOOT:20123456,0,0,0,75", Reply::Unsolicited, 0},
        {"^MODE:5,4", Reply::Unsolicited, 0},
        {"+CREG: 1", Reply::Unsolicited, 0},
        {"+CGREG: 1,\"00C3\"", Reply::Unsolicited, 0},
        {"+MCR: V34", Reply::Info, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::uint32_t speed = 7;
        EXPECT_EQ(modem::classifyReply(c.line, "ATDT5550100", speed), c.reply);
        EXPECT_EQ(speed, c.speed);
    }
}

TEST(AtDialogueTest, ReadsPastWhatAModemSaysOfItselfButNotPastNoise) {
    modem::DialPlan plan;
    plan.number = "5550100";
    AtDialogue d(plan);
    d.start(0);
    d.takeOutput();
    // A banner and a stick's status line after ATZ, before its OK: read past.
    d.feed("\r\nU.S. Robotics 56K Message\r\n^RSSI:17\r\nOK\r\n", 1);
    EXPECT_EQ(d.takeOutput(), "AT&F E0 V1 Q0 X4\r");
    d.feed("\r\nOK\r\n", 2);
    EXPECT_TRUE(d.dialling());
    // None of these three lines is an answer to the dial, so the phase stays as it is until
    // CONNECT arrives.
    d.feed("\r\nRING\r\n^MODE:5,4\r\n+CREG: 1\r\n", 3);
    EXPECT_EQ(d.phase(), AtDialogue::Phase::Dial);
    d.feed("\r\nCONNECT 52000\r\n", 4);
    EXPECT_EQ(d.phase(), AtDialogue::Phase::Connected);

    // Noise at the wrong speed is no banner: 652 at once.
    AtDialogue noisy(plan);
    noisy.start(0);
    noisy.feed("\r\nZ#q8 ~%\x01\xfe\r\n", 1);
    EXPECT_EQ(noisy.phase(), AtDialogue::Phase::Failed);
    EXPECT_EQ(noisy.failure().code, ERROR_UNRECOGNIZED_RESPONSE);
}

// A blank entry gets the default strings. One with text is trimmed and put after ATZ, so it starts
// from a reset modem and replaces the default second command.
TEST(AtDialogueTest, AnEntrysInitStringFollowsAReset) {
    EXPECT_EQ(modem::initStringsFor(""), modem::defaultInitStrings());
    EXPECT_EQ(modem::initStringsFor("  AT&F1 S7=60 "),
              (std::vector<std::string>{"ATZ", "AT&F1 S7=60"}));
}

}  // namespace
