// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/Library.h"

#include <mutex>
#include <string_view>

#include "platform/kernel/IniText.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Programs.h"

namespace {

// Hands out one fixed handle and counts its loads. LoadLibraryA raises the count once the service
// executable is found, FreeLibrary lowers it, and both report failure through a last error kept
// per thread. One mutex guards the count and the replaceable lookup.
thread_local DWORD lastError = 0;

// The handle of the one library; any non-zero value would do.
constexpr HMODULE rasapiModule = 0x7E200000u;

std::mutex mutex;
unsigned loads = 0;
std::function<std::string()> serviceLookup;

bool isRasApi(std::string_view name) {
    return kernel::iniNamesEqual(name, "RASAPI32.DLL") || kernel::iniNamesEqual(name, "RASAPI32");
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

HMODULE LoadLibraryA(const char* name) {
    if (!name || !isRasApi(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::function<std::string()> lookup;
    {
        // Only the copy is made under the lock: a lookup that itself called LoadLibraryA or
        // setServiceLookup would otherwise lock this non-recursive mutex twice on one thread.
        std::lock_guard<std::mutex> lock(mutex);
        lookup = serviceLookup;
    }
    const std::string service = lookup ? lookup() : win32::findExecutable("telvane-rasman");
    if (service.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++loads;
    return rasapiModule;
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> lock(mutex);
    // The zero check keeps the unsigned count from wrapping: after one load, the first release
    // returns 1 and the second fails.
    if (module != rasapiModule || loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    --loads;
    return 1;
}

namespace kernel {
void setServiceLookup(std::function<std::string()> lookup) {
    std::lock_guard<std::mutex> lock(mutex);
    serviceLookup = std::move(lookup);
}
}  // namespace kernel
