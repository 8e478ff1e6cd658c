// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialplan/DialPlan.h"

#include "platform/kernel/CaseFold.h"
#include "settings/Settings.h"

namespace dialplan {

std::string numberKey(int position) { return std::to_string(position); }

std::string displayForm(std::string_view prefix, std::string_view number) {
    std::string shown;
    shown.reserve(prefix.size() + 1 + number.size());
    shown.append(prefix).append(1, ' ').append(number);
    return shown;
}

std::vector<std::string> DialPlan::listed() const {
    std::vector<std::string> shown;
    shown.reserve(numbers.size());
    for (const std::string& number : numbers) shown.push_back(displayForm(prefix, number));
    return shown;
}

DialPlan readDialPlan(const std::string& file, const std::string& connection) {
    DialPlan plan;
    plan.prefix = ReadIniValue(file, connection, kPrefixKey);
    for (int n = 0;; ++n) {
        std::string number = ReadIniValue(file, connection, numberKey(n));
        if (number.empty()) break;
        plan.numbers.push_back(std::move(number));
    }
    return plan;
}

std::string readDefaultConnection(const std::string& file) {
    return ReadIniValue(file, kStructureSection, kDefaultKey);
}

bool sameEntryName(std::string_view a, std::string_view b) { return kernel::namesEqual(a, b); }

std::optional<std::size_t> findEntryName(const std::vector<std::string>& names,
                                         std::string_view wanted) {
    std::optional<std::size_t> caseMatch;
    int caseMatches = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) return i;
        if (sameEntryName(names[i], wanted)) {
            caseMatch = i;
            ++caseMatches;
        }
    }
    if (caseMatches == 1) return caseMatch;
    return std::nullopt;
}

}  // namespace dialplan
