// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule by which the file layer matches names without regard to letter case: INI
// section and key names, phonebook entry names, credential-store keys, registry key and value
// names, and file names in the shell. Letters fold by Unicode simple case folding of their
// UTF-8 text ("BÜRO" meets "büro", "ΣΊΣΥΦΟΣ" meets "σίσυφος" and "σίσυφος" with a final ς),
// independent of the user's locale; a byte that is not part of valid UTF-8 compares as itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kernel {

// A code point of the text, or for a byte that starts no valid UTF-8 sequence, kInvalidByte
// plus that byte (so such bytes never meet a character or a different byte).
inline constexpr char32_t kInvalidByte = 0x110000;

// Decodes the character at text[pos] and advances pos past it (one byte when invalid).
// Overlong forms, surrogates and values past U+10FFFF are invalid.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// The simple case folding of one code point; invalid bytes and unknown values stay as they are.
char32_t foldCodePoint(char32_t c);

// The text with every character folded: equal for names that match, and valid UTF-8 wherever
// the input was. Invalid bytes are copied as they stand.
std::string foldName(std::string_view name);
// The same as code points (invalid bytes as kInvalidByte + byte), for matching patterns.
std::u32string foldedCodePoints(std::string_view name);
// True when the two names match without regard to letter case.
bool namesEqual(std::string_view a, std::string_view b);

// The length in bytes of the first `maxChars` characters of text (an invalid byte counts as
// one character): the whole text when it has no more.
std::size_t prefixOfChars(std::string_view text, std::size_t maxChars);

}  // namespace kernel
