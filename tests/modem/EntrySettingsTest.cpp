// SPDX-License-Identifier: GPL-3.0-or-later
// The modem keys of a phonebook entry, with their defaults for what is missing or not
// understood.
#include <gtest/gtest.h>

#include <map>

#include "platform/modem/EntrySettings.h"

namespace {

// Follows a phonebook entry's modem keys into the settings of a call. readEntryModemSettings asks
// for each key through a function the test supplies, and applyEntrySettings spreads the result
// over the port, PPP and dial settings. The second test covers the splitting of a PPP option line
// into arguments.
TEST(EntrySettingsTest, ReadsTheKeysAndKeepsDefaultsForWhatItCannotUse) {
    // Values are trimmed and compared without regard to case, as " 9600 " and "HARDWARE" show.
    // Each key falls back by itself: 12345 is a number but no accepted speed, and 99999999999999
    // does not fit 32 bits, so both give 115200.
    struct Case {
        std::map<std::string, std::string> keys;
        std::uint32_t speed;
        bool hardwareFlow;
        std::vector<std::string> init;
        bool pulse;
    } cases[] = {
        {{}, 115200, true, {"ATZ", "AT&F E0 V1 Q0 X4"}, false},
        {{{"Speed", "57600"},
          {"FlowControl", "none"},
          {"InitString", "AT&F1 S7=60"},
          {"DialMode", "pulse"}},
         57600,
         false,
         {"ATZ", "AT&F1 S7=60"},
         true},
        {{{"Speed", " 9600 "}, {"FlowControl", "HARDWARE"}, {"DialMode", "Pulse"}},
         9600,
         true,
         {"ATZ", "AT&F E0 V1 Q0 X4"},
         true},
        {{{"Speed", "12345"}, {"FlowControl", "xon"}, {"DialMode", "rotary"}},
         115200,
         true,
         {"ATZ", "AT&F E0 V1 Q0 X4"},
         false},
        {{{"Speed", "fast"}}, 115200, true, {"ATZ", "AT&F E0 V1 Q0 X4"}, false},
        {{{"Speed", "99999999999999"}}, 115200, true, {"ATZ", "AT&F E0 V1 Q0 X4"}, false},
    };
    for (const Case& c : cases) {
        const modem::EntryModemSettings s = modem::readEntryModemSettings([&](std::string_view k) {
            const auto it = c.keys.find(std::string(k));
            // A missing key is answered with an empty string, so the reader has to treat both
            // alike.
            return it == c.keys.end() ? std::string() : it->second;
        });
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.hardwareFlow, c.hardwareFlow);
        EXPECT_EQ(s.initStrings(), c.init);
        EXPECT_EQ(s.pulse, c.pulse);
        modem::ModemCallSettings call;
        modem::applyEntrySettings(s, call);
        EXPECT_EQ(call.port.speed, c.speed);
        EXPECT_EQ(call.ppp.hardwareFlow, c.hardwareFlow);
        EXPECT_EQ(call.dial.pulse, c.pulse);
    }
}

TEST(EntrySettingsTest, SplitsPppOptionsLikeAShell) {
    EXPECT_EQ(modem::splitOptions("  call telvane  mtu 576\tdebug "),
              (std::vector<std::string>{"call", "telvane", "mtu", "576", "debug"}));
    // Quotes of either kind keep a space inside one argument and are removed from the result.
    EXPECT_EQ(modem::splitOptions("remotename \"my isp\" connect-delay '5000'"),
              (std::vector<std::string>{"remotename", "my isp", "connect-delay", "5000"}));
    EXPECT_TRUE(modem::splitOptions("").empty());
    // An empty pair of quotes is still an argument, unlike empty text, which gives none.
    EXPECT_EQ(modem::splitOptions("\"\""), std::vector<std::string>{""});
}

}  // namespace
