// SPDX-License-Identifier: GPL-3.0-or-later
// Error 1912: GetVersionExA fails. The kernel stand-in has no failure for the record size the
// engine passes, so this test binary wraps the function at link time.
#include "platform/kernel/Version.h"
#include "tests/ras/ObjectModelFixture.h"

namespace {
bool failVersion = false;
}

extern "C" BOOL __real__Z13GetVersionExAP14OSVERSIONINFOA(OSVERSIONINFOA* info);
extern "C" BOOL __wrap__Z13GetVersionExAP14OSVERSIONINFOA(OSVERSIONINFOA* info) {
    if (failVersion) {
        SetLastError(1150);
        return 0;
    }
    return __real__Z13GetVersionExAP14OSVERSIONINFOA(info);
}

namespace rastest {
namespace {

TEST_F(ObjectModelTest, AFailingGetVersionExRaises1912) {
    ras.addEntry("Office");
    auto working = makeEngine();
    EXPECT_EQ(working->OSType(), 1);
    ras::resetSharedState();

    failVersion = true;
    const ras::RaisedError error = raised([&] { makeEngine(); });
    failVersion = false;
    EXPECT_EQ(error.Number, ras::objectError(1912));
    EXPECT_EQ(error.Source, "RAS.RASEngine");
    EXPECT_EQ(error.Description, "GetVersionEx Failed With WIN32 Error: 1150");
    EXPECT_EQ(ras::lngLastError, 0);
    EXPECT_EQ(ras::lngPlatformId, 0);
    EXPECT_NE(ras::objConnections, nullptr);
}

}  // namespace
}  // namespace rastest
