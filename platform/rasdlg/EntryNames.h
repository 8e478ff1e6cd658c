// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for a phonebook entry's name and number, checked where entries are made: what the
// phonebook (an INI section name) and the dialer's own settings file can hold, and what the
// RAS structures' fields can carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rasdlg {

inline constexpr std::size_t kMaxEntryNameBytes = 256;
inline constexpr std::size_t kMaxPhoneNumberBytes = 128;

// The message for a name that cannot be used, or "" when it can. `existing` are the names in
// the phonebook except the one being edited; they match without regard to case.
std::string entryNameProblem(std::string_view name, const std::vector<std::string>& existing);
std::string phoneNumberProblem(std::string_view number);

// Entry names compared as the phonebook compares them, case folded over all of Unicode.
bool sameEntryName(std::string_view a, std::string_view b);

}  // namespace rasdlg
