// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Exchange.h"

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/win32/Wipe.h"

namespace rasman {

namespace {

// Decides how a simulated call ends, from a rule file. load() starts with the defaults and lays
// over them what parses, so an unreadable file or a bad number leaves the earlier value standing,
// and a rule with an unknown word is dropped. outcomeFor() then matches a dialled number against
// the rules, and accepts() checks a login against the accounts. Rules and dialled numbers pass
// through the same digitsOf(), and user names through the same folding, so both sides of a
// comparison have one form.
constexpr std::uint32_t kDefaultStageMs = 200;
constexpr std::uint32_t kDefaultHwFailMs = 1500;
constexpr std::uint32_t kMaxMs = 60000;

bool parseOutcome(std::string_view word, Outcome& out) {
    static const std::pair<const char*, Outcome> names[] = {
        {"answer", Outcome::Answer},         {"busy", Outcome::Busy},
        {"noanswer", Outcome::NoAnswer},     {"nocarrier", Outcome::NoCarrier},
        {"nodialtone", Outcome::NoDialTone}, {"hwfail", Outcome::HwFail},
        {"authfail", Outcome::AuthFail},     {"drop", Outcome::Drop}};
    for (const auto& [name, outcome] : names) {
        if (kernel::iniNamesEqual(word, name)) {
            out = outcome;
            return true;
        }
    }
    return false;
}

bool parseMs(std::string_view text, std::uint32_t& out) {
    // Nine digits at most keep the sum within 32 bits (999999999 fits), so the cap below sees the
    // true value: "75000" gives 60000.
    if (text.empty() || text.size() > 9) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    out = v < kMaxMs ? v : kMaxMs;
    return true;
}

}  // namespace

std::string digitsOf(std::string_view number) {
    std::string d;
    for (char c : number) {
        if (c >= '0' && c <= '9') d += c;
    }
    return d;
}

Exchange Exchange::defaults() {
    Exchange e;
    e.timings_.stageMs.fill(kDefaultStageMs);
    e.timings_.hwFailAfterMs = kDefaultHwFailMs;
    return e;
}

Exchange::~Exchange() {
    for (auto& [user, password] : accounts_) win32::wipe(password);
}

Exchange Exchange::load(const std::string& path) {
    Exchange e = defaults();
    // Read without blocking: a FIFO or device in the file's place is no rule file, and the
    // service goes on with the defaults instead of hanging on it.
    std::string text;
    if (kernel::readWholeFile(path, text) != kernel::ReadResult::Ok) return e;
    const kernel::IniDocument doc = kernel::IniDocument::parse(text);
    win32::wipe(text);  // it holds the passwords of [Accounts]

    for (const auto& [number, outcome] : doc.entries("Numbers")) {
        // Read only after parseOutcome() has returned true, since an unknown word leaves it unset.
        Outcome o;
        const std::string digits = digitsOf(number);
        if (!digits.empty() && parseOutcome(kernel::trimBlanks(outcome), o)) {
            e.rules_.emplace_back(digits, o);
        }
    }
    if (doc.hasSection("Accounts")) {
        // Set by the section, not by its entries: an empty [Accounts] turns every login away.
        e.hasAccounts_ = true;
        for (const auto& [user, password] : doc.entries("Accounts")) {
            e.accounts_.emplace_back(kernel::iniFoldName(user), password);
        }
    }
    std::uint32_t v;
    // Has to come before the loop over the stage names, or it would overwrite their own values.
    if (const auto all = doc.value("Timing", "Stage"); all && parseMs(*all, v)) {
        e.timings_.stageMs.fill(v);
    }
    for (std::size_t i = 0; i < kStageCount; ++i) {
        if (const auto s = doc.value("Timing", kStageNames[i]); s && parseMs(*s, v)) {
            e.timings_.stageMs[i] = v;
        }
    }
    if (const auto s = doc.value("Timing", "HwFailAfter"); s && parseMs(*s, v)) {
        e.timings_.hwFailAfterMs = v;
    }
    return e;
}

Outcome Exchange::outcomeFor(std::string_view dialled) const {
    const std::string digits = digitsOf(dialled);
    Outcome best = Outcome::Answer;
    std::size_t bestLength = 0;
    for (const auto& [rule, outcome] : rules_) {
        // Skipping equal lengths lets the first of two equally long matches win, and skipping
        // longer rules keeps the subtraction below from wrapping. With 95550101 dialled, the rules
        // 0101 and 5550101 match at offsets 4 and 1, and the seven digits win.
        if (rule.size() <= bestLength || rule.size() > digits.size()) continue;
        if (digits.compare(digits.size() - rule.size(), rule.size(), rule) == 0) {
            best = outcome;
            bestLength = rule.size();
        }
    }
    return best;
}

bool Exchange::accepts(std::string_view user, std::string_view password) const {
    if (!hasAccounts_) return true;
    const std::string folded = kernel::iniFoldName(user);
    for (const auto& [u, p] : accounts_) {
        // The first entry for the user decides; a wrong password ends the search.
        if (u == folded) return p == password;
    }
    return false;
}

}  // namespace rasman
