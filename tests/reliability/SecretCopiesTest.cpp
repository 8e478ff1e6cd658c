// SPDX-License-Identifier: GPL-3.0-or-later
// A dial hands its password to the service without leaving a copy behind in this process:
// every heap block released while RasDialA runs is searched for it (operator delete is
// replaced here for that), so a temporary copy of the request or an encode buffer that
// growth released with the password in it is caught. The program may keep the password for
// redialling, but not in blocks it lets go.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/RasFixture.h"

namespace {

constexpr const char kSecret[] = "Lq4-secret-copies-river-ochre-91732-walnut";
std::atomic<bool> watching{false};
std::atomic<int> leaks{0};

void inspect(void* p) {
    if (!p || !watching.load(std::memory_order_relaxed)) return;
    const std::size_t n = ::malloc_usable_size(p);
    // A whole password, or the 16 bytes that any copy of more than its short-string part
    // would hold.
    if (::memmem(p, n, kSecret, 16) != nullptr) leaks.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    inspect(p);
    std::free(p);
}

namespace {

class SecretCopies : public testing_support::RasFixture {};

TEST_F(SecretCopies, ADialReleasesNoBlockThatStillHoldsThePassword) {
    // The line and the service first, so the watch covers the dial alone.
    std::vector<testing_support::Conn> conns;
    ASSERT_EQ(testing_support::enumConnections(conns), 0u);
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        const auto& l = win32::kRasDialParams95;
        std::vector<unsigned char> dp(l.size, 0);
        win32::writeDword(dp.data(), l.dwSize, l.size);
        win32::writeFieldText(dp.data(), l.szEntryName, "Work");
        win32::writeFieldText(dp.data(), l.szUserName, "walker");
        win32::writeFieldText(dp.data(), l.szPassword, kSecret);
        static int window = 0;
        HRASCONN h = 0;
        leaks = 0;
        watching = true;
        const DWORD code = RasDialA(nullptr, nullptr, dp.data(), async ? RASNOTIFIER_HWND : 0,
                                    async ? &window : nullptr, &h);
        watching = false;
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(leaks.load(), 0) << "a released block held the password";
        RasHangUpA(h);
    }
}

}  // namespace
