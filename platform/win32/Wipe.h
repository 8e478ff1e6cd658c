// SPDX-License-Identifier: GPL-3.0-or-later
// The one wipe of memory that held a secret (a password, a parameter block, a frame or a file
// that carried one), for every layer: explicit_bzero, which the compiler never drops as a store
// to memory about to be freed and which clears at the speed of memset (a byte-wise volatile
// loop took 35 times as long per block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

// Overwrites `size` bytes at `bytes` with zeros; nothing for a size of 0.
void wipe(void* bytes, std::size_t size);
// Overwrites the text's or the buffer's bytes, then empties it.
void wipe(std::string& text);
void wipe(std::vector<std::uint8_t>& bytes);

}  // namespace win32
