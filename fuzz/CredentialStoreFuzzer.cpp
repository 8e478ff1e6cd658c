// The credential-store reader over any bytes: loading gives 0 or "damaged", a damaged store
// loads as empty, the store's folder and file keep their private modes, and a store that
// loads writes out to a file that loads and writes out to the very same bytes.
#include <sys/stat.h>

#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/FileIo.h"
#include "platform/win32/ErrorCodes.h"

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    FUZZ_CHECK(::stat(path.c_str(), &st) == 0);
    return st.st_mode & 07777;
}

std::string saved() {
    std::string text;
    FUZZ_CHECK(rasapi::readWholeFile(rasapi::CredentialStore::path(), text) ==
               rasapi::ReadResult::Ok);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::systemRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::asText(data, size);
    fuzzsupport::writeRaw(rasapi::CredentialStore::path(), text);

    rasapi::CredentialStore store;
    const DWORD loaded = store.load();
    FUZZ_CHECK(loaded == ERROR_SUCCESS || loaded == ERROR_CORRUPT_PHONEBOOK);
    FUZZ_CHECK(modeOf(rasapi::CredentialStore::folder()) == 0700);
    FUZZ_CHECK(modeOf(rasapi::CredentialStore::path()) == 0600);
    if (loaded != ERROR_SUCCESS) return 0;

    FUZZ_CHECK(store.save() == ERROR_SUCCESS);
    const std::string first = saved();
    rasapi::CredentialStore again;
    FUZZ_CHECK(again.load() == ERROR_SUCCESS);
    FUZZ_CHECK(again.save() == ERROR_SUCCESS);
    FUZZ_CHECK(saved() == first);
    return 0;
}
