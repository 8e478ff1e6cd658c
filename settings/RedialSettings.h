// SPDX-License-Identifier: GPL-3.0-or-later
// The redial options of Telvane.ini, section [Redial]: how many attempts one press of Dial may
// make, the pause between them, reconnecting a dropped line and asking again for rejected
// credentials. Read and written through ReadIniValue/WriteIniValue, with no Qt, so that every
// dialer of the program folder (the window and a command-line one) obeys the same values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

struct RedialSettings {
    int Attempts = 0;  // call requests one run may make; 0 is no limit
    int Pause = 0;     // seconds between attempts
    bool Reconnect = false;
    // Off unless stored as on: without it, Close after a refused password only closes the
    // progress window, as it always did.
    bool AskOnReject = false;

    bool operator==(const RedialSettings&) const = default;
};

// The bounds the dialog accepts and a stored value must keep to: 999 attempts (hours of
// redialling even without a pause) and a pause of an hour.
constexpr int kMaxRedialAttempts = 999;
constexpr int kMaxRedialPause = 3600;

// A whole decimal number from 0 to `max` (blanks around it allowed); nullopt for anything
// else: empty, a sign, a fraction, letters, or a number beyond `max`.
std::optional<int> ParseRedialNumber(std::string_view text, int max);

// The four values of [Redial] in `file`. A key that is missing, or whose value is no number
// ParseRedialNumber takes, gives the default; a flag is on for any number but 0.
RedialSettings ReadRedialSettings(const std::string& file);
// Writes the four keys in turn (the numbers in decimal, the flags as 1 or 0) and stops at the
// first that is not stored: its outcome, or success once all four are.
IniWriteOutcome WriteRedialSettings(const std::string& file, const RedialSettings& settings);
