// SPDX-License-Identifier: GPL-3.0-or-later
// The object model against the real RAS stand-in, bound as the program binds it: the phonebook
// and credential store in a temporary system root and the connection-manager service started
// on first use.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/binding/RasStandIn.h"
#include "platform/win32/RasConstants.h"
#include "ras/RASEngine.h"
#include "ras/RaisedError.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace {

class ObjectModelOnTheService : public ::testing::Test {
    testing_support::StateReset reset_;

protected:
    ObjectModelOnTheService() {
        app::bindStandInRas();
        root.write("rasphone.pbk",
                   "[Office]\nPhoneNumber=555-0101\nDevice=Modem\nProtocols=IP\n"
                   "[Home]\nPhoneNumber=555-0202\nDevice=Modem\nProtocols=IP\n"
                   "[Travel]\nPhoneNumber=555-0303\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Timing]\nStage=20\n");
    }
    testing_support::TempSystemRoot root;
};

TEST_F(ObjectModelOnTheService, ListsReadsWritesDialsFindsAndHangsUp) {
    ras::RASEngine engine;
    ASSERT_EQ(engine.PhoneEntries()->Count(), 3);
    EXPECT_EQ(engine.PhoneEntries(0)->EntryName(), "Office");
    EXPECT_EQ(engine.PhoneEntries(1)->EntryName(), "Home");
    EXPECT_EQ(engine.PhoneEntries(2)->EntryName(), "Travel");
    EXPECT_EQ(engine.PhoneEntries(2)->Index(), 2);

    auto home = engine.PhoneEntries(1);
    EXPECT_EQ(home->UserName(), "");
    EXPECT_EQ(home->Password(), "Password Not Available");

    home->setUserName("joe");
    home->setPassword("s3cret");
    home->setDomain("CORP");
    EXPECT_EQ(home->Password(), "s3cret");

    // A fresh refresh reads what the phonebook keeps.
    ASSERT_EQ(engine.PhoneEntries()->Count(), 3);
    auto again = engine.PhoneEntries(1);
    ASSERT_NE(again, home);
    EXPECT_EQ(again->UserName(), "joe");
    EXPECT_EQ(again->Password(), "s3cret");
    EXPECT_EQ(again->Domain(), "CORP");
    EXPECT_EQ(again->PhoneNumber(), home->PhoneNumber());

    EXPECT_EQ(engine.Connections()->Count(), 0);
    auto connection = again->DialEntry(false);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->EntryName(), "Home");
    EXPECT_EQ(connection->State(), static_cast<std::int32_t>(RASCS_Connected));
    EXPECT_NE(connection->IPAddress(), "Not Available");

    ASSERT_EQ(engine.Connections()->Count(), 1);
    EXPECT_EQ(engine.Connections(0)->hRasConn(), connection->hRasConn());
    engine.Connections()->RemoveConnection(0);
    EXPECT_EQ(engine.Connections()->Count(), 0);
    engine.End();
}

// As the Name and Password dialog and the dial sequence store them: the user name first,
// then the password, on an entry that keeps none.
TEST_F(ObjectModelOnTheService, UserNameThenPasswordOnAnEntryThatKeepsNoPassword) {
    ras::RASEngine engine;
    auto travel = engine.PhoneEntries(2);
    ASSERT_EQ(travel->Password(), "Password Not Available");

    travel->setUserName("joe");
    EXPECT_EQ(travel->Password(), "Not Available");
    // The phonebook now keeps an empty password, and says so.
    ASSERT_EQ(engine.PhoneEntries()->Count(), 3);
    EXPECT_EQ(engine.PhoneEntries(2)->UserName(), "joe");
    EXPECT_EQ(engine.PhoneEntries(2)->Password(), "");

    travel->setPassword("s3cret");
    EXPECT_EQ(travel->Password(), "s3cret");
    ASSERT_EQ(engine.PhoneEntries()->Count(), 3);
    EXPECT_EQ(engine.PhoneEntries(2)->UserName(), "joe");
    EXPECT_EQ(engine.PhoneEntries(2)->Password(), "s3cret");
    engine.End();
}

// The end, called or run by releasing the engine, hangs up every line the service holds.
class EngineEndOnTheService : public ObjectModelOnTheService,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(EngineEndOnTheService, HangsUpEveryConnection) {
    auto engine = std::make_unique<ras::RASEngine>();
    ASSERT_NE(engine->Connections()->AddConnection("Office", "", "", "", "", "", false), nullptr);
    ASSERT_NE(engine->Connections()->AddConnection("Travel", "", "", "", "", "", false), nullptr);
    ASSERT_EQ(engine->Connections()->Count(), 2);
    if (GetParam()) engine->End();
    engine.reset();

    ras::resetSharedState();
    ras::RASEngine next;
    EXPECT_EQ(next.Connections()->Count(), 0);
    next.End();
}

INSTANTIATE_TEST_SUITE_P(Ways, EngineEndOnTheService, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "End" : "Release");
                         });

TEST_F(ObjectModelOnTheService, ABusyLineRaises676) {
    root.write("exchange.ini", "[Numbers]\n5550404=busy\n[Timing]\nStage=20\n");
    ras::RASEngine engine;
    try {
        engine.Connections()->AddConnection("Office", "555-0404", "", "", "", "", false);
        FAIL() << "no error raised";
    } catch (const ras::RaisedError& e) {
        EXPECT_EQ(e.Number, static_cast<std::int32_t>(0x800402A4u));
        EXPECT_EQ(engine.RASError()->ErrorNumber(), 676);
    }
    EXPECT_EQ(engine.Connections()->Count(), 0);
    engine.End();
}

}  // namespace
