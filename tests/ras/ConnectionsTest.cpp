// SPDX-License-Identifier: GPL-3.0-or-later
// Active connections: the elements a refresh fills, the enumeration's failures, the status
// and projection placeholders, hanging up, and elements kept across a refresh.
#include <functional>
#include <ostream>
#include <string>

#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
#include "tests/ras/ObjectModelFixture.h"

namespace rastest {
namespace {

// Runs the object model against a fake RAS layer that holds connections and phonebook entries,
// records calls and can be told to fail one. A test fills the fake, builds an engine, and then
// compares what the engine's collections report with what the fake was given or asked to do.
// Count() is what enumerates again and rebuilds the array, while indexing just reads the array as
// it stands, so a change in the fake stays unseen until a refresh. Failures surface as raised
// errors, as the shared last error, or as placeholder values, depending on which call failed.
TEST_F(ObjectModelTest, ARefreshFillsEachConnectionFromStatusAndProjections) {
    FakeConnection& office = ras.addConnection("Office", 0x42);
    office.state = RASCS_Connected;
    office.deviceType = "modem";
    office.deviceName = "Standard 28800 bps Modem";
    office.ambLana = 3;
    office.nbfLana = 7;
    office.workstationName = "DESK1";
    office.ipxAddress = "00000001.0000C0FFEE00";
    office.ipAddress = "192.168.7.2";
    // Added after the first connection is filled in, so the test does not depend on the reference
    // to it staying valid when the fake's list grows.
    ras.addConnection("Home", 0x43);
    auto engine = makeEngine();

    ASSERT_EQ(engine->Connections()->Count(), 2);
    auto first = engine->Connections(0);
    EXPECT_EQ(first->hRasConn(), 0x42u);
    EXPECT_EQ(first->EntryName(), "Office");
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(first->State(), static_cast<std::int32_t>(RASCS_Connected));
    EXPECT_EQ(first->DeviceType(), "modem");
    EXPECT_EQ(first->DeviceName(), "Standard 28800 bps Modem");
    EXPECT_EQ(first->LANA(), 7);  // the NBF projection's, read after the AMB one
    EXPECT_EQ(first->WorkstationName(), "DESK1");
    EXPECT_EQ(first->IPXAddress(), "00000001.0000C0FFEE00");
    EXPECT_EQ(first->IPAddress(), "192.168.7.2");
    EXPECT_EQ(engine->Connections(1)->EntryName(), "Home");
    EXPECT_EQ(engine->Connections(1)->Index(), 1);
    // Here ras:: is the namespace, while ras with a dot is the fixture's fake. Both work side by
    // side because a name before :: is never looked up as an object.
    EXPECT_EQ(ras::lngLastError, 0);
    EXPECT_FALSE(ras::bInternalUpdate);
}

TEST_F(ObjectModelTest, CountEnumeratesEveryTimeAndRebuildsTheArray) {
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    // Holding the old element keeps its memory in use, so the new element cannot land at the same
    // address and make the comparison at the end meaningless.
    auto before = engine->Connections(0);
    ras.clearCalls();
    EXPECT_EQ(engine->Connections()->Count(), 1);
    EXPECT_EQ(engine->Connections()->Count(), 1);
    EXPECT_EQ(ras.countOf("RasEnumConnectionsA"), 2u);
    EXPECT_NE(engine->Connections(0), before);
}

// 603 and other enumeration failures, on both collections.
struct EnumCase {
    const char* name;
    bool entries;
    DWORD code;
};
void PrintTo(const EnumCase& c, std::ostream* os) { *os << c.name; }

class EnumerationFailureTest : public ObjectModelTest,
                               public ::testing::WithParamInterface<EnumCase> {
protected:
    std::int16_t count(ras::RASEngine& engine) {
        return GetParam().entries ? engine.PhoneEntries()->Count() : engine.Connections()->Count();
    }
    // Returns a pointer to void so that either element type fits; the test needs identity, not
    // contents. Index 1 is the element the fake loses later.
    std::shared_ptr<void> element(ras::RASEngine& engine) {
        if (GetParam().entries) return engine.PhoneEntries(1);
        return engine.Connections(1);
    }
};

TEST_P(EnumerationFailureTest, KeepsTheArrayAndTheCount) {
    const EnumCase& p = GetParam();
    ras.addEntry("Office");
    ras.addEntry("Home");
    ras.addConnection("Office", 0x42);
    ras.addConnection("Home", 0x43);
    auto engine = makeEngine();
    ASSERT_EQ(count(*engine), 2);
    auto kept = element(*engine);
    // Both lists lose their second item before the failure, so a refresh that went through by
    // mistake would give 1 instead of 2.
    ras.phonebook.pop_back();
    ras.connections.pop_back();
    // Cleared so that the 603 case can prove that nothing was recorded, whatever was there before.
    ras::lngLastError = 0;

    ras.fail(p.entries ? "RasEnumEntriesA" : "RasEnumConnectionsA", p.code);
    if (p.code == 603) {
        // Buffer too small: success with the previous count, nothing recorded.
        EXPECT_EQ(count(*engine), 2);
        EXPECT_EQ(ras::lngLastError, 0);
    } else {
        const ras::RaisedError error = raised([&] { count(*engine); });
        EXPECT_EQ(error.Number, ras::objectError(static_cast<std::int32_t>(p.code)));
        // The source reads "Connections.Count Failure" for the phone entries too, as the
        // Entries621 case shows.
        EXPECT_EQ(error.Source, "Connections.Count Failure");
        EXPECT_EQ(error.Description, "RAS Failure");
        EXPECT_EQ(ras::lngLastError, static_cast<std::int32_t>(p.code));
        EXPECT_EQ(engine->RASError()->Description(), engine->RASError()->fcnRASErrorString());
    }
    // Element 1 is still the very same object although the fake has one item left: a failed
    // enumeration must not touch the array.
    EXPECT_EQ(element(*engine), kept);
    // The next refresh that works sees the change.
    EXPECT_EQ(count(*engine), 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, EnumerationFailureTest,
                         ::testing::Values(EnumCase{"Entries603", true, 603},
                                           EnumCase{"Connections603", false, 603},
                                           EnumCase{"Entries621", true, 621},
                                           EnumCase{"Connections711", false, 711}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectModelTest, NoActiveConnectionKeepsTheStaleArray) {
    auto engine = makeEngine();
    // An index outside the array raises a plain 9, not a code passed through objectError as the
    // RAS failures are.
    EXPECT_EQ(raised([&] { engine->Connections(0); }).Number, 9);
    ras.addConnection("Office", 0x42);
    ASSERT_EQ(engine->Connections()->Count(), 1);
    ras.connections.clear();
    // With no connection left the count is 0, yet the array is not emptied, so element 0 still
    // answers with the old handle. A caller must go by the count, not by whether indexing works.
    EXPECT_EQ(engine->Connections()->Count(), 0);
    EXPECT_EQ(engine->Connections(0)->hRasConn(), 0x42u);
}

// A connection whose status or projections cannot be read keeps placeholders, and
// ErrorNumber ends with the code of the last query that failed.
struct QueryCase {
    const char* name;
    DWORD statusError;
    std::map<DWORD, DWORD> projectionErrors;
    std::int32_t lastError;
    std::int32_t state;
    const char* device;
    std::uint8_t lana;
    const char* workstation;
    const char* ipx;
    const char* ip;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryFailureTest : public ObjectModelTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryFailureTest, PlaceholdersAndTheLastRecordedCode) {
    const QueryCase& p = GetParam();
    FakeConnection& c = ras.addConnection("Office", 0x42);
    c.statusError = p.statusError;
    c.projectionErrors = p.projectionErrors;
    c.state = RASCS_Connected;
    c.deviceName = "Modem";
    c.ambLana = 3;
    c.nbfLana = 7;
    c.workstationName = "DESK1";
    c.ipxAddress = "IPX1";
    c.ipAddress = "10.1.1.1";
    auto engine = makeEngine();

    auto element = engine->Connections(0);
    EXPECT_EQ(element->State(), p.state);
    EXPECT_EQ(element->DeviceName(), p.device);
    // The test never sets the device type, so "modem" is what the fake starts with.
    EXPECT_EQ(element->DeviceType(), p.statusError ? "Not Available" : "modem");
    EXPECT_EQ(element->LANA(), p.lana);
    EXPECT_EQ(element->WorkstationName(), p.workstation);
    EXPECT_EQ(element->IPXAddress(), p.ipx);
    EXPECT_EQ(element->IPAddress(), p.ip);
    // A later query that works does not clear the code. In NbfAndIpxFailIpWorks the IPX query
    // leaves 730, and it stays although the IP address is read after it.
    EXPECT_EQ(engine->RASError()->ErrorNumber(), p.lastError);
    // Failed status and projection queries are not raised: the connection still counts, unlike a
    // failed enumeration.
    EXPECT_EQ(engine->Connections()->Count(), 1);
}

// The NBF query has the last word on the LANA. When AMB fails it still gives 7, but when NBF fails
// the result is 0 and not the 3 that AMB had supplied. The state 0x2000 is RASCS_Connected, and 0
// is what remains when the status cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryFailureTest,
    ::testing::Values(
        QueryCase{"StatusFails", 6, {}, 6, 0, "Not Available", 7, "DESK1", "IPX1", "10.1.1.1"},
        QueryCase{"StatusThenIpFail",
                  6,
                  {{RASP_PppIp, 731}},
                  731,
                  0,
                  "Not Available",
                  7,
                  "DESK1",
                  "IPX1",
                  "Not Available"},
        QueryCase{"NbfAndIpxFailIpWorks",
                  0,
                  {{RASP_PppNbf, 731}, {RASP_PppIpx, 730}},
                  730,
                  0x2000,
                  "Modem",
                  0,
                  "Not Available",
                  "Not Available",
                  "10.1.1.1"},
        QueryCase{"AmbFailsNbfGivesTheLana",
                  0,
                  {{RASP_Amb, 731}},
                  731,
                  0x2000,
                  "Modem",
                  7,
                  "DESK1",
                  "IPX1",
                  "10.1.1.1"},
        QueryCase{"AllProjectionsFail",
                  0,
                  {{RASP_Amb, 731}, {RASP_PppNbf, 731}, {RASP_PppIpx, 731}, {RASP_PppIp, 730}},
                  730,
                  0x2000,
                  "Modem",
                  0,
                  "Not Available",
                  "Not Available",
                  "Not Available"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectModelTest, RemoveConnectionHangsUpThatElementThenRefreshes) {
    ras.addConnection("Office", 0x42);
    ras.addConnection("Home", 0x43);
    auto engine = makeEngine();
    // Drops the calls made while building the engine, so that position 0 below is the hang-up
    // itself.
    ras.clearCalls();
    engine->Connections()->RemoveConnection(1);
    EXPECT_EQ(ras.sequence().at(0), "RasHangUpA");
    EXPECT_EQ(ras.calls.at(0).handle, 0x43u);
    EXPECT_EQ(ras.sequence().at(1), "RasEnumConnectionsA");
    EXPECT_EQ(engine->Connections(0)->hRasConn(), 0x42u);
    // One connection remains, so the refresh does rebuild the array and index 1 is gone, unlike
    // the case where none is left.
    EXPECT_EQ(raised([&] { engine->Connections(1); }).Number, 9);
}

TEST_F(ObjectModelTest, RemoveConnectionOutsideTheArrayRaises9AndHangsUpNothing) {
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    ras.clearCalls();
    // With one element, 1 is the first index past the end. 256 would turn into 0, a valid index,
    // if it were cut down to a byte, and would then hang up the wrong line.
    for (const std::int32_t index : {1, -1, 256})
        EXPECT_EQ(raised([&] { engine->Connections()->RemoveConnection(index); }).Number, 9);
    EXPECT_TRUE(ras.calls.empty());
}

TEST_F(ObjectModelTest, AFailedHangUpIsRecordedAndRaisedWithoutARefresh) {
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    ras.clearCalls();
    ras.fail("RasHangUpA", 753);
    const ras::RaisedError error = raised([&] { engine->Connections()->RemoveConnection(0); });
    EXPECT_EQ(error.Number, ras::objectError(753));
    EXPECT_EQ(error.Source, "Connections RemoveConnection Failed");
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(ras::lngLastError, 753);
    // The hang-up comes first and its failure ends the method, so the array still describes the
    // connection that is up.
    EXPECT_EQ(ras.countOf("RasEnumConnectionsA"), 0u);
}

TEST_F(ObjectModelTest, AFailedRefreshAfterTheHangUpIsRaisedWithItsCode) {
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    // Set after the engine is built, so the failure meets the refresh that follows the hang-up.
    ras.fail("RasEnumConnectionsA", 711);
    const ras::RaisedError error = raised([&] { engine->Connections()->RemoveConnection(0); });
    EXPECT_EQ(error.Number, ras::objectError(711));
    EXPECT_EQ(error.Source, "Connections RemoveConnection Failed");
    // The line is down even though an error was raised, so a caller must not take this error to
    // mean that the connection is still there.
    EXPECT_TRUE(ras.connections.empty());
}

TEST_F(ObjectModelTest, AKeptElementSurvivesTheRefreshThatDropsIt) {
    FakeConnection& c = ras.addConnection("Office", 0x42);
    c.ipAddress = "10.9.9.9";
    ras.addEntry("Office", "555-0100", "joe", "secret");
    auto engine = makeEngine();
    std::shared_ptr<ras::Connection> connection = engine->Connections(0);
    std::shared_ptr<ras::PhoneEntry> entry = engine->PhoneEntries(0);

    ras.connections.clear();
    // A replacement is needed: with no connection at all the refresh would keep the old array, and
    // the old element would not be dropped.
    ras.addConnection("Home", 0x43);
    FakeEntry home;
    home.name = "Home";
    // Home goes in front, which moves Office from position 0 to 1 in the phonebook, while the kept
    // entry still says 0. A write that went by index would change Home, and the last check would
    // catch it.
    ras.phonebook.insert(ras.phonebook.begin(), home);
    ASSERT_EQ(engine->Connections()->Count(), 1);
    ASSERT_EQ(engine->PhoneEntries()->Count(), 2);
    ASSERT_NE(engine->Connections(0), connection);
    ASSERT_NE(engine->PhoneEntries(1), entry);

    EXPECT_EQ(connection->hRasConn(), 0x42u);
    EXPECT_EQ(connection->IPAddress(), "10.9.9.9");
    EXPECT_EQ(entry->Index(), 0);
    // The dropped entry still writes to its phonebook entry, by name.
    entry->setUserName("ann");
    EXPECT_EQ(ras.findEntry("Office")->userName, "ann");
    EXPECT_EQ(ras.findEntry("Home")->userName, "");
}

}  // namespace
}  // namespace rastest
