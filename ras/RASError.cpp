// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/RASError.h"

#include "platform/win32/Ansi.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

std::string RASError::fcnRASErrorString() const {
    const std::int32_t code = lngLastError;
    if (code < 600) {
        if (code == 120) return "Function Is Not Supported On This Version of Windows.";
        return "Unexpected Error. See WIN32 SDK More Information On This Error Number!!!";
    }
    // A buffer of 256 characters, in UTF-8 (the ANSI code page here) up to 4 bytes each. A
    // text that would not leave room for its NUL in 256 characters fails as the system's
    // would.
    constexpr std::size_t kCharacters = 256;
    constexpr const char* kFailed =
        "Call To RasGetErrorString Failed. Error Retrieving The Error String!!!";
    std::string buffer(win32::bytesForCharacters(kCharacters), ' ');
    if (rasApi().RasGetErrorStringA(static_cast<UINT>(code), buffer.data(),
                                    static_cast<DWORD>(buffer.size())) != 0)
        return kFailed;
    const std::size_t nul = buffer.find('\0');
    if (nul == std::string::npos) return kFailed;
    buffer.resize(nul);
    const std::size_t characters = win32::utf8Length(buffer);
    if (characters >= kCharacters) return kFailed;
    // Callers rely on the whole buffer: the text, its NUL and the spaces after it, 256
    // characters in all.
    buffer += '\0';
    buffer.append(kCharacters - characters - 1, ' ');
    return buffer;
}

std::int32_t RASError::ErrorNumber() const { return lngLastError; }

std::string RASError::Description() const { return strLastError; }

void RASError::Clear() {
    lngLastError = 0;
    strLastError.clear();
}

}  // namespace ras
