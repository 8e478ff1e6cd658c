// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/Strings.h"

#include <cstring>

// Rejects null on either side before strcpy, which would dereference it.
char* lstrcpyA(char* dest, const char* source) {
    if (!dest || !source) return nullptr;
    return std::strcpy(dest, source);
}
