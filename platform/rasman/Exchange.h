// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated telephone exchange behind the simulated modem, configured by exchange.ini in
// the system root: [Numbers] number=outcome, [Accounts] user=password (when present, only
// these accounts authenticate), [Timing] milliseconds per stage. A rule matches when its
// digits end the dialled digits ("9, 555-0101" meets the rule 5550101); the longest matching
// rule wins; a number no rule matches is answered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rasman {

// HwFail and Drop connect and then lose the line after [Timing] HwFailAfter: with a hardware
// failure (630), or with the remote side hanging up (629).
enum class Outcome { Answer, Busy, NoAnswer, NoCarrier, NoDialTone, HwFail, AuthFail, Drop };

// The stages a call passes, in order, before it is connected.
inline constexpr std::size_t kStageCount = 8;
// Their names in [Timing].
inline constexpr std::array<const char*, kStageCount> kStageNames = {
    "OpenPort",     "PortOpened",    "ConnectDevice", "DeviceConnected", "AllDevicesConnected",
    "Authenticate", "Authenticated", "Projected"};

struct Timings {
    std::array<std::uint32_t, kStageCount> stageMs{};
    std::uint32_t hwFailAfterMs = 0;  // connected time before a hardware failure drops the line
};

class Exchange {
public:
    // Defaults: 200 ms a stage, hardware failures after 1500 ms. "Stage=" sets every stage,
    // a stage's own key overrides it; values are capped at 60 s.
    static Exchange load(const std::string& path);
    static Exchange defaults();

    Outcome outcomeFor(std::string_view dialled) const;
    // True when the exchange has no [Accounts] section, or lists the user (any letter case)
    // with exactly this password.
    bool accepts(std::string_view user, std::string_view password) const;
    const Timings& timings() const { return timings_; }

    ~Exchange();

private:
    std::vector<std::pair<std::string, Outcome>> rules_;  // digits of the rule, outcome
    bool hasAccounts_ = false;
    std::vector<std::pair<std::string, std::string>> accounts_;  // folded user, password
    Timings timings_;
};

// The digits of a phone number, in order.
std::string digitsOf(std::string_view number);

}  // namespace rasman
