// SPDX-License-Identifier: GPL-3.0-or-later
// The frame codec both sides share: frames are found whole or not at all, lengths are
// bounded, and no truncated or padded payload decodes as a message.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/rasman/Protocol.h"

using namespace rasman;
using namespace rasman::wire;

namespace {

// Pushes hand-built messages and raw bytes through the two layers of the codec: appendFrame and
// decodeFrame for the length-prefixed frame, encode, decodeRequest and decodeReply for the payload
// inside it. Helper functions supply sample requests, sample replies and a Dial with long texts,
// which the tests encode, then cut, pad or alter before decoding. A refusal shows as an empty
// result or a frame status, so the tests check those and not exceptions.
std::vector<std::uint8_t> frameOf(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> f;
    EXPECT_TRUE(appendFrame(f, payload));
    return f;
}

TEST(Frames, FoundWholeOrNotAtAll) {
    const std::vector<std::uint8_t> payload = {1, 2, 3, 4, 5};
    std::vector<std::uint8_t> f = frameOf(payload);
    f.push_back(0x99);  // the start of the next frame
    // f holds ten bytes: four of length, five of payload and the extra one. n runs from 0 to 8,
    // each short of the nine that make the frame whole.
    for (std::size_t n = 0; n < f.size() - 1; ++n) {
        EXPECT_EQ(decodeFrame(f.data(), n).status, FrameView::Incomplete) << n;
    }
    const FrameView v = decodeFrame(f.data(), f.size());
    ASSERT_EQ(v.status, FrameView::Complete);
    EXPECT_EQ(v.consumed, 9u);
    EXPECT_EQ(std::vector<std::uint8_t>(v.payload, v.payload + v.payloadSize), payload);
}

TEST(Frames, LengthsBeyondTheBoundAreRefusedAtOnce) {
    struct Case {
        std::uint32_t length;
        // Only the four header bytes are passed in, so an empty payload is already complete, the
        // largest allowed one still waits for its bytes, and one byte more is refused without
        // waiting. The last case guards against wrapping: 4 + 0xFFFFFFFF is 3 in 32-bit
        // arithmetic.
        FrameView::Status status;
    } cases[] = {{0, FrameView::Complete},
                 {kMaxPayload, FrameView::Incomplete},
                 {kMaxPayload + 1, FrameView::TooLong},
                 {0xFFFFFFFFu, FrameView::TooLong}};
    for (const Case& c : cases) {
        // The length travels low byte first: 5 is sent as 05 00 00 00.
        const std::uint8_t header[4] = {std::uint8_t(c.length), std::uint8_t(c.length >> 8),
                                        std::uint8_t(c.length >> 16), std::uint8_t(c.length >> 24)};
        EXPECT_EQ(decodeFrame(header, 4).status, c.status) << c.length;
    }
    std::vector<std::uint8_t> tooBig(kMaxPayload + 1);
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(appendFrame(out, tooBig));
    // A refused payload must leave the output untouched, since a stray header there would put
    // every later frame out of step.
    EXPECT_TRUE(out.empty());
}

std::vector<Request> sampleRequests() {
    Dial d;
    d.entryName = "Work";
    d.phoneNumber = "9, 555-0101";
    d.deviceName = "Modem";
    d.userName = "alice";
    d.password = "pw";
    d.protocols = kProtoIp | kProtoIpx;
    // Each Dial copies the one before and fills in more, so the round trip meets the modem and
    // mobile settings both empty and set.
    Dial line = d;
    line.device = "/dev/ttyUSB0";
    line.speed = "57600";
    line.flowControl = "none";
    line.initString = "AT&F E0 V1 Q0 X4 S7=60";
    line.resetString = "AT&F";
    line.responseTimeout = "12";
    line.speaker = "on";
    line.speakerVolume = "low";
    line.idleDisconnect = "10";
    line.maxConnectTime = "120";
    line.allTraffic = "no";
    line.dialMode = "pulse";
    Dial mobile = line;
    mobile.mobileBroadband = "yes";
    mobile.apn = "internet.telvane";
    mobile.allowRoaming = "no";
    mobile.statusPort = "/dev/ttyUSB2";
    mobile.registrationTimeout = "90";
    mobile.simPin = "4711";
    mobile.pinFresh = 1;
    mobile.roamingAgreed = 1;
    return {Hello{}, d, line, mobile, HangUp{0xDEADBEEF}, Info{7}, Enum{}};
}

// The payload of a Dial whose every text is `fill` repeated to its field's bound.
std::vector<std::uint8_t> longestDial() {
    Dial d;
    for (std::string* text : {&d.entryName, &d.phoneNumber, &d.deviceName, &d.userName, &d.password,
                              &d.domain, &d.callbackNumber})
        text->assign(kMaxString, 'x');
    // Each bound has its own letter, so a text that comes back with another group's bytes in it
    // shows up in the comparison.
    for (std::string* text : {&d.device, &d.initString, &d.apn, &d.statusPort})
        text->assign(kMaxSettingString, 'y');
    d.resetString.assign(kMaxSettingCommand, 'r');
    for (std::string* text : {&d.speed, &d.flowControl, &d.responseTimeout, &d.speaker,
                              &d.speakerVolume, &d.idleDisconnect, &d.maxConnectTime,
                              &d.allTraffic, &d.dialMode, &d.mobileBroadband, &d.allowRoaming,
                              &d.registrationTimeout, &d.simPin})
        text->assign(kMaxSettingWord, 'z');
    return encode(Request{d});
}

TEST(Messages, TheLongestDialFitsTheFrameTheServiceReads) {
    const auto bytes = longestDial();
    // The service refuses a longer request at its header, so a Dial that outgrew this limit could
    // never be placed. Raising a text's bound or adding a field to Dial uses up this room.
    EXPECT_LE(bytes.size(), kMaxRequestPayload);
    const auto back = decodeRequest(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Dial>(*back).initString, std::string(kMaxSettingString, 'y'));
}

TEST(Messages, ModemSettingsLongerThanTheirBoundAreCutOrRefused) {
    // The encoder cuts each text to its bound...
    Dial d;
    d.device = std::string(kMaxSettingString + 10, 'd');
    d.dialMode = std::string(kMaxSettingWord + 10, 'm');
    d.transcript = std::string(kMaxSettingWord + 10, 't');
    d.apn = std::string(kMaxSettingString + 10, 'a');
    d.simPin = std::string(kMaxSettingWord + 10, 'p');
    const auto bytes = encode(Request{d});
    const auto back = decodeRequest(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Dial>(*back).device.size(), kMaxSettingString);
    EXPECT_EQ(std::get<Dial>(*back).dialMode.size(), kMaxSettingWord);
    EXPECT_EQ(std::get<Dial>(*back).transcript.size(), kMaxSettingWord);
    EXPECT_EQ(std::get<Dial>(*back).apn.size(), kMaxSettingString);
    EXPECT_EQ(std::get<Dial>(*back).simPin.size(), kMaxSettingWord);
    // ...and the decoder refuses a longer one that another encoder wrote: the last text, the
    // SIM PIN (before the two numbers that end a Dial), grown by one byte.
    auto longer = bytes;
    // Counted back from the end: two 4-byte numbers, the SIM PIN's kMaxSettingWord characters,
    // then its two-byte length. The assertion below confirms the offset before anything is
    // changed, so a new field at the end of Dial fails there.
    const std::size_t lengthAt = longer.size() - 2 * 4 - kMaxSettingWord - 2;
    ASSERT_EQ(longer[lengthAt], kMaxSettingWord);
    // Only the low byte of the length changes, which works while the bound plus one fits in a
    // byte.
    longer[lengthAt] = kMaxSettingWord + 1;
    // The text grows along with its length, so the payload stays consistent and the bound alone
    // can be the reason for the refusal.
    longer.insert(longer.end() - 2 * 4, 'p');
    EXPECT_FALSE(decodeRequest(longer.data(), longer.size()));
}

std::vector<Reply> sampleReplies() {
    ConnectionRecord r;
    r.handle = 42;
    r.state = 0x2000;
    std::strcpy(r.entryName, "Work");
    EnumReply list;
    list.records = {r, r};
    return {HelloReply{1, 99, "/x"}, DialReply{623, 5}, HangUpReply{6}, InfoReply{0, r}, list,
            ErrorReply{87}};
}

TEST(Messages, RoundTripAndEveryTruncationFails) {
    for (const Request& m : sampleRequests()) {
        const auto bytes = encode(m);
        const auto back = decodeRequest(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->index(), m.index());
        // Comparing encoded bytes covers all the encoded fields at once, with no comparison
        // written per message type.
        EXPECT_EQ(encode(*back), bytes);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            EXPECT_FALSE(decodeRequest(bytes.data(), n)) << "truncated to " << n;
        }
        // A decoder must use up the payload exactly; one byte left over makes it refuse the whole
        // message.
        auto padded = bytes;
        padded.push_back(0);
        EXPECT_FALSE(decodeRequest(padded.data(), padded.size()));
    }
    for (const Reply& m : sampleReplies()) {
        const auto bytes = encode(m);
        const auto back = decodeReply(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(encode(*back), bytes);
        // Replies that carry records are long, so lengths 0 to 64 are each tried and after that
        // every 97th: 161, 258 and so on.
        for (std::size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 97)) {
            EXPECT_FALSE(decodeReply(bytes.data(), n)) << "truncated to " << n;
        }
    }
}

