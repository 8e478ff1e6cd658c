// SPDX-License-Identifier: GPL-3.0-or-later
// A mobile-broadband entry over a real PPP link, in the test machine: the modem emulator
// plays a 3G/4G stick whose SIM is locked, the real service unlocks it with the PIN, sets the
// packet context, waits for the network and dials *99#, the real pppd brings ppp0 up against
// the far end's, and a ping crosses it.
#include <gtest/gtest.h>

#include <QLabel>
#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/Connection.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "tests/vm/link/LinkFixture.h"
#include "ui/dialogs/frmStatus.h"

namespace vmtest {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(LinkTest, AStickFromItsSimPinToAPingAcrossPpp0) {
    setUpLine(Auth::Pap, kRootPpp,
              "[Sim]\nState=pin\nPin=2468\n[Network]\nRegisterAfterMs=1500\nCsq=20\n"
              "Operator=Telvane Net\nAct=7\n");
    root.write("rasphone.pbk", "[Stick]\nPhoneNumber=*99#\nDevice=" + modem->device() +
                                   "\nProtocols=IP\nMobileBroadband=yes\nApn=internet.telvane\n");
    // No PIN kept, and no terminal to ask on: the dial says so, and nothing reaches the SIM.
    const testing_support::Ran locked = dialer({"Stick", kUser, "*"}, std::string(kPassword) + "\n");
    EXPECT_EQ(locked.status, 103) << locked.out << locked.err;
    EXPECT_TRUE(contains(locked.err, "needs its PIN (3 attempts left)")) << locked.err;
    EXPECT_FALSE(modem->has("cmd AT+CPIN=")) << modem->record();

    ASSERT_EQ(rasApi().RasSetEntryMobileA(nullptr, "Stick", "2468", RASEMS_SavePin), 0u);
    const testing_support::Ran d = dialer({"Stick", kUser, "*"}, std::string(kPassword) + "\n");
    ASSERT_EQ(d.status, 0) << d.out << d.err << modem->record();
    EXPECT_TRUE(modem->has("pin accepted")) << modem->record();
    EXPECT_TRUE(modem->has("apn 1,\"IP\",\"internet.telvane\"")) << modem->record();
    EXPECT_TRUE(modem->has("dial tone *99#")) << modem->record();
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));

    // The object model of another process sees the network and the signal of the call.
    ras::RASEngine engine;
    ASSERT_EQ(engine.Connections()->Count(), 1);
    const auto call = engine.Connections(0);
    const ras::ConnectionDetails details = call->Details();
    EXPECT_TRUE(details.Mobile);
    EXPECT_EQ(details.OperatorName, "Telvane Net");
    EXPECT_EQ(details.SignalQuality, 20);
    EXPECT_EQ(details.IPAddress, kOurAddress);
    ui::FrmStatus status({call, [](HRASCONN) { return true; }});
    status.tmrRefresh_Timer();
    EXPECT_EQ(status.lblOperator->text().toStdString(), "Telvane Net (4G)");
    EXPECT_TRUE(status.rowShown(status.lblSignal));

    const testing_support::Ran off = dialer({"Stick", "/DISCONNECT"});
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_TRUE(waitForInterface("ppp0", false, 5000));
}

}  // namespace
}  // namespace vmtest
