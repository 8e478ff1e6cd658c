// SPDX-License-Identifier: GPL-3.0-or-later
// The registry hive reader over any bytes: a hive that parses writes out and parses back to
// the same keys and values, the registry calls over the same file keep the two-call size
// protocol for every value in it, and a string value set to any text (the input itself) reads
// back as that text while every other value stays as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/kernel/IniText.h"
#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"

namespace {

// These caps bound only the registry calls made per input; the parse and write round trip still
// covers the whole hive.
constexpr std::size_t kMaxKeys = 8;
constexpr std::size_t kMaxValues = 8;
const std::string kRoot = "HKEY_CURRENT_USER\\";

// Compares by position, so a changed order counts as a difference. Sizes are compared first, which
// keeps the indexes into b in range.
bool sameHive(const registry::Hive& a, const registry::Hive& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
        const auto& ka = a.keys[i];
        const auto& kb = b.keys[i];
        if (ka.path != kb.path || ka.values.size() != kb.values.size()) return false;
        for (std::size_t j = 0; j < ka.values.size(); ++j) {
            const auto& va = ka.values[j];
            const auto& vb = kb.values[j];
            if (va.name != vb.name || va.type != vb.type || va.data != vb.data) return false;
        }
    }
    return true;
}

// Opens the value's key and asks for the value three times: for its size alone, with a buffer one
// byte short, and with one that just fits. Needs the hive file on disk to hold the text that
// `hive` was parsed from.
void checkQuery(const registry::Hive& hive, const registry::HiveKey& key,
                const registry::HiveValue& value) {
    // The prefix includes the backslash, so keys under other roots and the bare root itself are
    // skipped; the rest of the path is what RegOpenKeyExA takes.
    if (key.path.compare(0, kRoot.size(), kRoot) != 0) return;
    // c_str() would end at an embedded NUL and the call would ask for a different name.
    if (key.path.find('\0') != std::string::npos || value.name.find('\0') != std::string::npos) {
        return;
    }
    HKEY handle = 0;
    const std::string sub = key.path.substr(kRoot.size());
    FUZZ_CHECK(RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, 0x3F, &handle) == 0);
    // The expected data comes from findValue, not from `value`, so a hive that holds the same name
    // twice is judged by the one a look-up picks.
    const registry::HiveValue* first = registry::findValue(hive, key.path, value.name);
    FUZZ_CHECK(first != nullptr);
    DWORD type = 0, size = 0;
    FUZZ_CHECK(RegQueryValueExA(handle, value.name.c_str(), nullptr, &type, nullptr, &size) == 0);
    FUZZ_CHECK(type == first->type && size == first->data.size());
    // An empty value has no shorter buffer to try, and size - 1 would wrap around to the largest
    // DWORD.
    if (size > 0) {
        std::vector<BYTE> small(size);
        // For a 5-byte value the call is told 4; it must return 234 and set smallSize back to 5.
        DWORD smallSize = size - 1;
        FUZZ_CHECK(RegQueryValueExA(handle, value.name.c_str(), nullptr, &type, small.data(),
                                    &smallSize) == 234);
        FUZZ_CHECK(smallSize == size);
    }
    // The extra byte is the guard, and it also gives an empty value a buffer that is not null, so
    // the call is not taken for a size query.
    std::vector<BYTE> data(size + 1, 0x5A);
    DWORD got = size;
    FUZZ_CHECK(RegQueryValueExA(handle, value.name.c_str(), nullptr, &type, data.data(), &got) ==
               0);
    FUZZ_CHECK(got == size && data[size] == 0x5A);
    // Built with an explicit length, because the data may contain NULs.
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(data.data()), size) == first->data);
    FUZZ_CHECK(RegCloseKey(handle) == 0);
}

// Rewrites the hive file, so it has to run after the checkQuery calls, which compare the file with
// the parsed input.
void checkSetString(const registry::Hive& before, const std::string& text) {
    const std::string sub = "Software\\Fuzz";
    const std::string path = kRoot + sub;
    FUZZ_CHECK(registry::setString(sub, "fuzz", text) == 0);
    std::string now;
    {
        // Reads the file directly, so the check rests on what reached the disk and not on the
        // registry calls.
        std::FILE* f = std::fopen(registry::hivePath().c_str(), "rb");
        FUZZ_CHECK(f != nullptr);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) now.append(buf, n);
        std::fclose(f);
    }
    const auto after = registry::parseHive(now);
    FUZZ_CHECK(after.has_value());
    const registry::HiveValue* set = registry::findValue(*after, path, "fuzz");
    // The stored data includes the closing NUL: "ab" is kept as 3 bytes, and NULs inside the text
    // stay too.
    FUZZ_CHECK(set != nullptr && set->type == REG_SZ && set->data == text + '\0');
    for (const auto& key : before.keys) {
        for (const auto& value : key.values) {
            if (registry::keyPathsEqual(key.path, path) &&
                kernel::iniNamesEqual(value.name, "fuzz")) {
                continue;
            }
            // Both sides go through findValue, so duplicates are compared by the one a look-up
            // picks in each hive.
            const registry::HiveValue* was = registry::findValue(before, key.path, value.name);
            const registry::HiveValue* is = registry::findValue(*after, key.path, value.name);
            FUZZ_CHECK(is != nullptr && is->type == was->type && is->data == was->data);
        }
    }
}

}  // namespace

// libFuzzer runs this once before the first input, so the root is set before hivePath() is first
// used.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::systemRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);
    const auto hive = registry::parseHive(text);
    if (!hive) return 0;
    const std::string written = registry::writeHive(*hive);
    const auto again = registry::parseHive(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(sameHive(*hive, *again));
    FUZZ_CHECK(registry::writeHive(*again) == written);

    // The raw input goes to disk, not `written`, so the registry calls have to read the same bytes
    // that `hive` came from.
    fuzzsupport::writeRaw(registry::hivePath(), text);
    for (std::size_t k = 0; k < hive->keys.size() && k < kMaxKeys; ++k) {
        const auto& key = hive->keys[k];
        for (std::size_t v = 0; v < key.values.size() && v < kMaxValues; ++v) {
            checkQuery(*hive, key, key.values[v]);
        }
    }
    checkSetString(*hive, std::string(text));
    return 0;
}
