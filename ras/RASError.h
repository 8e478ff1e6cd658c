// SPDX-License-Identifier: GPL-3.0-or-later
// The single error object: the last RAS error recorded by the object model, and its text.
#pragma once

#include <cstdint>
#include <string>

namespace ras {

class RASError {
public:
    // The text for lngLastError. Below 600 one of two fixed texts; otherwise the 256-character
    // buffer that RasGetErrorStringA filled, returned whole: the system's text, its NUL and the
    // rest of the spaces the buffer was made with, 256 characters whatever their bytes. Never
    // raises.
    std::string fcnRASErrorString() const;
    // The plain RAS or system code (676), never the offset number of a raised error.
    std::int32_t ErrorNumber() const;
    std::string Description() const;
    void Clear();
};

}  // namespace ras
