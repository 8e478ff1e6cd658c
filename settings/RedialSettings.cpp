// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/RedialSettings.h"

#include <charconv>
#include <utility>

#include "settings/Settings.h"

namespace {

// Turns the [Redial] section into a RedialSettings and back, one key at a time. Each value read
// falls back to its own default, so a bad Pause leaves a good Attempts in force. Numbers and flags
// pass the same digit check, but only numbers are also held to an upper bound.
constexpr const char* kSection = "Redial";

// Whole decimal digits with the blanks around them dropped; empty when there are none or
// anything else is in between.
std::string_view digitsOnly(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return {};
    return text;
}

int readNumber(const std::string& file, const char* key, int max, int fallback) {
    return ParseRedialNumber(ReadIniValue(file, kSection, key), max).value_or(fallback);
}

bool readFlag(const std::string& file, const char* key, bool fallback) {
    // Kept in a named string because digitsOnly returns a view into it.
    const std::string text = ReadIniValue(file, kSection, key);
    // Any whole number, however long: 0 (or 00) is off.
    const std::string_view digits = digitsOnly(text);
    if (digits.empty()) return fallback;
    return digits.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

std::optional<int> ParseRedialNumber(std::string_view text, int max) {
    // Digits only: from_chars alone would take a leading minus.
    const std::string_view digits = digitsOnly(text);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Since only digits get this far, an error from from_chars means overflow: "99999999999" is
    // refused by the error, "1000" by a max of 999.
    if (error != std::errc() || end != digits.data() + digits.size() || value > max)
        return std::nullopt;
    return value;
}

RedialSettings ReadRedialSettings(const std::string& file) {
    const RedialSettings defaults;
    RedialSettings s;
    s.Attempts = readNumber(file, "Attempts", kMaxRedialAttempts, defaults.Attempts);
    s.Pause = readNumber(file, "Pause", kMaxRedialPause, defaults.Pause);
    s.Reconnect = readFlag(file, "Reconnect", defaults.Reconnect);
    s.AskOnReject = readFlag(file, "AskOnReject", defaults.AskOnReject);
    return s;
}

// Stores the numbers unchecked, so the caller must keep them within the bounds: an Attempts of
// 1000 would read back as the default 0.
IniWriteOutcome WriteRedialSettings(const std::string& file, const RedialSettings& s) {
    const std::pair<const char*, std::string> values[] = {
        {"Attempts", std::to_string(s.Attempts)},
        {"Pause", std::to_string(s.Pause)},
        {"Reconnect", s.Reconnect ? "1" : "0"},
        {"AskOnReject", s.AskOnReject ? "1" : "0"}};
    IniWriteOutcome outcome;
    for (const auto& [key, value] : values) {
        // Keys already written stay when a later one fails: if Pause is refused, the new Attempts
        // is in the file beside the old flags.
        outcome = WriteIniValueChecked(file, kSection, key, value);
        if (!outcome.saved()) break;
    }
    return outcome;
}
