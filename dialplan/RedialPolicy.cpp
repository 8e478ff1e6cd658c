// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialplan/RedialPolicy.h"

#include <algorithm>

namespace dialplan {

int nextPosition(int current, int count) {
    if (current < 0 || current + 1 >= count) return 0;
    return current + 1;
}

bool attemptsLeft(int made, int limit) { return limit <= 0 || made < limit; }

std::string triedName(std::string_view number) {
    const auto first = number.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(number.substr(first, number.find_last_not_of(' ') - first + 1));
}

RedialPolicy::RedialPolicy(const RedialSettings& settings, bool redials)
    : settings_(settings), redials_(redials) {}

void RedialPolicy::countAttempt(std::string_view number) {
    ++attempts_;
    std::string name = triedName(number);
    if (std::find(tried_.begin(), tried_.end(), name) == tried_.end())
        tried_.push_back(std::move(name));
}

NextStep RedialPolicy::next(AttemptOutcome outcome) const {
    NextStep again = NextStep::End;
    switch (outcome) {
        case AttemptOutcome::Connected:
            return NextStep::Connected;
        case AttemptOutcome::NeedsPin:
            return NextStep::AskPin;
        case AttemptOutcome::NeedsRoamingConsent:
            return NextStep::AskRoaming;
        case AttemptOutcome::Ended:
            return NextStep::End;
        case AttemptOutcome::Busy:
            again = NextStep::NextNumber;
            break;
        case AttemptOutcome::Unreadable:
            again = NextStep::SameNumber;
            break;
        case AttemptOutcome::Dropped:
            if (!settings_.Reconnect) return NextStep::End;
            again = NextStep::SameNumber;
            break;
        case AttemptOutcome::Rejected:
            if (!settings_.AskOnReject) return NextStep::End;
            again = NextStep::AskCredentials;
            break;
    }
    if (!redials_) return NextStep::End;
    return limitReached() ? NextStep::StopAtLimit : again;
}

std::string RedialPolicy::triedList() const {
    std::string list;
    for (const std::string& name : tried_) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace dialplan
