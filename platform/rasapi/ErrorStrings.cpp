// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetErrorStringA: the stand-in's own texts for the RAS codes a dialer can meet (the table
// the connection manager shares, platform/rasman/ErrorText.h).
#include <cstring>
#include <string_view>

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasman/ErrorText.h"
#include "platform/win32/ErrorCodes.h"

DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) {
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string_view text = rasman::rasErrorText(code);
    if (text.empty()) return ERROR_INVALID_PARAMETER;
    if (size < text.size() + 1) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return ERROR_SUCCESS;
}
