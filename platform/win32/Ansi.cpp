// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/Ansi.h"

#include <cstring>

namespace win32 {

std::size_t fitUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[cut] exists because the text is longer than maxBytes. For 61 C3 A9 and a limit of 2,
    // the byte at 2 is a continuation, so the cut moves to 1 and the split character is dropped
    // whole.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes so that the cut falls before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // A run of more than three continuation bytes is not one character: cut bytewise.
    if (maxBytes - cut > 3) return maxBytes;
    return cut;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead >= 0xF0 && lead < 0xF8   ? 4
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xC0 && lead < 0xE0 ? 2
                                                            : 1;
        std::size_t k = 1;
        while (k < n && i + k < text.size() &&
               (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80)
            ++k;
        // An incomplete sequence advances by one byte only, so E2 82 at the end counts as two.
        i += k == n ? n : 1;
    }
    return count;
}

void copyToField(char* field, std::size_t width, std::string_view text) {
    if (width == 0) return;
    const std::size_t n = fitUtf8(text, width - 1);
    // An empty view may carry no pointer at all.
    if (n) std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string fieldBytes(const char* field, std::size_t width) { return std::string(field, width); }

// A field filled to its full width has no NUL, so the search is bounded by width.
std::string fieldText(const char* field, std::size_t width) {
    const void* nul = std::memchr(field, 0, width);
    const std::size_t n = nul ? static_cast<const char*>(nul) - field : width;
    return std::string(field, n);
}

}  // namespace win32
