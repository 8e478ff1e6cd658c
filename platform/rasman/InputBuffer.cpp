// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/InputBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/Wipe.h"

namespace rasman {

// Keeps the unhandled bytes at the front of one fixed mapping: append() or grew() adds at the end,
// consume() shifts the rest down and wipes the gap. used_ never falls, so the destructor wipes up
// to the furthest byte ever filled. When mmap fails data_ stays null, so valid() has to be asked
// first.
InputBuffer::InputBuffer() {
    void* p =
        ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    ::madvise(p, kCapacity, MADV_DONTDUMP);
    data_ = static_cast<std::uint8_t*>(p);
}

InputBuffer::~InputBuffer() {
    if (!data_) return;
    win32::wipe(data_, used_);
    ::munmap(data_, kCapacity);
}

void InputBuffer::grew(std::size_t n) {
    size_ += std::min(n, room());
    used_ = std::max(used_, size_);
}

std::size_t InputBuffer::append(const std::uint8_t* bytes, std::size_t n) {
    n = std::min(n, room());
    if (n) std::memcpy(end(), bytes, n);
    grew(n);
    return n;
}

void InputBuffer::wipe(std::size_t from, std::size_t n) {
    if (from >= size_) return;
    win32::wipe(data_ + from, std::min(n, size_ - from));
}

void InputBuffer::consume(std::size_t n) {
    if (n == 0) return;
    if (n >= size_) {
        clear();
        return;
    }
    const std::size_t rest = size_ - n;
    // Consuming 40 of 100 bytes moves 60 down over themselves, hence memmove, then wipes bytes 60
    // to 99.
    std::memmove(data_, data_ + n, rest);
    win32::wipe(data_ + rest, size_ - rest);
    size_ = rest;
}

void InputBuffer::clear() {
    win32::wipe(data_, size_);
    size_ = 0;
}

}  // namespace rasman
