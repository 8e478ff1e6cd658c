// SPDX-License-Identifier: GPL-3.0-or-later
// The one exception type of the program: a raised error's 32-bit number, source and
// description. The object model raises 0x80040000 + code; run-time errors of the program
// itself keep their small numbers (5 invalid argument, 9 subscript out of range, 381 invalid
// list index, ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ras {

// 0x80040000 as a signed 32-bit number.
constexpr std::int32_t kObjectErrorBase = static_cast<std::int32_t>(0x80040000u);

// 0x80040000 + code in 32-bit signed arithmetic.
constexpr std::int32_t objectError(std::int32_t code) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(kObjectErrorBase) +
                                     static_cast<std::uint32_t>(code));
}

class RaisedError : public std::runtime_error {
public:
    RaisedError(std::int32_t number, std::string source, std::string description)
        : std::runtime_error(description),
          Number(number),
          Source(std::move(source)),
          Description(std::move(description)) {}

    std::int32_t Number;
    std::string Source;
    std::string Description;
};

// Run-time error 9, raised for an index outside an array.
inline RaisedError subscriptOutOfRange() {
    return RaisedError(9, "Telvane", "Subscript out of range");
}

// Run-time error 91, raised for a use of an object reference that holds no object.
inline RaisedError objectVariableNotSet() {
    return RaisedError(91, "Telvane", "Object variable or With block variable not set");
}

}  // namespace ras
