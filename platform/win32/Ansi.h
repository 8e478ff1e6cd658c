// SPDX-License-Identifier: GPL-3.0-or-later
// The ANSI code page of this platform is UTF-8: text copied into a fixed field is cut to the
// field's width less one on a character boundary, so no copy ever writes past a field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win32 {

// Length of the longest prefix of text that fits in maxBytes without splitting a UTF-8
// character (a lone or broken sequence counts byte by byte).
std::size_t fitUtf8(std::string_view text, std::size_t maxBytes);

// The number of characters of a UTF-8 text: a lone or broken sequence counts byte by byte.
std::size_t utf8Length(std::string_view text);

// Bytes of ANSI text a buffer of `characters` characters needs: a UTF-8 character takes up to 4.
constexpr std::size_t bytesForCharacters(std::size_t characters) { return characters * 4; }

// lstrcpyA into a field of `width` bytes: at most width-1 bytes of text, then a NUL.
// Bytes after the NUL are left as they were. A width of 0 writes nothing.
void copyToField(char* field, std::size_t width, std::string_view text);

// All bytes of a field as a string (NULs included), for the caller to cut.
std::string fieldBytes(const char* field, std::size_t width);

// The text of a NUL-terminated field: the bytes before the first NUL, or the whole field.
std::string fieldText(const char* field, std::size_t width);

}  // namespace win32
