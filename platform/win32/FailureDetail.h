// SPDX-License-Identifier: GPL-3.0-or-later
// Why the last stand-in call of this thread failed, in a sentence a person can act on: a RAS
// code says that the connection manager could not start, not that the runtime folder belongs
// to another user or that the disk is full. The stand-ins set it where they refuse or fail; a
// caller reads it right after a failed call (the start-up message appends it).
#pragma once

#include <string>
#include <utility>

namespace win32 {

inline std::string& failureDetailSlot() {
    thread_local std::string text;
    return text;
}

// The sentence of the last failure on this thread, or "" when the last call gave none.
inline const std::string& failureDetail() { return failureDetailSlot(); }
inline void setFailureDetail(std::string text) { failureDetailSlot() = std::move(text); }
inline void clearFailureDetail() { failureDetailSlot().clear(); }

}  // namespace win32
