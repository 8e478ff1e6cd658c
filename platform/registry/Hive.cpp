// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/Hive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/kernel/IniText.h"
#include "platform/win32/Win32Types.h"

namespace registry {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegDword = 4;

// Gives -1 for anything but a hex digit; callers must test for that before shifting the result in.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string with \\ and \" escapes starting at text[pos] == '"'; pos ends after
// the closing quote. Any other backslash stays as it is.
bool readQuoted(std::string_view text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // Both characters of an escape are consumed together, so an escaped quote never reaches
        // the test above that ends the string.
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) {
            out.push_back(text[pos + 1]);
            pos += 2;
            continue;
        }
        out.push_back(c);
        ++pos;
    }
    return false;  // cut before its closing quote
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// substr clamps to the length of s, so text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// "dword:0000000a", "hex:01,02", "hex(2):41,00", "\"text\"" into a value; false when bad.
bool readData(std::string_view data, HiveValue& value) {
    data = kernel::trimBlanks(data);
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!readQuoted(data, pos, s)) return false;
        // Only blanks may follow the closing quote; other trailing text rejects the value.
        if (!kernel::trimBlanks(data.substr(pos)).empty()) return false;
        value.type = kRegSz;
        value.data = s + '\0';
        return true;
    }
    if (startsWith(data, "dword:")) {
        const std::string_view digits = data.substr(6);
        // Eight digits fill 32 bits, so the shifts below lose nothing. Fewer are accepted:
        // "dword:a" gives 10.
        if (digits.empty() || digits.size() > 8) return false;
        DWORD v = 0;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<DWORD>(d);
        }
        value.type = kRegDword;
        value.data.assign(4, '\0');
        // Lowest byte first, whatever the host's byte order: 0000000a is stored as 0a 00 00 00.
        for (int i = 0; i < 4; ++i) value.data[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    DWORD type = 0;
    std::string_view bytes;
    if (startsWith(data, "hex:")) {
        type = 3;
        bytes = data.substr(4);
    } else if (startsWith(data, "hex(")) {
        const std::size_t close = data.find("):");
        // The type digits start at index 4, so close == 4 means there are none and close > 12
        // means more than eight. In "hex(2):41,00" close is 5 and the type is 2.
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        DWORD t = 0;
        for (char c : data.substr(4, close - 4)) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            t = (t << 4) | static_cast<DWORD>(d);
        }
        type = t;
        bytes = data.substr(close + 2);
    } else {
        return false;
    }
    value.type = type;
    value.data.clear();
    std::size_t i = 0;
    // Each turn reads one byte as two digits and then its comma. Backslashes left by joined lines
    // are skipped only before a byte, so a continuation has to come after a comma. An empty list
    // gives empty data, and a comma after the last byte is accepted.
    while (i < bytes.size()) {
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\\')) ++i;
        if (i >= bytes.size()) break;
        if (i + 1 >= bytes.size()) return false;
        const int hi = hexDigit(bytes[i]), lo = hexDigit(bytes[i + 1]);
        if (hi < 0 || lo < 0) return false;
        value.data.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        if (i < bytes.size()) {
            if (bytes[i] != ',') return false;
            ++i;
        }
    }
    return true;
}

