// SPDX-License-Identifier: GPL-3.0-or-later
// The profile writer over any file and any section, key and value: the input is
// "section NUL key NUL value NUL file". A write that is refused leaves the file byte for
// byte; one that succeeds reads back as written, changes no other key, drops no section and
// adds at most the lines of one key and one section.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/kernel/Profile.h"

namespace {

bool refused(const std::string& section, const std::string& key, const std::string& value) {
    auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != s.npos; };
    const std::string_view k = kernel::trimBlanks(key);
    return breaks(section) || breaks(key) || breaks(value) || k.empty() || k.find('=') != k.npos ||
           k.front() == '[' || k.front() == ';' || kernel::trimBlanks(section).empty();
}

std::string readBack(const std::string& file, const std::string& section, const std::string& key) {
    std::vector<char> buffer(1 << 16);
    const DWORD n =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01missing", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), file.c_str());
    return std::string(buffer.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::systemRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 15)) return -1;
    std::string_view rest = fuzzsupport::asText(data, size);
    const std::string section = fuzzsupport::takePiece(rest);
    const std::string key = fuzzsupport::takePiece(rest);
    const std::string value = fuzzsupport::takePiece(rest);
    const std::string before(rest);

    const std::string file = fuzzsupport::systemRoot() + "/cfg/Telvane.ini";
    fuzzsupport::writeRaw(file, before);
    const BOOL ok =
        WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
    std::string after;
    FUZZ_CHECK(kernel::readWholeFile(file, after) == kernel::ReadResult::Ok);

    FUZZ_CHECK((ok == 0) == refused(section, key, value));
    if (!ok) {
        FUZZ_CHECK(after == before);
        return 0;
    }

    const std::string expected(kernel::unquoteValue(kernel::trimBlanks(value)));
    FUZZ_CHECK(readBack(file, section, key) == expected);

    const kernel::IniDocument old = kernel::IniDocument::parse(before);
    const kernel::IniDocument now = kernel::IniDocument::parse(after);
    FUZZ_CHECK(now.lineCount() >= old.lineCount() && now.lineCount() <= old.lineCount() + 3);

    const auto oldSections = old.sectionNames();
    const auto newSections = now.sectionNames();
    FUZZ_CHECK(newSections.size() >= oldSections.size());
    FUZZ_CHECK(newSections.size() <= oldSections.size() + 1);
    for (std::size_t i = 0; i < oldSections.size(); ++i) {
        FUZZ_CHECK(newSections[i] == oldSections[i]);
        for (const auto& [name, v] : old.entries(oldSections[i])) {
            if (kernel::iniNamesEqual(oldSections[i], kernel::trimBlanks(section)) &&
                kernel::iniNamesEqual(name, kernel::trimBlanks(key))) {
                continue;
            }
            FUZZ_CHECK(now.value(oldSections[i], name) == old.value(oldSections[i], name));
        }
    }
    // A key replaced where it stands changes its own line only; added lines leave every old
    // line in its order.
    if (now.lineCount() == old.lineCount()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < old.lineCount(); ++i) {
            changed += now.lineText(i) != old.lineText(i) ? 1 : 0;
        }
        FUZZ_CHECK(changed <= 1);
    } else {
        std::size_t j = 0;
        for (std::size_t i = 0; i < old.lineCount(); ++i, ++j) {
            while (j < now.lineCount() && now.lineText(j) != old.lineText(i)) ++j;
            FUZZ_CHECK(j < now.lineCount());
        }
    }
    return 0;
}
