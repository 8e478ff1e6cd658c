// SPDX-License-Identifier: GPL-3.0-or-later
// The profile reader over any bytes: the parsed text gives back the file byte for byte, and
// every look-up through GetPrivateProfileStringA stays inside its buffer, terminates it, and
// agrees with the parsed document whatever the buffer size and the letter case of the names.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/kernel/IniText.h"
#include "platform/kernel/Profile.h"
#include "platform/win32/Ansi.h"

namespace {

constexpr DWORD kSizes[] = {1, 2, 3, 8, 255, 4096};
constexpr std::size_t kMaxNames = 12;
constexpr char kGuard = '\x5A';

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The expected copy of `text` into a buffer of `size`: cut at a NUL, then to size-1 bytes on
// a character boundary.
std::string expectedCopy(std::string_view text, DWORD size) {
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, win32::fitUtf8(text, size - 1)));
}

void checkValue(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value) {
    std::vector<char> buffer;
    for (const DWORD size : kSizes) {
        buffer.assign(size + 1, kGuard);
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt",
                                                 buffer.data(), size, file.c_str());
        FUZZ_CHECK(n < size);
        FUZZ_CHECK(buffer[n] == '\0');
        FUZZ_CHECK(buffer[size] == kGuard);
        FUZZ_CHECK(std::string(buffer.data(), n) == expectedCopy(value, size));
    }
}

// A list of names: inside the buffer, NUL after NUL at its end, never past it.
void checkList(const std::string& file, const char* section) {
    std::vector<char> buffer;
    for (const DWORD size : kSizes) {
        buffer.assign(size + 1, kGuard);
        const DWORD n =
            GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, file.c_str());
        FUZZ_CHECK(buffer[size] == kGuard);
        FUZZ_CHECK(n < size);
        FUZZ_CHECK(buffer[n] == '\0');
        // Whole: the last name's NUL comes before the final one. Cut: two NULs end the buffer.
        FUZZ_CHECK(n == 0 || buffer[n - 1] == '\0' || (n == size - 2 && buffer[n + 1] == '\0'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::systemRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);
    const kernel::IniDocument doc = kernel::IniDocument::parse(text);
    FUZZ_CHECK(doc.text() == text);

    const std::string file = fuzzsupport::systemRoot() + "/cfg/Telvane.ini";
    fuzzsupport::writeRaw(file, text);

    checkList(file, nullptr);
    const auto sections = doc.sectionNames();
    for (std::size_t s = 0; s < sections.size() && s < kMaxNames; ++s) {
        const std::string& section = sections[s];
        if (section.find('\0') != std::string::npos) continue;
        checkList(file, section.c_str());
        const auto entries = doc.entries(section);
        for (std::size_t k = 0; k < entries.size() && k < kMaxNames; ++k) {
            const std::string& key = entries[k].first;
            if (key.find('\0') != std::string::npos) continue;
            const auto value = doc.value(section, key);
            FUZZ_CHECK(value.has_value());
            checkValue(file, section, key, *value);
            checkValue(file, upper(section), upper(key), *value);
        }
    }
    // A section or key the file does not have gives the default.
    if (!doc.hasSection("\x01no such section")) {
        checkValue(file, "\x01no such section", "Auto", "dflt");
    }
    return 0;
}
