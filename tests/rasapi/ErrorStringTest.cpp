// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetErrorStringA: a text for every RAS code the dialer can meet, written NUL-terminated at
// the start of the buffer; 87 outside the table, 122 for a buffer that is too small.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"

namespace {

// Asks for the text of each of these codes and collects the texts in a set, so two codes with the
// same wording fail. The second test then steps outside the table and narrows the buffer until the
// text no longer fits.
const UINT kCodes[] = {600, 601, 602, 603, 604, 608, 615, 619, 621, 623, 624, 625, 628, 629,
                       630, 631, 632, 633, 638, 645, 647, 648, 649, 650, 651, 652, 668, 676,
                       677, 678, 679, 680, 691, 692, 703, 704, 710, 711, 718, 719, 720, 721,
                       723, 730, 731, 732, 733, 734, 735, 736, 737, 738, 753, 756};

TEST(ErrorStrings, EveryCodeHasItsOwnText) {
    std::set<std::string> texts;
    for (UINT code : kCodes) {
        SCOPED_TRACE(code);
        char buf[256];
        // The fill holds no zero byte, so a terminator found below was written by the call, and a
        // space still in the last byte shows that the tail was not padded.
        std::memset(buf, ' ', sizeof buf);
        ASSERT_EQ(RasGetErrorStringA(code, buf, sizeof buf), 0u);
        const char* nul = static_cast<const char*>(std::memchr(buf, 0, sizeof buf));
        ASSERT_NE(nul, nullptr);
        const std::string text(buf, static_cast<std::size_t>(nul - buf));
        EXPECT_GT(text.size(), 5u);
        EXPECT_TRUE(texts.insert(text).second) << "text repeated: " << text;
        EXPECT_EQ(buf[255], ' ') << "the rest of the buffer is left alone";
    }
}

TEST(ErrorStrings, OutsideTheTableAndShortBuffers) {
    char buf[256];
    for (UINT code : {0u, 6u, 120u, 599u, 801u, 0xFFFFFFFFu}) {
        EXPECT_EQ(RasGetErrorStringA(code, buf, sizeof buf), ERROR_INVALID_PARAMETER) << code;
    }
    EXPECT_EQ(RasGetErrorStringA(676, nullptr, 256), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RasGetErrorStringA(676, buf, 0), ERROR_INSUFFICIENT_BUFFER);
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(RasGetErrorStringA(676, small, sizeof small), ERROR_INSUFFICIENT_BUFFER);
    // A buffer that is too small gets no shortened text: its first byte is unchanged.
    EXPECT_EQ(small[0], 'x');
    ASSERT_EQ(RasGetErrorStringA(676, buf, sizeof buf), 0u);
    // The terminator counts towards the size: a text of 30 characters fits in 31 bytes and is
    // refused at 30.
    const DWORD exact = static_cast<DWORD>(std::strlen(buf) + 1);
    EXPECT_EQ(RasGetErrorStringA(676, buf, exact), 0u);
    EXPECT_EQ(RasGetErrorStringA(676, buf, exact - 1), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
