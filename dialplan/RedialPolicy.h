// SPDX-License-Identifier: GPL-3.0-or-later
// The redial policy of one run (one press of Dial, one telvane-dial): what follows each
// call request's outcome under the [Redial] options of Telvane.ini. A busy line moves on to
// the next number, wrapping from the last to the first; a state that could not be read dials
// the same number again; a dropped line is dialled again when Reconnect is on; refused
// credentials are asked for again when AskOnReject is on; a mobile-broadband dial that waits
// for the SIM's PIN or a yes to roaming asks for it; every call request counts against
// Attempts, and the numbers tried are named once each. The dialler that watches the calls
// (the progress window, a terminal) tells each outcome in these words and does what comes
// back. No Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/RedialSettings.h"

namespace dialplan {

// How one call request of the run ended, as the dialler that watched it saw it.
enum class AttemptOutcome {
    Ended,       // nothing to act on: hung up, closed, a failure left for the user, a stop
    Busy,        // a busy line (also one answered at once), or the next number asked for
    Unreadable,  // the call's state could not be read: the same number again
    Dropped,     // a call that stood dropped and is to be dialled again
    Rejected,    // the user name or password was refused and is to be asked for again
    Connected,   // the call stands
    // A mobile-broadband dial that waits for the user: the SIM's PIN, or a yes to roaming.
    NeedsPin,
    NeedsRoamingConsent,
};

// What the run does after an outcome.
enum class NextStep {
    End,             // back to idle
    NextNumber,      // dials the next number of the list (nextPosition)
    SameNumber,      // dials the same number again
    AskCredentials,  // asks for the user name and password, then dials the same number
    StopAtLimit,     // the run has made every attempt it may: says so and ends
    Connected,       // the call stands; the dialler ends as it does on a connection
    // Asks for the SIM's PIN, or whether to dial while roaming, then dials the same number;
    // asked whatever the limit, since the number was never dialled.
    AskPin,
    AskRoaming,
};

// The position after `current` in a list of `count` numbers: the one below it, and the first
// after the last (or when `current` is no position of the list).
int nextPosition(int current, int count);

// Whether a run that has made `made` call requests may make another under the limit `limit`
// (0 is no limit).
bool attemptsLeft(int made, int limit);

// The number as it is named among the numbers tried: without the blanks around it.
std::string triedName(std::string_view number);

class RedialPolicy {
public:
    // A run under `settings`. With `redials` false the run makes one call request whatever it
    // meets (a number given for this call alone, or none to dial but the phonebook's own).
    explicit RedialPolicy(const RedialSettings& settings, bool redials = true);

    // A call request is made with `number` (as dialled): it counts, and the number is named
    // among those tried the first time.
    void countAttempt(std::string_view number);

    // What follows the outcome of the last call request. An outcome that would dial again
    // stops at the limit instead.
    NextStep next(AttemptOutcome outcome) const;

    bool limitReached() const { return !attemptsLeft(attempts_, settings_.Attempts); }
    int attempts() const { return attempts_; }
    // The numbers dialled, each once, in the order first dialled, and as one text ("a, b").
    const std::vector<std::string>& tried() const { return tried_; }
    std::string triedList() const;
    // The seconds waited before a redial after a busy line or a drop.
    int pauseSeconds() const { return settings_.Pause; }
    const RedialSettings& settings() const { return settings_; }

private:
    RedialSettings settings_;
    bool redials_;
    int attempts_ = 0;
    std::vector<std::string> tried_;
};

}  // namespace dialplan
