// SPDX-License-Identifier: GPL-3.0-or-later
// A connection's dial plan as Telvane.ini keeps it (its prefix and its numbers in list order),
// the default connection, and the one rule by which a dialler finds an entry by name. The main
// window, its phone-number commands and telvane-dial all read them here, so they list, store
// and dial the same numbers the same way. No Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialplan {

// The names of Telvane.ini that dialling reads and writes: the section of the program-wide
// settings with its keys of the default connection (the one selected at start) and of Close
// on Connection, and the prefix key of a connection's own section.
inline constexpr char kStructureSection[] = "Structure";
inline constexpr char kDefaultKey[] = "Default";
inline constexpr char kAutoKey[] = "Auto";
inline constexpr char kPrefixKey[] = "Prefix";

// The key of the number at `position` of a connection's list: its decimal digits, with no
// sign, blank or leading zero ("0", "1", ...).
std::string numberKey(int position);

// The display form of a number: the prefix, one space, the number as stored (a space and the
// number when there is no prefix). The number list shows it and the call dials it unchanged.
std::string displayForm(std::string_view prefix, std::string_view number);

struct DialPlan {
    std::string prefix;
    std::vector<std::string> numbers;  // as stored, without the prefix, in list order

    // Each number in display form, in list order.
    std::vector<std::string> listed() const;
};

// The plan of the connection whose section is `connection` in `file`: its prefix, and its
// numbers from key "0" up to the first key that reads empty (no key after it is read).
DialPlan readDialPlan(const std::string& file, const std::string& connection);

// The name of the default connection as stored, "" when none is.
std::string readDefaultConnection(const std::string& file);

// True when two entry names name the same entry: equal without regard to letter case, by the
// file layer's one rule (platform/kernel/CaseFold.h), whatever the letters.
bool sameEntryName(std::string_view a, std::string_view b);

// The position in `names` of the entry that `wanted` names: the one of exactly that name, else
// the only one that differs from it in letter case alone. nullopt when there is none, or when
// several differ in letter case alone and none is exact.
std::optional<std::size_t> findEntryName(const std::vector<std::string>& names,
                                         std::string_view wanted);

}  // namespace dialplan
