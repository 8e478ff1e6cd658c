// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS seam: a test's table lies over the bound one and gives way to it again, and without
// a binding every function fails as a missing RAS does instead of reaching any stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "ras/RasApi.h"
#include "tests/support/ScriptedRasApi.h"

namespace {

// Checks which table rasApi() returns as tables are bound and installed. An installed table wins
// over the bound one, and removing it uncovers the bound one again; with neither, rasApi() still
// returns a table whose functions fail with code 120. Both settings outlive a single test, so the
// fixture clears them before and after each one.
class Seam : public ::testing::Test {
protected:
    Seam() {
        bindRasApi(nullptr);
        installRasApi(nullptr);
    }
    ~Seam() override {
        bindRasApi(nullptr);
        installRasApi(nullptr);
    }
};

TEST_F(Seam, AnInstalledTableLiesOverTheBoundOneUntilItIsRemoved) {
    testing_support::ScriptedRasApi bound, installed;
    bindRasApi(&bound);
    EXPECT_EQ(&rasApi(), &bound);
    installRasApi(&installed);
    EXPECT_EQ(&rasApi(), &installed);
    installRasApi(nullptr);
    EXPECT_EQ(&rasApi(), &bound);
    bindRasApi(nullptr);
    // Even with nothing bound, rasApi() gives a usable reference, so callers need no null check.
    EXPECT_NE(&rasApi(), &bound);
}

TEST_F(Seam, WithoutABindingEveryFunctionGives120) {
    // Large enough for the 1052-byte dial parameters. The same block, size and count serve all the
    // calls, since no call is expected to fill them.
    unsigned char block[1100] = {};
    DWORD cb = sizeof block, count = 0;
    BOOL saved = 0;
    HRASCONN handle = 0;
    char text[64] = {};
    // Each function of the table is wrapped to take the table as its argument, so one loop can
    // check them all. A function added to RasApi needs a line here, or it goes unchecked.
    const std::vector<std::function<DWORD(RasApi&)>> calls = {
        [&](RasApi& a) { return a.RasEnumEntriesA(nullptr, nullptr, block, &cb, &count); },
        [&](RasApi& a) { return a.RasEnumConnectionsA(block, &cb, &count); },
        [&](RasApi& a) { return a.RasDialA(nullptr, nullptr, block, 0, nullptr, &handle); },
        [&](RasApi& a) { return a.RasHangUpA(1); },
        [&](RasApi& a) { return a.RasGetConnectStatusA(1, block); },
        [&](RasApi& a) { return a.RasGetProjectionInfoA(1, 0x8021, block, &cb); },
        [&](RasApi& a) { return a.RasGetErrorStringA(676, text, sizeof text); },
        [&](RasApi& a) { return a.RasGetEntryDialParamsA(nullptr, block, &saved); },
        [&](RasApi& a) { return a.RasSetEntryDialParamsA(nullptr, block, 0); },
        [&](RasApi& a) { return a.RasCreatePhonebookEntryA(0, nullptr); },
        [&](RasApi& a) { return a.RasEditPhonebookEntryA(0, nullptr, "Office"); },
        [&](RasApi& a) { return a.RasGetConnectDetailsA(1, block); },
        [&](RasApi& a) { return a.RasGetConnectionChangeCount(&count); },
        [&](RasApi& a) { return a.RasEnumCallsA(block, &cb, &count); },
        [&](RasApi& a) { return a.RasClearCallHistory(); },
        [&](RasApi& a) { return a.RasDeleteEntryA(nullptr, "Work"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](rasApi()), ERROR_CALL_NOT_IMPLEMENTED) << "function " << i;
    }
}

}  // namespace
