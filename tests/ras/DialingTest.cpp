// SPDX-License-Identifier: GPL-3.0-or-later
// Dialing: the block AddConnection builds, the synchronous and asynchronous roads with the
// window host, the hang-up of a failed call, the search for the new connection, DialEntry.
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
#include "tests/ras/ObjectModelFixture.h"

namespace rastest {
namespace {

// Checks how a dial travels from AddConnection or DialEntry through RasDialA to the connection
// returned. The arguments are laid out in a block of fixed-width fields, which the fake records
// byte for byte. A synchronous dial changes the mouse pointer while it runs; an asynchronous one
// passes the progress window's handle as notifier and then shows that window modally. Afterwards
// the connections are refreshed and the new one is looked up, while a failed dial is hung up and
// raised as an error.
struct DialLayout {
    const char* name;
    bool nt;
    DWORD size;
    // Offsets and widths in bytes, each field starting where the one before it ends: 4 + 257 =
    // 261, + 129 = 390, + 129 = 519, + 257 = 776, + 257 = 1033. The domain's 16 bytes end at 1049,
    // and the block is padded to 1052.
    std::size_t entry, entryWidth, phone, callback, callbackWidth, user, password, domain;
};
void PrintTo(const DialLayout& c, std::ostream* os) { *os << c.name; }

class DialBlockTest : public ObjectModelTest, public ::testing::WithParamInterface<DialLayout> {};

TEST_P(DialBlockTest, ArgumentsGoToTheirFieldsAndEmptyOnesStayZero) {
    const DialLayout& l = GetParam();
    if (l.nt) useNT();
    auto engine = makeEngine();
    ras.clearCalls();
    engine->Connections()->AddConnection("Office", "9 555-0100", "", "joe", "secret", "", false);

    const RasCall dial = ras.callsTo("RasDialA").at(0);
    EXPECT_EQ(dial.block.size(), l.size);
    // RAS reads the structure's size from its first field to tell which form it was given, so it
    // must equal the block's length.
    EXPECT_EQ(dial.dword(0), l.size);
    EXPECT_EQ(dial.text(l.entry, l.entryWidth), "Office");
    EXPECT_EQ(dial.text(l.phone, 129), "9 555-0100");
    EXPECT_EQ(dial.text(l.user, 257), "joe");
    EXPECT_EQ(dial.text(l.password, 257), "secret");
    EXPECT_TRUE(dial.zero(l.callback, l.callbackWidth));
    EXPECT_TRUE(dial.zero(l.domain, 16));
    // Nothing but the texts: the bytes after each NUL are zero up to the next field.
    EXPECT_TRUE(dial.zero(l.entry + 6, l.entryWidth - 6));
    // These are the three padding bytes from 1049 to 1052.
    EXPECT_TRUE(dial.zero(l.domain + 16, l.size - l.domain - 16));
    EXPECT_TRUE(dial.dialExtensionsNull);
    EXPECT_TRUE(dial.phonebookNull);
    EXPECT_EQ(dial.notifierType, 0u);
    EXPECT_EQ(dial.notifier, 0u);
}

TEST_P(DialBlockTest, OverlongArgumentsAreCutAtTheirFieldsWidth) {
    const DialLayout& l = GetParam();
    if (l.nt) useNT();
    auto engine = makeEngine();
    ras.clearCalls();
    // The fake adds no connection for this dial, as the test looks at nothing but the block.
    ras.dialAddsConnection = false;
    engine->Connections()->AddConnection(std::string(300, 'e'), std::string(200, '5'),
                                         std::string(200, '7'), "joe", "secret",
                                         std::string(40, 'd'), false);
    const RasCall dial = ras.callsTo("RasDialA").at(0);
    // The last byte of each field is kept for the NUL, so 300 letters become 256. An uncut
    // callback number would run on into the user name at 519, which is why the short fields are
    // checked too.
    EXPECT_EQ(dial.text(l.entry, l.entryWidth), std::string(l.entryWidth - 1, 'e'));
    EXPECT_EQ(dial.text(l.phone, 129), std::string(128, '5'));
    EXPECT_EQ(dial.text(l.callback, l.callbackWidth), std::string(l.callbackWidth - 1, '7'));
    EXPECT_EQ(dial.text(l.user, 257), "joe");
    EXPECT_EQ(dial.text(l.password, 257), "secret");
    EXPECT_EQ(dial.text(l.domain, 16), std::string(15, 'd'));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DialBlockTest,
    ::testing::Values(DialLayout{"Windows95", false, 1052, 4, 257, 261, 390, 129, 519, 776, 1033},
                      // NT dials through the same form: its NT 3.x form holds 20 bytes of name.
                      DialLayout{"WindowsNT", true, 1052, 4, 257, 261, 390, 129, 519, 776, 1033}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectModelTest, ASynchronousDialFailingWith676) {
    auto engine = makeEngine();
    ras.clearCalls();
    // The fake gives out a handle even when the dial fails, as RasDial can, and that handle has to
    // be hung up or the port may stay in use.
    ras.nextHandle = 0x77;
    ras.fail("RasDialA", 676);

    const ras::RaisedError error = raised([&] {
        engine->Connections()->AddConnection("Office", "555-0100", "", "joe", "pw", "", false);
    });
    // 676 is 0x2A4, added to Visual Basic's base for object errors, 0x80040000.
    EXPECT_EQ(error.Number, static_cast<std::int32_t>(0x800402A4u));
    EXPECT_EQ(error.Source, "Connections AddConnection Failed");
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(engine->RASError()->ErrorNumber(), 676);
    EXPECT_EQ(engine->RASError()->Description().substr(0, 17), "The line is busy.");
    // 11 is Visual Basic's hourglass pointer and 0 the default, which must come back on the
    // failure path as well.
    EXPECT_EQ(host.pointers, (std::vector<int>{11, 0}));
    // The handle of the failed call is given back; nothing is refreshed or shown.
    const std::vector<std::string> expected = {"RasDialA", "RasGetErrorStringA", "RasHangUpA"};
    EXPECT_EQ(ras.sequence(), expected);
    EXPECT_EQ(ras.calls.back().handle, 0x77u);
    EXPECT_EQ(host.window.shown, 0);
    EXPECT_EQ(host.doEventsRuns, 0);
}

TEST_F(ObjectModelTest, ASynchronousDialReturnsTheNewConnection) {
    // Other takes index 0, so returning simply the first connection would give 0x10 and fail the
    // test.
    ras.addConnection("Other", 0x10);
    auto engine = makeEngine();
    ras.nextHandle = 0x77;
    auto connection =
        engine->Connections()->AddConnection("Office", "555-0100", "", "", "", "", false);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->hRasConn(), 0x77u);
    EXPECT_EQ(connection->EntryName(), "Office");
    // The caller gets the array's own element, not a copy.
    EXPECT_EQ(connection, engine->Connections(1));
    const std::vector<std::string> expected = {"pointer 11", "pointer 0", "doEvents"};
    EXPECT_EQ(host.log, expected);
}

struct AsyncCase {
    const char* name;
    bool nt;
    std::vector<std::string> steps;
};
void PrintTo(const AsyncCase& c, std::ostream* os) { *os << c.name; }

class AsyncDialTest : public ObjectModelTest, public ::testing::WithParamInterface<AsyncCase> {};

TEST_P(AsyncDialTest, ShowsTheProgressWindowWithTheHandleAsItsTag) {
    if (GetParam().nt) useNT();
    auto engine = makeEngine();
    ras.clearCalls();
    // 6699 is 0x1A2B, which the window must carry in its tag as hexadecimal text without a prefix.
    ras.nextHandle = 6699;
    // RAS calls go into the same log as the window's steps, so that their order relative to each
    // other can be checked.
    ras.onCall = [&](const RasCall& call) { host.log.push_back(call.function); };
    // The connection must already exist when the window opens, so the dial comes before the modal
    // loop.
    host.window.onShowModal = [&] { EXPECT_EQ(ras.connections.size(), 1u); };

    auto connection =
        engine->Connections()->AddConnection("Office", "9 555-0100", "", "joe", "pw", "", true);

    EXPECT_EQ(host.window.captions, std::vector<std::string>{"Dialing: 9 555-0100"});
    EXPECT_EQ(host.window.tags, std::vector<std::string>{"1A2B"});
    EXPECT_EQ(host.window.shown, 1);
    EXPECT_TRUE(host.pointers.empty());
    const RasCall dial = ras.callsTo("RasDialA").at(0);
    // This notifier type tells RasDial that the notifier is a window handle, to which it sends its
    // progress messages.
    EXPECT_EQ(dial.notifierType, 0xFFFFFFFFu);
    EXPECT_EQ(dial.notifier, host.window.handle);
    // The refresh goes on to make further calls, so the comparison covers just the opening steps.
    std::vector<std::string> steps(host.log.begin(), host.log.begin() + GetParam().steps.size());
    EXPECT_EQ(steps, GetParam().steps);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->hRasConn(), 6699u);
}

// The platforms differ in one step: Windows 95 lets pending events run between setting the caption
// and taking the window's handle, and NT does not.
INSTANTIATE_TEST_SUITE_P(Platforms, AsyncDialTest,
                         ::testing::Values(AsyncCase{"Windows95",
                                                     false,
                                                     {"caption", "doEvents", "handle", "RasDialA",
                                                      "doEvents", "tag", "show",
                                                      "RasEnumConnectionsA"}},
                                           AsyncCase{"WindowsNT",
                                                     true,
                                                     {"caption", "handle", "RasDialA", "doEvents",
                                                      "tag", "show", "RasEnumConnectionsA"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectModelTest, AnAsyncCallHungUpByTheWindowReturnsNothing) {
    ras.addConnection("Other", 0x10);
    auto engine = makeEngine();
    ras.nextHandle = 6699;
    // Hanging up while the window is open stands for a cancelled call. The refresh then finds no
    // 6699, and the result is null rather than an error or the unrelated connection.
    host.window.onShowModal = [&] { ras.RasHangUpA(6699); };
    EXPECT_EQ(engine->Connections()->AddConnection("Office", "555", "", "", "", "", true), nullptr);
    EXPECT_EQ(engine->Connections()->Count(), 1);
}

TEST_F(ObjectModelTest, AnAsyncDialThatFailsAtOnceShowsNoWindow) {
    auto engine = makeEngine();
    ras.fail("RasDialA", 756);
    const ras::RaisedError error = raised(
        [&] { engine->Connections()->AddConnection("Office", "555", "", "", "", "", true); });
    EXPECT_EQ(error.Number, ras::objectError(756));
    EXPECT_EQ(host.window.shown, 0);
    // The tag is set after a dial that started, so an immediate failure leaves the window without
    // one.
    EXPECT_TRUE(host.window.tags.empty());
    EXPECT_EQ(ras.countOf("RasHangUpA"), 1u);
}

TEST_F(ObjectModelTest, AFailedRefreshAfterTheDialIsRaisedWithItsCode) {
    auto engine = makeEngine();
    // The dial itself succeeds here; the refresh that follows it fails, and its code is raised
    // under AddConnection's name.
    ras.fail("RasEnumConnectionsA", 711);
    const ras::RaisedError error = raised(
        [&] { engine->Connections()->AddConnection("Office", "555", "", "", "", "", false); });
    EXPECT_EQ(error.Number, ras::objectError(711));
    EXPECT_EQ(error.Source, "Connections AddConnection Failed");
}

TEST_F(ObjectModelTest, DialEntryDialsByNameAlone) {
    ras.addEntry("Office", "555-0100", "joe", "secret");
    auto engine = makeEngine();
    ras.nextHandle = 0x99;
    auto connection = engine->PhoneEntries(0)->DialEntry(false);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->hRasConn(), 0x99u);
    const RasCall dial = ras.callsTo("RasDialA").at(0);
    EXPECT_EQ(dial.text(4, 257), "Office");
    // The entry has a number, user and password, yet all 791 bytes after the name field are zero:
    // DialEntry passes the name and none of the stored values.
    EXPECT_TRUE(dial.zero(261, 1052 - 261));
    EXPECT_EQ(dial.notifierType, 0u);
}

}  // namespace
}  // namespace rastest
