// SPDX-License-Identifier: GPL-3.0-or-later
// The credential-store parser over any bytes, in memory (the file reader uses the same parse):
// parsing gives 0 or "damaged", a damaged text leaves the store empty, and a text that parses
// writes out to a text that parses and writes out to the very same bytes.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/win32/ErrorCodes.h"

namespace {

const std::string& emptyText() {
    static const std::string text = rasapi::CredentialStore().text();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);

    rasapi::CredentialStore store;
    const DWORD parsed = store.parse(text);
    FUZZ_CHECK(parsed == ERROR_SUCCESS || parsed == ERROR_CORRUPT_PHONEBOOK);
    const std::string first = store.text();
    if (parsed != ERROR_SUCCESS) {
        FUZZ_CHECK(first == emptyText());
        return 0;
    }

    rasapi::CredentialStore again;
    FUZZ_CHECK(again.parse(first) == ERROR_SUCCESS);
    FUZZ_CHECK(again.text() == first);

    return 0;
}