std::string hexDigits(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        // Without the cast, a byte from 0x80 up could be negative where char is signed and would
        // index outside the digit table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

// Drops empty parts, so leading, trailing and doubled separators vanish: "\A\\B\" becomes "A\B".
// When no separator is left, j is the length of the path and i steps past it, which ends the loop.
std::string normaliseKeyPath(std::string_view path) {
    std::string out;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t j = std::min(path.find('\\', i), path.size());
        if (j > i) {
            if (!out.empty()) out.push_back('\\');
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

bool keyPathsEqual(std::string_view a, std::string_view b) { return kernel::iniNamesEqual(a, b); }

// A key also exists when it is merely the parent of a listed one: with "A\B" in the list, "A" is
// found. The separator test keeps "A" from matching "AB\C". The path is not normalised here, so
// "A\" would not match.
bool hiveHasKey(const Hive& hive, std::string_view path) {
    for (const HiveKey& k : hive.keys) {
        if (keyPathsEqual(k.path, path)) return true;
        if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
            keyPathsEqual(std::string_view(k.path).substr(0, path.size()), path)) {
            return true;
        }
    }
    return false;
}

// A path listed more than once is searched in each of its entries, and the earliest value of that
// name is returned. The pointer refers into the hive and lasts only while its keys and values are
// left unchanged.
const HiveValue* findValue(const Hive& hive, std::string_view path, std::string_view name) {
    for (const HiveKey& k : hive.keys) {
        if (!keyPathsEqual(k.path, path)) continue;
        for (const HiveValue& v : k.values) {
            if (kernel::iniNamesEqual(v.name, name)) return &v;
        }
    }
    return nullptr;
}

// Only a missing or unknown header gives nullopt; a malformed line further down is skipped and the
// rest is kept. The line views point into text, while the hive gets its own copies.
std::optional<Hive> parseHive(std::string_view text) {
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    std::size_t i = 0;
    while (i < lines.size() && kernel::trimBlanks(lines[i]).empty()) ++i;
    if (i >= lines.size()) return std::nullopt;
    const std::string_view header = kernel::trimBlanks(lines[i]);
    if (header != "REGEDIT4" && header != "Windows Registry Editor Version 5.00") {
        return std::nullopt;
    }
    Hive hive;
    HiveKey* current = nullptr;
    for (++i; i < lines.size(); ++i) {
        std::string_view line = kernel::trimBlanks(lines[i]);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Cleared before the header is checked, so values under a rejected or deletion header
            // are dropped instead of landing in the previous key.
            current = nullptr;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
            const std::string path = normaliseKeyPath(line.substr(1, line.size() - 2));
            if (path.empty()) continue;
            hive.keys.push_back(HiveKey{path, {}});
            // Adding a key may move the earlier ones, so this pointer is taken afresh after every
            // push_back.
            current = &hive.keys.back();
            continue;
        }
        // A hex value may go on over lines that end in a backslash.
        std::string logical(line);
        // The "=hex" test keeps other lines that end in a backslash from swallowing the next line.
        // Advancing i here hides the joined lines from the outer loop, and it happens even without
        // a current key, so they are not read as lines of their own.
        while (!logical.empty() && logical.back() == '\\' && i + 1 < lines.size() &&
               logical.find("=hex") != std::string::npos) {
            logical += kernel::trimBlanks(lines[++i]);
        }
        if (!current) continue;
        HiveValue value;
        std::size_t pos = 0;
        // "@" marks the default value, whose name stays empty; writeHive turns an empty name back
        // into "@".
        if (logical.front() == '@') {
            pos = 1;
        } else if (!readQuoted(logical, pos, value.name)) {
            continue;
        }
        while (pos < logical.size() && (logical[pos] == ' ' || logical[pos] == '\t')) ++pos;
        if (pos >= logical.size() || logical[pos] != '=') continue;
        if (!readData(std::string_view(logical).substr(pos + 1), value)) continue;
        current->values.push_back(std::move(value));
    }
    return hive;
}

std::string writeHive(const Hive& hive) {
    std::string out = "REGEDIT4\n";
    for (const HiveKey& k : hive.keys) {
        // "[-" starts a deletion; a key whose name starts with '-' keeps a leading separator,
        // which the reader drops again.
        out += (!k.path.empty() && k.path.front() == '-') ? "\n[\\" : "\n[";
        out += k.path + "]\n";
        for (const HiveValue& v : k.values) {
            out += v.name.empty() ? std::string("@") : quote(v.name);
            out += '=';
            // A string with a line break in it goes out in hex, as a quoted one would break
            // its line and let its text be read as keys and values of their own.
            if (v.type == kRegSz && !v.data.empty() && v.data.back() == '\0' &&
                v.data.find('\0') == v.data.size() - 1 &&
                v.data.find_first_of("\r\n") == std::string::npos) {
                // The closing NUL is left out because readData appends it again.
                out += quote(std::string_view(v.data).substr(0, v.data.size() - 1));
            } else if (v.type == kRegDword && v.data.size() == 4) {
                DWORD d = 0;
                // Rebuilds the number from the highest byte down, the reverse of readData. A dword
                // whose data is not four bytes long goes out as hex(4) instead.
                for (int b = 3; b >= 0; --b) d = (d << 8) | static_cast<unsigned char>(v.data[b]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                out += buf;
            } else if (v.type == 3) {
                out += "hex:" + hexDigits(v.data);
            } else {
                // Also takes strings that cannot be quoted, as hex(1), so their exact bytes are
                // kept. The type needs at most eight digits, which fits the buffer.
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                out += buf + hexDigits(v.data);
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace registry
