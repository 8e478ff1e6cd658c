// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/CaseFold.h"

#include <locale.h>
#include <wctype.h>

namespace kernel {

namespace {

// The case tables of the built-in C.UTF-8 locale: Unicode's, whatever the user's locale says.
locale_t unicodeLocale() {
    // Built once, on the first call, and kept for the life of the process. It is null when the
    // system has no C.UTF-8 locale, and foldCodePoint then leaves everything beyond ASCII as it
    // is.
    static const locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Expects a value nextCodePoint accepted, since it checks nothing itself. U+00FC becomes C3 BC:
// 0xC0 | 3, then 0x80 | 0x3C.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// The caller must keep pos below text.size(), as the lead byte is read unchecked.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0, least = 0;
    // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF, so no
    // range takes them. `least` is the smallest value that needs the given length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    }
    // Length 0 means a stray continuation byte or an impossible lead. Only the lead is consumed,
    // here and in the failures below, so a valid character right after a broken sequence is still
    // decoded.
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return kInvalidByte + lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(pos + i))) {
            ++pos;
            return kInvalidByte + lead;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Needs the finished value: E0 80 80 gives 0, below 0x800, and ED A0 80 gives the surrogate
    // 0xD800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalidByte + lead;
    }
    pos += length;
    return c;
}

char32_t foldCodePoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    if (c >= kInvalidByte) return c;
    // Simple folding leaves the Turkish dotted capital and dotless small i alone; the
    // lower-of-upper rule below would make both a plain i.
    if (c == 0x130 || c == 0x131) return c;
    const locale_t l = unicodeLocale();
    if (l == static_cast<locale_t>(0)) return c;
    const auto wide = static_cast<wint_t>(c);
    // Upper case first, because several small letters can share one capital: σ and final ς both go
    // to Σ and then to σ, while lowering alone would keep ς apart.
    return static_cast<char32_t>(::towlower_l(::towupper_l(wide, l), l));
}

std::string foldName(std::string_view name) {
    std::string out(name);
    // ASCII, the common case, folds in place byte by byte; the rest from its first non-ASCII
    // byte on, character by character.
    std::size_t pos = 0;
    for (; pos < out.size(); ++pos) {
        const auto c = static_cast<unsigned char>(out[pos]);
        if (c >= 0x80) break;
        if (c >= 'A' && c <= 'Z') out[pos] = static_cast<char>(c - 'A' + 'a');
    }
    if (pos == out.size()) return out;
    // Folding in place kept the length, so pos is the same offset in name, from which the rest is
    // decoded.
    out.resize(pos);
    while (pos < name.size()) {
        const char32_t c = nextCodePoint(name, pos);
        if (c >= kInvalidByte) {
            out.push_back(static_cast<char>(c - kInvalidByte));
        } else {
            appendUtf8(out, foldCodePoint(c));
        }
    }
    return out;
}

std::u32string foldedCodePoints(std::string_view name) {
    std::u32string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) out.push_back(foldCodePoint(nextCodePoint(name, pos)));
    return out;
}

// Compares without building folded copies. Each text has its own index because matching characters
// may differ in length: the Kelvin sign U+212A takes three bytes and meets the one-byte k.
bool namesEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;  // the common case: written as asked
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            if (lower(ca) != lower(cb)) return false;
            ++i, ++j;
            continue;
        }
        if (foldCodePoint(nextCodePoint(a, i)) != foldCodePoint(nextCodePoint(b, j))) return false;
    }
    // Both must be used up; otherwise one name is only the beginning of the other.
    return i == a.size() && j == b.size();
}

std::size_t prefixOfChars(std::string_view text, std::size_t maxChars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < maxChars && pos < text.size(); ++n) (void)nextCodePoint(text, pos);
    return pos;
}

}  // namespace kernel
