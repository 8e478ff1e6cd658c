// SPDX-License-Identifier: GPL-3.0-or-later
// The phonebook reader over any bytes: loading gives 0 or "damaged", never a crash; a
// phonebook that loads lists each entry once, whatever the letter case, finds every listed
// entry again, writes out to a file that loads to the same entries, and the RAS calls over
// it keep inside their fixed fields.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/kernel/CaseFold.h"
#include "platform/kernel/IniText.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"

namespace {

// Bounds only the dial-parameter calls; enumeration, look-up and the save round trip cover all the
// entries.
constexpr std::size_t kMaxEntries = 8;
constexpr unsigned char kGuard = 0x5A;

bool sameEntry(const rasapi::PhonebookEntry& a, const rasapi::PhonebookEntry& b) {
    return a.name == b.name && a.phoneNumber == b.phoneNumber && a.device == b.device &&
           a.protocols == b.protocols;
}

// Calls RasEnumEntriesA twice, first with room for one record and then with exactly the room
// needed, and compares the second result with the names the phonebook lists.
void checkEnumeration(const std::vector<std::string>& names) {
    const auto& layout = win32::kRasEntryName95;
    std::vector<unsigned char> block(layout.size * (names.size() + 1) + 1, kGuard);
    win32::writeDword(block.data(), win32::kRasDwSize, layout.size);
    // Offers one record although the block is larger. With 3 names the call must fail, set cb to 3
    // * layout.size and still count 3; with none or one it succeeds at once.
    DWORD cb = layout.size, count = 0;
    const DWORD first = RasEnumEntriesA(nullptr, nullptr, block.data(), &cb, &count);
    FUZZ_CHECK(count == names.size());
    if (names.size() > 1) {
        FUZZ_CHECK(first == ERROR_BUFFER_TOO_SMALL && cb == layout.size * names.size());
    } else {
        FUZZ_CHECK(first == ERROR_SUCCESS);
    }
    cb = static_cast<DWORD>(layout.size * names.size());
    if (names.empty()) cb = layout.size;
    FUZZ_CHECK(RasEnumEntriesA(nullptr, nullptr, block.data(), &cb, &count) == ERROR_SUCCESS);
    // The guard sits right after the cb bytes offered, which is one whole record when there are no
    // names.
    FUZZ_CHECK(block[layout.size * names.size() + (names.empty() ? layout.size : 0)] == kGuard);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* field = reinterpret_cast<const char*>(block.data() + i * layout.size +
                                                          layout.szEntryName.offset);
        const std::string shown = win32::fieldText(field, layout.szEntryName.width);
        FUZZ_CHECK(shown.size() < layout.szEntryName.width);
        // A name too long for the field is shown cut, so the shown text only has to be the start
        // of the real name.
        FUZZ_CHECK(names[i].compare(0, shown.size(), shown) == 0);
    }
}

// Fills in a record with the entry's name, asks for its dial parameters and checks the returned
// number against the parsed entry.
void checkDialParams(const std::string& name, const rasapi::PhonebookEntry& entry) {
    const auto& layout = win32::kRasDialParams95;
    std::vector<unsigned char> block(layout.size + 1, kGuard);
    // Clears the record but leaves the last byte alone, as that is the guard checked after the
    // call.
    std::memset(block.data(), 0, layout.size);
    win32::writeDword(block.data(), win32::kRasDwSize, layout.size);
    win32::writeFieldText(block.data(), layout.szEntryName, name);
    // Starts at 1 so that the 0 expected later can only have come from the call.
    BOOL saved = 1;
    const DWORD r = RasGetEntryDialParamsA(nullptr, block.data(), &saved);
    FUZZ_CHECK(block[layout.size] == kGuard);
    // A field of width w holds w - 1 characters and a NUL. A longer name, or one with a NUL
    // inside, does not arrive whole, so the look-up may miss or find another entry, and the number
    // cannot be compared.
    if (name.size() >= layout.szEntryName.width || name.find('\0') != std::string::npos) {
        FUZZ_CHECK(r == ERROR_SUCCESS || r == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        return;
    }
    FUZZ_CHECK(r == ERROR_SUCCESS);
    FUZZ_CHECK(saved == 0);
    const std::string number = win32::readFieldText(block.data(), layout.szPhoneNumber);
    FUZZ_CHECK(number.size() < layout.szPhoneNumber.width);
    // A prefix test, since a number longer than its field comes back cut.
    FUZZ_CHECK(entry.phoneNumber.compare(0, number.size(), number) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::systemRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);
    fuzzsupport::writeRaw(rasapi::Phonebook::path(), text);

    // The strict parse of the same bytes predicts what load() must return, so an undamaged text
    // that is refused is caught as well as a damaged one that is accepted.
    const bool damaged =
        kernel::IniDocument::parse(text, kernel::IniDocument::Mode::Strict).damaged();
    rasapi::Phonebook pb;
    const DWORD loaded = pb.load();
    FUZZ_CHECK(loaded == (damaged ? ERROR_CORRUPT_PHONEBOOK : ERROR_SUCCESS));
    if (damaged) return 0;

    const auto names = pb.entryNames();
    std::vector<rasapi::PhonebookEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each name is compared with those before it, so every pair is tested once: 4 names make 6
        // comparisons.
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!kernel::namesEqual(names[i], names[j]));
        const auto e = pb.entry(names[i]);
        FUZZ_CHECK(e.has_value() && e->name == names[i]);
        // Kept in step with `names`; the checks below use the same index for both.
        entries.push_back(*e);
    }
    checkEnumeration(names);
    for (std::size_t i = 0; i < names.size() && i < kMaxEntries; ++i) {
        checkDialParams(names[i], entries[i]);
    }

    // Comes after the RAS checks because it replaces the raw input on disk, which those calls are
    // meant to read.
    FUZZ_CHECK(pb.save() == ERROR_SUCCESS);
    // A fresh object, so what it lists comes from the saved file and not from the memory of `pb`.
    // The names must also come back in the same order.
    rasapi::Phonebook again;
    FUZZ_CHECK(again.load() == ERROR_SUCCESS);
    FUZZ_CHECK(again.entryNames() == names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto e = again.entry(names[i]);
        FUZZ_CHECK(e.has_value() && sameEntry(*e, entries[i]));
    }
    return 0;
}