TEST(Messages, RepliesAreNotRequestsAndUnknownTypesFail) {
    for (const Reply& m : sampleReplies()) {
        const auto bytes = encode(m);
        // Type numbers must not overlap between the two directions, or a reply could be taken for
        // a request.
        EXPECT_FALSE(decodeRequest(bytes.data(), bytes.size()));
    }
    const std::uint8_t unknown[] = {0x42, 0x00, 0, 0, 0, 0};
    EXPECT_FALSE(decodeRequest(unknown, sizeof unknown));
    EXPECT_FALSE(decodeReply(unknown, sizeof unknown));
}

TEST(Messages, RecordTextsComeBackTerminated) {
    ConnectionRecord r;
    // Fills the array to its last byte, leaving no terminator, as a peer might send it. The
    // decoder must end the text itself, at the cost of the last character, or strlen below would
    // run past the array.
    std::memset(r.entryName, 'A', sizeof r.entryName);
    std::memset(r.ipAddress, 'B', sizeof r.ipAddress);
    const auto bytes = encode(Reply{InfoReply{0, r}});
    const auto back = decodeReply(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    const auto& rec = std::get<InfoReply>(*back).record;
    EXPECT_EQ(std::strlen(rec.entryName), sizeof r.entryName - 1);
    EXPECT_EQ(std::strlen(rec.ipAddress), sizeof r.ipAddress - 1);
}

TEST(Messages, RandomBytesNeverCrashTheDecoders) {
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(1234);
    std::vector<std::uint8_t> buf;
    for (int i = 0; i < 20000; ++i) {
        // Sizes run from 0 to 63, so the empty buffer is tried too.
        buf.resize(rng() % 64);
        for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
        // Odd rounds get a first byte from 1 to 5 and the second byte is zeroed, which gives a
        // small type number. Wholly random bytes would mostly be turned away at the type and
        // seldom reach the code that reads the fields.
        if (!buf.empty() && i % 2) buf[0] = static_cast<std::uint8_t>(1 + rng() % 5);
        if (buf.size() > 1) buf[1] = 0;
        (void)decodeRequest(buf.data(), buf.size());
        (void)decodeReply(buf.data(), buf.size());
        (void)decodeFrame(buf.data(), buf.size());
    }
}

}  // namespace
