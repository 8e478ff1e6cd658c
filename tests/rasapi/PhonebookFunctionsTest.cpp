// SPDX-License-Identifier: GPL-3.0-or-later
// RasEnumEntriesA, RasGetEntryDialParamsA and RasSetEntryDialParamsA over real files in a
// fresh system root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/TempSystemRoot.h"

using namespace win32;
using testing_support::TempSystemRoot;

namespace {

// Builds raw RAS structures in byte buffers, hands them to the phonebook functions and reads
// results back by field offset, so the checks cover the memory layout as well as the return codes.
// An enumeration becomes a list of names, while a structure prepared with an entry name serves for
// either a set or a get. The phonebook has to be written under `root` before the call that is to
// find it.
class PhonebookFunctions : public ::testing::Test {
protected:
    TempSystemRoot root;

    std::vector<std::string> enumNames(DWORD size, DWORD count = 256) {
        std::vector<unsigned char> buf(size * count, 0);
        writeDword(buf.data(), win32::kRasDwSize, size);
        // `n` starts at 99 so that a call which succeeds without storing a count shows up as 99
        // names instead of passing for an empty phonebook.
        DWORD cb = static_cast<DWORD>(buf.size()), n = 99;
        EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), 0u);
        std::vector<std::string> names;
        // Size 28 selects the NT layout and other sizes the 95 one; `size` is also the stride
        // between array elements.
        const Field f = size == 28 ? kRasEntryNameNT.szEntryName : kRasEntryName95.szEntryName;
        for (DWORD i = 0; i < n; ++i) {
            names.push_back(reinterpret_cast<const char*>(buf.data() + i * size + f.offset));
        }
        return names;
    }

    std::vector<unsigned char> dialParams(const std::string& entry) {
        std::vector<unsigned char> dp(1052, 0);
        writeDword(dp.data(), win32::kRasDwSize, 1052);
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szEntryName), 257, entry);
        return dp;
    }
    static std::string text(const std::vector<unsigned char>& dp, Field f) {
        return win32::readFieldText(dp.data(), f);
    }
};

TEST_F(PhonebookFunctions, EntriesComeInFileOrder) {
    // The comment line must not become an entry, while "=" and ";" inside brackets belong to the
    // name.
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=5550101\nDevice=Modem\n; note\n[Home]\nPhoneNumber=5550102\n"
               "[a=b; c]\nPhoneNumber=1\n");
    EXPECT_EQ(enumNames(264), (std::vector<std::string>{"Work", "Home", "a=b; c"}));
}

TEST_F(PhonebookFunctions, MissingPhonebookIsEmpty) { EXPECT_TRUE(enumNames(264).empty()); }

TEST_F(PhonebookFunctions, DialParamsRoundTripThroughTheStore) {
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=Modem\n");
    // Stored as "work" and fetched as "Work", so the lookup has to ignore case.
    auto dp = dialParams("work");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPhoneNumber), 129, "5550101");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szUserName), 257, "alice");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPassword), 257, "s3cret-pw");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szDomain), 16, "CORP");
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);

    auto back = dialParams("Work");
    // 7 is neither TRUE nor FALSE, so the later check for 1 proves that the call wrote the flag.
    BOOL saved = 7;
    ASSERT_EQ(RasGetEntryDialParamsA(nullptr, back.data(), &saved), 0u);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(text(back, kRasDialParams95.szPhoneNumber), "5550101");
    EXPECT_EQ(text(back, kRasDialParams95.szUserName), "alice");
    EXPECT_EQ(text(back, kRasDialParams95.szPassword), "s3cret-pw");
    EXPECT_EQ(text(back, kRasDialParams95.szDomain), "CORP");
    EXPECT_EQ(root.read("rasphone.pbk").find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(root.read("rasphone.pbk").find("alice"), std::string::npos);
}

TEST_F(PhonebookFunctions, MissingEntryGives623) {
    // The phonebook exists and holds another entry, so 623 here reports the missing entry, not a
    // missing file.
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=1\n");
    auto dp = dialParams("Nowhere");
    BOOL saved = 0;
    EXPECT_EQ(RasGetEntryDialParamsA(nullptr, dp.data(), &saved), 623u);
}

}  // namespace
