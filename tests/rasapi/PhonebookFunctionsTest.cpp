// RasEnumEntriesA, RasGetEntryDialParamsA and RasSetEntryDialParamsA over real files in a
// fresh system root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/RasStructs.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasapi;
using testing_support::TempSystemRoot;

namespace {

class PhonebookFunctions : public ::testing::Test {
protected:
    TempSystemRoot root;

    std::vector<std::string> enumNames(DWORD size, DWORD count = 256) {
        std::vector<unsigned char> buf(size * count, 0);
        writeDword(buf.data(), 0, size);
        DWORD cb = static_cast<DWORD>(buf.size()), n = 99;
        EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), 0u);
        std::vector<std::string> names;
        const Field f = size == 28 ? kEntryNameNT.entryName : kEntryName95.entryName;
        for (DWORD i = 0; i < n; ++i) {
            names.push_back(reinterpret_cast<const char*>(buf.data() + i * size + f.offset));
        }
        return names;
    }

    std::vector<unsigned char> dialParams(const std::string& entry) {
        std::vector<unsigned char> dp(1052, 0);
        writeDword(dp.data(), 0, 1052);
        win32::copyToField(fieldPtr(dp.data(), kDialParams95.entryName), 257, entry);
        return dp;
    }
    static std::string text(const std::vector<unsigned char>& dp, Field f) {
        return win32::fieldText(fieldPtr(dp.data(), f), f.width);
    }
};

TEST_F(PhonebookFunctions, EntriesComeInFileOrder) {
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=5550101\nDevice=Modem\n; note\n[Home]\nPhoneNumber=5550102\n"
               "[a=b; c]\nPhoneNumber=1\n");
    EXPECT_EQ(enumNames(264), (std::vector<std::string>{"Work", "Home", "a=b; c"}));
}

TEST_F(PhonebookFunctions, MissingPhonebookIsEmpty) { EXPECT_TRUE(enumNames(264).empty()); }

TEST_F(PhonebookFunctions, DialParamsRoundTripThroughTheStore) {
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=Modem\n");
    auto dp = dialParams("work");
    win32::copyToField(fieldPtr(dp.data(), kDialParams95.phoneNumber), 129, "5550101");
    win32::copyToField(fieldPtr(dp.data(), kDialParams95.userName), 257, "alice");
    win32::copyToField(fieldPtr(dp.data(), kDialParams95.password), 257, "s3cret-pw");
    win32::copyToField(fieldPtr(dp.data(), kDialParams95.domain), 16, "CORP");
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);

    auto back = dialParams("Work");
    BOOL saved = 7;
    ASSERT_EQ(RasGetEntryDialParamsA(nullptr, back.data(), &saved), 0u);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(text(back, kDialParams95.phoneNumber), "5550101");
    EXPECT_EQ(text(back, kDialParams95.userName), "alice");
    EXPECT_EQ(text(back, kDialParams95.password), "s3cret-pw");
    EXPECT_EQ(text(back, kDialParams95.domain), "CORP");
    EXPECT_EQ(root.read("rasphone.pbk").find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(root.read("rasphone.pbk").find("alice"), std::string::npos);
}

TEST_F(PhonebookFunctions, MissingEntryGives623) {
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=1\n");
    auto dp = dialParams("Nowhere");
    BOOL saved = 0;
    EXPECT_EQ(RasGetEntryDialParamsA(nullptr, dp.data(), &saved), 623u);
}

}  // namespace
