// SPDX-License-Identifier: GPL-3.0-or-later
// What a client's line has read and not yet handled: a fixed block of its own mapping, kept out
// of core dumps, in which every frame is wiped once handled (a Dial frame holds a password).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rasman/Protocol.h"

namespace rasman {

class InputBuffer {
public:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static_assert(kCapacity >= wire::kHeaderSize + wire::kMaxRequestPayload);

    InputBuffer();
    ~InputBuffer();
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // False when the block could not be mapped: the line is not served.
    bool valid() const { return data_ != nullptr; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t room() const { return kCapacity - size_; }
    std::uint8_t* end() { return data_ + size_; }
    // `n` more bytes were written at end().
    void grew(std::size_t n);
    // Appends what fits of `bytes`; the count taken.
    std::size_t append(const std::uint8_t* bytes, std::size_t n);
    // Wipes bytes [from, from + n) (a frame just handled).
    void wipe(std::size_t from, std::size_t n);
    // Drops the first `n` bytes (already wiped) and wipes where the rest stood.
    void consume(std::size_t n);
    void clear();
    // The high-water mark: every byte past it has never held anything.
    std::size_t used() const { return used_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

}  // namespace rasman
