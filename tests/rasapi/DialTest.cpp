// Calls through the real service: the states they walk, how they end, hang-ups and handles.
#include "tests/rasapi/RasTestSupport.h"

using namespace rastest;

namespace {

class Dial : public RasFixture {};

TEST_F(Dial, AsyncCallWalksTheStatesToConnected) {
    writeExchange("", 40);
    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    ASSERT_NE(d.handle, 0u);
    std::vector<DWORD> seen;
    Status s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        s = status(d.handle);
        ASSERT_EQ(s.code, 0u);
        ASSERT_EQ(s.error, 0u);
        if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (s.state != RASCS_Connected && std::chrono::steady_clock::now() < end);
    const std::vector<DWORD> all = {
        RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
        RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
        RASCS_Authenticated,   RASCS_Projected,           RASCS_Connected};
    EXPECT_EQ(seen, all);
    EXPECT_EQ(s.deviceType, "modem");
    EXPECT_EQ(s.deviceName, "Modem");
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

}  // namespace
