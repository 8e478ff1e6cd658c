// SPDX-License-Identifier: GPL-3.0-or-later
// What a status display reads through the seam: the line watch, which reads the connections
// only when their change counter moved and leaves the object model's shared state alone; a
// connection's details now; and the call history.
#include <functional>
#include <string>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/CallHistory.h"
#include "ras/ConnectionDetails.h"
#include "ras/LineWatch.h"
#include "tests/ras/ObjectModelFixture.h"

namespace rastest {
namespace {

// Checks three readers of RAS data against a scripted table: LineWatch, connection details and the
// call history. Each test fills the table, calls the reader, then looks at the values returned and
// often at the log of RAS calls. Failures travel in different ways: LineWatch keeps its code in
// lastError, ReadConnectionDetails returns it, while an element's Details and the history
// functions raise an error. The tests also hold the line between readers that record into the
// shared lngLastError and those that must not touch it.
TEST_F(ObjectModelTest, TheLineWatchReadsOnlyWhenTheCounterMoved) {
    FakeConnection& office = ras.addConnection("Office", 0x42);
    office.state = RASCS_Authenticate;
    ras::LineWatch watch;
    ASSERT_TRUE(watch.poll());
    ASSERT_EQ(watch.lines().size(), 1u);
    EXPECT_EQ(watch.lines()[0].handle, 0x42u);
    EXPECT_EQ(watch.lines()[0].entryName, "Office");
    EXPECT_EQ(watch.lines()[0].state, RASCS_Authenticate);
    EXPECT_TRUE(watch.lines()[0].statusRead);

    // Drops the calls of the first read, so the log holds the five polls alone. A single
    // enumeration or status read among them would make the sequence differ.
    ras.clearCalls();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(watch.poll());
    EXPECT_EQ(ras.sequence(), std::vector<std::string>(5, "RasGetConnectionChangeCount"))
        << "a poll while nothing changes reads the counter alone";

    // Changing a state leaves the number of connections at one, so a watch that compared only the
    // count would miss it. The addition that follows changes the count as well.
    ras.findConnection(0x42)->state = RASCS_Connected;
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(watch.lines()[0].state, RASCS_Connected);
    ras.addConnection("Home", 0x43);
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(watch.lines().size(), 2u);
    watch.invalidate();
    EXPECT_TRUE(watch.poll()) << "asked to read whatever the counter says";
}

// When the counter call itself fails, the watch cannot tell whether anything changed, so it reads
// and answers true each time, even with the same single line. Two polls give exactly two
// enumerations.
TEST_F(ObjectModelTest, WithoutACounterTheLineWatchReadsEveryTime) {
    ras.addConnection("Office", 0x42);
    ras.failEvery("RasGetConnectionChangeCount", ERROR_CALL_NOT_IMPLEMENTED);
    ras::LineWatch watch;
    EXPECT_TRUE(watch.poll());
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(ras.countOf("RasEnumConnectionsA"), 2u);
}

TEST_F(ObjectModelTest, AFailedEnumerationIsReportedAndReadAgainNextTime) {
    ras.addConnection("Office", 0x42);
    ras::LineWatch watch;
    // This failure applies to one call, unlike failEvery in the test before. The first poll
    // answers true with no lines and the code in lastError; the second succeeds and has to bring
    // lastError back to 0.
    ras.fail("RasEnumConnectionsA", ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(watch.lastError(), ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_TRUE(watch.lines().empty());
    EXPECT_TRUE(watch.poll()) << "the counter did not move, but the last read failed";
    EXPECT_EQ(watch.lastError(), 0u);
    EXPECT_EQ(watch.lines().size(), 1u);
}

TEST_F(ObjectModelTest, TheLineWatchGrowsForManyConnectionsAndMarksAStatusItCannotRead) {
    for (HRASCONN h = 1; h <= 300; ++h) ras.addConnection("Line " + std::to_string(h), h);
    ras.findConnection(7)->statusError = ERROR_INVALID_HANDLE;
    ras::LineWatch watch;
    ASSERT_TRUE(watch.poll());
    ASSERT_EQ(watch.lines().size(), 300u);
    EXPECT_EQ(watch.lines()[299].entryName, "Line 300");
    EXPECT_FALSE(watch.lines()[6].statusRead);
    EXPECT_TRUE(watch.lines()[7].statusRead);
}

TEST_F(ObjectModelTest, TheLineWatchLeavesTheObjectModelsStateAlone) {
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    ASSERT_EQ(engine->Connections()->Count(), 1);
    const auto element = engine->Connections(0);
    // Planted values: any write to the shared error state by the calls below would replace them.
    // The second connection and its failing status give the watch both a new line and an error it
    // could wrongly record.
    ras::lngLastError = 676;
    ras::strLastError = "busy";
    ras.addConnection("Home", 0x43).statusError = ERROR_INVALID_HANDLE;
    ras.fail("RasGetConnectDetailsA", ERROR_INVALID_HANDLE);
    ras::LineWatch watch;
    watch.poll();
    ras::ConnectionDetails d;
    // The free function hands the code back and neither raises nor records it, which is why
    // lngLastError is still 676 afterwards.
    EXPECT_EQ(ras::ReadConnectionDetails(0x43, d), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ras::arrConnections.size(), 1u);
    // Compares the element itself, not its contents, so a refresh that rebuilt the array with an
    // equal connection would fail here.
    EXPECT_EQ(ras::arrConnections[0], element);
    EXPECT_EQ(ras::lngLastError, 676);
    EXPECT_EQ(ras::strLastError, "busy");
}

TEST_F(ObjectModelTest, DetailsAreReadNowAndAFailureIsRecordedAndRaised) {
    FakeConnection& office = ras.addConnection("Office", 0x42);
    office.phoneNumber = "9, 555-0101";
    office.connectSpeed = 33600;
    office.connectedAtMs = 1714552325123;
    office.connectDurationMs = 61000;
    office.bytesKnown = true;
    office.bytesSent = 5000000000ull;  // past 32 bits
    office.bytesReceived = 123456;
    office.ipAddress = "10.64.64.64";
    office.serverIpAddress = "10.64.64.1";
    office.dnsAddress = "10.64.0.53";
    office.dnsAddress2 = "10.64.0.54";
    auto engine = makeEngine();
    ASSERT_EQ(engine->Connections()->Count(), 1);
    const auto element = engine->Connections(0);

    office.state = RASCS_Disconnected;  // the element is a snapshot; its details are now
    office.dwError = ERROR_REMOTE_DISCONNECTION;
    office.failureDetail = "the modem hung up";
    const ras::ConnectionDetails d = element->Details();
    EXPECT_EQ(d.State, RASCS_Disconnected);
    EXPECT_EQ(d.ErrorCode, ERROR_REMOTE_DISCONNECTION);
    EXPECT_EQ(d.DeviceName, "Standard Modem");
    EXPECT_EQ(d.PhoneNumber, "9, 555-0101");
    EXPECT_EQ(d.ConnectSpeed, 33600u);
    EXPECT_EQ(d.ConnectedAtMs, 1714552325123u);
    EXPECT_EQ(d.ConnectDurationMs, 61000u);
    EXPECT_TRUE(d.BytesKnown);
    EXPECT_EQ(d.BytesSent, 5000000000ull);
    EXPECT_EQ(d.BytesReceived, 123456u);
    EXPECT_EQ(d.IPAddress, "10.64.64.64");
    EXPECT_EQ(d.ServerIPAddress, "10.64.64.1");
    EXPECT_EQ(d.DNSAddress, "10.64.0.53");
    EXPECT_EQ(d.DNSAddress2, "10.64.0.54");
    EXPECT_EQ(d.FailureDetail, "the modem hung up");

    // The flag travels apart from the counts, so a caller can tell an unknown count from a true
    // zero.
    office.bytesKnown = false;
    EXPECT_FALSE(element->Details().BytesKnown);

    // Handle 0x42 now names nothing, while the element still holds it. Unlike the free function,
    // Details records the code in lngLastError and raises it.
    ras.connections.clear();  // hung up elsewhere
    const ras::RaisedError e = raised([&] { element->Details(); });
    EXPECT_EQ(e.Number, ras::objectError(ERROR_INVALID_HANDLE));
    EXPECT_EQ(e.Source, "Connection Details Failed");
    EXPECT_EQ(ras::lngLastError, static_cast<std::int32_t>(ERROR_INVALID_HANDLE));
}

TEST_F(ObjectModelTest, TheCallHistoryIsReadWhateverItsLengthAndClearedThroughTheSeam) {
    for (int i = 0; i < 40; ++i) {
        FakeCall c;
        // Odd calls are busy and even ones connected. Call 39 is therefore busy, lasted 39 seconds
        // and has the number 555-1039, which the checks on the last entry expect.
        c.code = i % 2 ? ERROR_LINE_BUSY : 0;
        c.startedMs = 1714552325000ull + std::uint64_t(i) * 60000;
        c.durationSeconds = static_cast<DWORD>(i);
        c.entryName = "Office";
        c.phoneNumber = "555-" + std::to_string(1000 + i);
        c.deviceName = "Modem";
        ras.history.push_back(c);
    }
    ras.history.back().failureDetail = "the modem did not answer ATZ within 5000 ms";
    const auto entries = ras::ReadCallHistory();
    ASSERT_EQ(entries.size(), 40u);
    EXPECT_EQ(entries[0].StartedAtMs, 1714552325000u);
    EXPECT_EQ(entries[39].PhoneNumber, "555-1039");
    EXPECT_EQ(entries[39].ErrorCode, ERROR_LINE_BUSY);
    EXPECT_EQ(entries[39].DurationSeconds, 39u);
    EXPECT_EQ(entries[39].FailureDetail, "the modem did not answer ATZ within 5000 ms");
    EXPECT_EQ(ras.countOf("RasEnumCallsA"), 2u) << "once for the room, once for the entries";

    ras::ClearCallHistory();
    // An empty history is an empty list, not an error.
    EXPECT_TRUE(ras::ReadCallHistory().empty());

    ras.fail("RasEnumCallsA", ERROR_CANNOT_OPEN_PHONEBOOK);
    const ras::RaisedError e = raised([] { ras::ReadCallHistory(); });
    EXPECT_EQ(e.Number, ras::objectError(ERROR_CANNOT_OPEN_PHONEBOOK));
    EXPECT_EQ(e.Source, "CallHistory Read Failed");
    // Reading and clearing raise with their own Source, and the later failure replaces the earlier
    // code in lngLastError.
    ras.fail("RasClearCallHistory", ERROR_ACCESS_DENIED);
    EXPECT_EQ(raised([] { ras::ClearCallHistory(); }).Source, "CallHistory Clear Failed");
    EXPECT_EQ(ras::lngLastError, static_cast<std::int32_t>(ERROR_ACCESS_DENIED));
}

// Code 0 is answered without a system text, since none is scripted for it. Only the busy code has
// one, so 5 shows the fallback built from the number.
TEST_F(ObjectModelTest, AnOutcomeIsConnectedOrTheSystemsTextForItsCode) {
    ras.errorTexts[ERROR_LINE_BUSY] = "The line is busy.";
    EXPECT_EQ(ras::CallOutcomeText(0), "Connected");
    EXPECT_EQ(ras::CallOutcomeText(ERROR_LINE_BUSY), "The line is busy.");
    EXPECT_EQ(ras::CallOutcomeText(5), "Error 5.") << "no text for the code";
}

}  // namespace
}  // namespace rastest
