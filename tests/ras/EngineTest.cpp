// SPDX-License-Identifier: GPL-3.0-or-later
// Creating and ending the engine: the order of the first fills and their layouts, the sizes
// of every later call on both platforms, the version, the errors of its own, the end.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
#include "tests/ras/ObjectModelFixture.h"
#include "tests/support/ChildProcess.h"

namespace rastest {
namespace {

// Seeds a fake RAS with entries and connections, creates the engine, then compares the recorded
// calls, the shared ras:: objects and the errors caught by raised(). Seeding comes before
// makeEngine() because creation already reads both lists. Tests about later behaviour clear the
// call record first, so that the calls of creation don't count. The engine's state lives in
// globals and in the number of loads of RASAPI32.DLL, so the tests of the end also watch who owns
// those objects and how many loads remain.
TEST_F(ObjectModelTest, CreationFillsEachCollectionTwiceThenReadsTheVersion) {
    ras.addEntry("Office");
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();

    const std::vector<std::string> expected = {
        // PhoneEntries: created (one fill), then its Count (a second fill).
        "RasEnumEntriesA", "RasGetEntryDialParamsA", "RasEnumEntriesA", "RasGetEntryDialParamsA",
        // Connections: the same, each element with its status and four projections.
        "RasEnumConnectionsA", "RasGetConnectStatusA", "RasGetProjectionInfoA",
        "RasGetProjectionInfoA", "RasGetProjectionInfoA", "RasGetProjectionInfoA",
        "RasEnumConnectionsA", "RasGetConnectStatusA", "RasGetProjectionInfoA",
        "RasGetProjectionInfoA", "RasGetProjectionInfoA", "RasGetProjectionInfoA"};
    EXPECT_EQ(ras.sequence(), expected);
    EXPECT_EQ(engine->RASError(), ras::objRASError);
    EXPECT_EQ(engine->PhoneEntries(), ras::objPhoneEntries);
    EXPECT_EQ(engine->Connections(), ras::objConnections);
    EXPECT_EQ(engine->PhoneEntries(0)->EntryName(), "Office");
    EXPECT_EQ(engine->Connections(0)->hRasConn(), 0x42u);
}

// The sizes every call passes, per platform: start-up's fills use the Windows 95 layouts
// everywhere because the platform is not known yet; later on NT only the status is smaller,
// as every structure that carries an entry name holds the whole name.
struct SizeCase {
    // Becomes the last part of the test's name, where gtest accepts letters, digits and
    // underscores; it must also differ between the cases.
    const char* name;
    bool nt;
    DWORD entryName, conn, status, dial;
};
// gtest finds this by argument-dependent lookup and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class CallSizeTest : public ObjectModelTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CallSizeTest, EveryCallUsesTheLayoutOfThePlatform) {
    const SizeCase& p = GetParam();
    // Must come before makeEngine(), since creation reads the platform.
    if (p.nt) useNT();
    ras.addEntry("Office");
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();

    // The buffer is an array of 256 structures with the size in the first one: 264 * 256 = 67584
    // here, and 412 * 256 = 105472 for the connections below.
    for (const RasCall& c : ras.callsTo("RasEnumEntriesA")) {
        EXPECT_EQ(c.dword(0), 264u);
        EXPECT_EQ(c.cb, 67584u);
    }
    for (const RasCall& c : ras.callsTo("RasEnumConnectionsA")) {
        EXPECT_EQ(c.dword(0), 412u);
        EXPECT_EQ(c.cb, 105472u);
    }
    // 160 holds for the NT case too: lngPlatformId is still 0 during these fills, and the layouts
    // give the 64-byte status for platform 2 alone.
    for (const RasCall& c : ras.callsTo("RasGetConnectStatusA")) EXPECT_EQ(c.dword(0), 160u);

    // Drops the calls of start-up, so that the sizes below are compared with calls made after the
    // platform became known.
    ras.clearCalls();
    EXPECT_EQ(engine->PhoneEntries()->Count(), 1);
    EXPECT_EQ(engine->Connections()->Count(), 1);
    // Setting the user name goes through the dial parameter calls and AddConnection through
    // RasDialA, so these two lines produce the calls whose sizes are checked further down.
    engine->PhoneEntries(0)->setUserName("joe");
    engine->Connections()->AddConnection("Office", "555", "", "", "", "", false);

    // at(0) throws when nothing was recorded, so this also proves that Count asked RAS again
    // instead of answering from the first fill.
    const RasCall entries = ras.callsTo("RasEnumEntriesA").at(0);
    EXPECT_EQ(entries.dword(0), p.entryName);
    EXPECT_EQ(entries.cb, p.entryName * 256);
    EXPECT_TRUE(entries.reservedNull);
    EXPECT_TRUE(entries.phonebookNull);
    for (const RasCall& c : ras.callsTo("RasEnumConnectionsA")) {
        EXPECT_EQ(c.dword(0), p.conn);
        EXPECT_EQ(c.cb, p.conn * 256);
    }
    for (const RasCall& c : ras.callsTo("RasGetConnectStatusA")) EXPECT_EQ(c.dword(0), p.status);
    for (const char* f : {"RasGetEntryDialParamsA", "RasSetEntryDialParamsA"})
        for (const RasCall& c : ras.callsTo(f)) {
            EXPECT_EQ(c.dword(0), 1052u) << f;
            EXPECT_TRUE(c.phonebookNull) << f;
        }
    EXPECT_EQ(ras.callsTo("RasDialA").at(0).dword(0), p.dial);

    // The order matters as well as the sizes: each connection is asked for its projections in this
    // sequence, each with a structure of its own size.
    const std::vector<std::pair<DWORD, DWORD>> projections = {
        {RASP_Amb, 28}, {RASP_PppNbf, 48}, {RASP_PppIpx, 32}, {RASP_PppIp, 40}};
    const std::vector<RasCall> queries = ras.callsTo("RasGetProjectionInfoA");
    // A remainder would mean that a connection was left with some projections unasked, and i % 4
    // would no longer line up. The check for an empty list keeps the loop from passing without
    // comparing anything.
    ASSERT_EQ(queries.size() % 4, 0u);
    ASSERT_FALSE(queries.empty());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // With two connections read, query 5 gives 5 % 4 = 1, so it must be RASP_PppNbf with 48
        // bytes, both in the structure's first field and in the size passed beside it.
        EXPECT_EQ(queries[i].projection, projections[i % 4].first);
        EXPECT_EQ(queries[i].dword(0), projections[i % 4].second);
        EXPECT_EQ(queries[i].cb, projections[i % 4].second);
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, CallSizeTest,
                         ::testing::Values(SizeCase{"Windows95", false, 264, 412, 160, 1052},
                                           SizeCase{"WindowsNT", true, 264, 412, 64, 1052}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ini text is the system.ini the engine will see; keys left out take defaults, so "Minor=10"
// alone still yields major 4 and build 2222.
struct VersionCase {
    const char* name;
    const char* ini;
    float version;
    // For type 1 the number packs major, minor and build: 4, 10 and 2222 give 0x04, 0x0A and
    // 0x08AE, so 0x040A08AE. For type 2 it is the plain build, such as 1381.
    std::int32_t build;
    std::int32_t type;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// LC_NUMERIC as a program started under LANG=de_DE.UTF-8 has it: the decimal point is a comma.
// A locale of the test's own with only that category, compiled into a temporary folder, so
// the machine need not have German installed (localedef reads its charmap from "locales").
class DecimalCommaNumbers {
public:
    // The name of the current locale is copied into a string before anything changes, because a
    // later setlocale may overwrite the text its pointer refers to.
    DecimalCommaNumbers() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        // Static, so the folder outlives the first object and the locale is compiled once per
        // process. It must stand before built, whose initialiser writes into it.
        static const testing_support::TempDir folder;
        static const bool built = [] {
            const std::string source = folder.file("decimal-comma.src");
            testing_support::writeFile(source,
                                       "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                       "grouping 3;3\nEND LC_NUMERIC\n");
            const std::string out = folder.file("decimal-comma");
            // -c: the other categories are missing on purpose (exit status 1, warnings only).
            testing_support::run({.argv = {"localedef", "-c", "-i", source, out},
                                  .out = testing_support::Output::inherit(),
                                  .err = testing_support::Output::discard()});
            // The compiled file decides, not the exit status, which is 1 even when the locale was
            // built as intended.
            return std::filesystem::exists(out + "/LC_NUMERIC");
        }();
        ::setenv("LOCPATH", folder.path().c_str(), 1);
        // LOCPATH has to be set by now, or setlocale would not find the new locale. The decimal
        // point is read back as well, since a successful setlocale alone doesn't prove that the
        // comma is in force.
        active_ = built && std::setlocale(LC_NUMERIC, "decimal-comma") != nullptr &&
                  std::localeconv()->decimal_point == std::string(",");
    }
    // The body runs before the members are destroyed, so the old locale is back before locPath_
    // and previous_ go.
    ~DecimalCommaNumbers() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    // A copy would restore the locale a second time, possibly in the middle of another object's
    // life.
    DecimalCommaNumbers(const DecimalCommaNumbers&) = delete;
    DecimalCommaNumbers& operator=(const DecimalCommaNumbers&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    // Constructed before the constructor's body calls setenv, so it exists before LOCPATH is
    // changed.
    testing_support::ScopedEnv locPath_{"LOCPATH"};
    bool active_ = false;
};

class VersionTest : public ObjectModelTest,
                    public ::testing::WithParamInterface<std::tuple<VersionCase, bool>> {};

TEST_P(VersionTest, OSVersionReadsTheMinorVersionAsADecimalFraction) {
    const auto& [version, decimalComma] = GetParam();
    // Declared at test scope and ahead of the engine, so the comma stays in force through creation
    // and every check, and goes after the engine does.
    std::optional<DecimalCommaNumbers> numbers;
    if (decimalComma) {
        numbers.emplace();
        ASSERT_TRUE(numbers->active()) << "localedef could not build a decimal-comma locale";
    }
    // Written before the engine exists, because creation reads the version.
    root.write("system.ini", version.ini);
    auto engine = makeEngine();
    // Minor is read as the digits after the point: 51 gives 3.51, while 1 and 10 both give 4.1. A
    // parse that follows the locale would stop at the point under a decimal comma and return 3 for
    // "3.51".
    EXPECT_FLOAT_EQ(engine->OSVersion(), version.version);
    EXPECT_EQ(engine->OSBuildNumber(), version.build);
    EXPECT_EQ(engine->OSType(), version.type);
    // The same value must reach the global from which the layouts choose the size of the status
    // structure.
    EXPECT_EQ(ras::lngPlatformId, version.type);
}

// Combine crosses the five versions with both locales, which makes ten tests.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    ::testing::Combine(
        ::testing::Values(VersionCase{"Windows95", "[Windows]\nMajor=4\nMinor=0\nBuild=950\n", 4.0f,
                                      0x040003B6, 1},
                          VersionCase{"Windows98", "[Windows]\nMinor=10\n", 4.1f, 0x040A08AE, 1},
                          VersionCase{"Minor1", "[Windows]\nMinor=1\n", 4.1f, 0x040108AE, 1},
                          VersionCase{"NT351",
                                      "[Windows]\nPlatform=NT\nMajor=3\nMinor=51\nBuild=1057\n",
                                      3.51f, 1057, 2},
                          VersionCase{"NT40", "[Windows]\nPlatform=NT\n", 4.0f, 1381, 2}),
        // Whatever the user's locale says about the decimal point.
        ::testing::Values(false, true)),
    [](const auto& info) {
        // The suffix keeps the two runs of one version apart, as in NT351_C and
        // NT351_DecimalComma.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_DecimalComma" : "_C");
    });

TEST_F(ObjectModelTest, MissingRasLibraryRaises1911AfterBothCollectionsWereFilled) {
    // With an empty answer the library can't be found, and its load fails with 126, the Windows
    // code for a missing module.
    kernel::setServiceLookup([] { return std::string(); });
    ras.addEntry("Office");
    const ras::RaisedError error = raised([&] { makeEngine(); });
    EXPECT_EQ(error.Number, ras::objectError(1911));
    EXPECT_EQ(error.Source, "RAS.RASEngine");
    EXPECT_EQ(error.Description, "RAS Could Not Be Initialized. WIN32 Error: 126");
    // The objects made before the failure stay; the code is not recorded.
    EXPECT_NE(ras::objRASError, nullptr);
    EXPECT_NE(ras::objPhoneEntries, nullptr);
    EXPECT_NE(ras::objConnections, nullptr);
    EXPECT_EQ(ras::lngLastError, 0);
    // Still 0 because creation stops at the library, before it stores the platform.
    EXPECT_EQ(ras::lngPlatformId, 0);
}

TEST_F(ObjectModelTest, AnEntryThatCannotBeReadEndsTheCreationWithItsError) {
    ras.addEntry("Office");
    ras.addEntry("Home");
    ras.addEntry("Travel");
    // The failing entry is the middle one, so the test can tell what was done before it from what
    // was never reached.
    ras.readErrors["Home"] = 625;
    const ras::RaisedError error = raised([&] { makeEngine(); });
    EXPECT_EQ(error.Number, ras::objectError(625));
    EXPECT_EQ(error.Source, "EntryName Set Failed");
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(ras::lngLastError, 625);
    EXPECT_NE(ras::objRASError, nullptr);
    EXPECT_EQ(ras::objConnections, nullptr);
    EXPECT_EQ(ras.countOf("RasEnumConnectionsA"), 0u);
    // The array gets its full size before the entries are read. Slot 1 holds the object whose read
    // failed, and slot 2 was never filled.
    ASSERT_EQ(ras::arrPhoneEntries.size(), 3u);
    EXPECT_NE(ras::arrPhoneEntries[1], nullptr);
    EXPECT_EQ(ras::arrPhoneEntries[2], nullptr);
    // The flag must be down again even though an error cut the fill short.
    EXPECT_FALSE(ras::bInternalUpdate);
}

TEST_F(ObjectModelTest, AFailedCountEndsTheCreationWithTheCountError) {
    // The first fill's failure is only recorded; the Count after it raises.
    ras.fail("RasEnumEntriesA", 621, 2);
    const ras::RaisedError error = raised([&] { makeEngine(); });
    EXPECT_EQ(error.Number, ras::objectError(621));
    EXPECT_EQ(error.Source, "Connections.Count Failure");
    EXPECT_EQ(ras::lngLastError, 621);
    EXPECT_EQ(ras::objConnections, nullptr);
}

TEST_F(ObjectModelTest, AnIndexOutsideTheArraysRaisesError9) {
    auto engine = makeEngine();
    // Nothing was seeded, so even index 0 has no element. The 9 is compared as it is, without the
    // base that objectError adds.
    for (const std::int32_t index : {0, -1, 1}) {
        EXPECT_EQ(raised([&] { engine->Connections(index); }).Number, 9);
        EXPECT_EQ(raised([&] { engine->PhoneEntries(index); }).Number, 9);
    }
}

TEST_F(ObjectModelTest, TheEndHangsUpEveryConnectionListedWhenItStarts) {
    for (const HRASCONN h : {0x11u, 0x22u, 0x33u}) ras.addConnection("Office", h);
    auto engine = makeEngine();
    // A second holder of the collection, so the end has to work and clear objConnections while
    // someone outside still refers to it.
    auto kept = engine->Connections();
    ras.clearCalls();

    engine->End();

    std::vector<HRASCONN> hungUp;
    for (const RasCall& c : ras.callsTo("RasHangUpA")) hungUp.push_back(c.handle);
    // All three handles must appear although the fake drops each line once it is hung up.
    // Re-reading the list with a growing index would hang up 0x11, then find 0x33 at index 1 and
    // skip 0x22.
    EXPECT_EQ(hungUp, (std::vector<HRASCONN>{0x11, 0x22, 0x33}));
    EXPECT_TRUE(ras.connections.empty());
    EXPECT_EQ(ras::objPhoneEntries, nullptr);
    EXPECT_EQ(ras::objConnections, nullptr);
    EXPECT_EQ(ras::objRASError, nullptr);
    // A second End finds nothing left to close and must not raise 1913.
    EXPECT_NO_THROW(engine->End());
}

TEST_F(ObjectModelTest, TheEndIgnoresFailedHangUpsAndRaisesOnlyForTheLibrary) {
    ras.addConnection("Office", 0x11);
    ras.addConnection("Home", 0x22);
    auto engine = makeEngine();
    // Both hang-ups fail, so a count of 2 shows that the first failure didn't stop the loop.
    ras.fail("RasHangUpA", 753, 2);
    EXPECT_NO_THROW(engine->End());
    EXPECT_EQ(ras.countOf("RasHangUpA"), 2u);
}

TEST_F(ObjectModelTest, TheEndRaises1913WhenTheLibraryCannotBeFreed) {
    auto engine = makeEngine();
    // Someone else gave the engine's load back behind its back.
    const HMODULE module = LoadLibraryA("RASAPI32.DLL");
    ASSERT_NE(module, 0u);
    while (FreeLibrary(module) != 0) {
    }
    const ras::RaisedError error = raised([&] { engine->End(); });
    EXPECT_EQ(error.Number, ras::objectError(1913));
    EXPECT_EQ(error.Source, "RAS.RASEngine");
    EXPECT_EQ(error.Description, "RAS was not properly uninitialized. WIN32 Error: 6");
}

// Gives back every load of RASAPI32.DLL there is, so that a test can tell whether one is left.
void freeEveryLoad() {
    // Adds a load just to learn the handle, and the loop gives that one back too. With one load
    // outstanding before, FreeLibrary succeeds twice and fails the third time.
    const HMODULE module = LoadLibraryA("RASAPI32.DLL");
    ASSERT_NE(module, 0u);
    while (FreeLibrary(module) != 0) {
    }
}

// Whether a load of RASAPI32.DLL is still outstanding (and gives it back).
bool libraryStillLoaded() {
    const HMODULE module = LoadLibraryA("RASAPI32.DLL");
    // The first call undoes the load made here; the second succeeds if another one was there, and
    // takes that one away. Asking twice can therefore give true and then false.
    FreeLibrary(module);
    return FreeLibrary(module) != 0;
}

TEST_F(ObjectModelTest, ReleasingTheEngineRunsItsEnd) {
    for (const HRASCONN h : {0x11u, 0x22u}) ras.addConnection("Office", h);
    // Loads left over from elsewhere would make the last check fail, so the count starts from zero
    // before the engine takes its own.
    freeEveryLoad();
    auto engine = makeEngine();
    ras.clearCalls();

    engine.reset();

    EXPECT_EQ(ras.handlesGiven("RasHangUpA"), (std::vector<HRASCONN>{0x11, 0x22}));
    EXPECT_TRUE(ras.connections.empty());
    EXPECT_EQ(ras::objPhoneEntries, nullptr);
    EXPECT_EQ(ras::objConnections, nullptr);
    EXPECT_EQ(ras::objRASError, nullptr);
    EXPECT_FALSE(libraryStillLoaded());
}

TEST_F(ObjectModelTest, ReleasingAnEngineThatEndedDoesNothingMore) {
    ras.addConnection("Office", 0x11);
    auto engine = makeEngine();
    engine->End();
    // A line opened after End no longer belongs to the engine, so releasing it must leave this one
    // connected.
    ras.addConnection("Home", 0x22);
    ras.clearCalls();
    engine.reset();
    EXPECT_TRUE(ras.calls.empty());
    EXPECT_EQ(ras.connections.size(), 1u);
}

TEST_F(ObjectModelTest, ReleasingDropsA1913) {
    auto engine = makeEngine();
    // Takes the engine's load away after creation, so that the end run by the release meets the
    // failing FreeLibrary. The error has to stop there, since an exception leaving a destructor
    // ends the program.
    freeEveryLoad();
    ras.addConnection("Office", 0x11);
    EXPECT_NO_THROW(engine.reset());
    // The rest of the end ran all the same.
    EXPECT_EQ(ras.handlesGiven("RasHangUpA"), std::vector<HRASCONN>{0x11});
    EXPECT_EQ(ras::objConnections, nullptr);
}

TEST_F(ObjectModelTest, ReleasingAReplacedEngineLeavesTheNewOneAndItsLinesAlone) {
    ras.addEntry("Office");
    ras.addConnection("Office", 0x11);
    auto first = makeEngine();
    // As `objRASEng = std::make_shared<RASEngine>()` does: the new engine exists before the
    // old one goes.
    auto second = makeEngine();
    // Taken after the second creation, so these are the second engine's objects, which replaced
    // the first one's in the globals.
    const auto entries = ras::objPhoneEntries;
    const auto connections = ras::objConnections;
    const auto error = ras::objRASError;
    ras.clearCalls();

    first.reset();

    // The old engine must see that the globals are no longer its own; otherwise it would hang up
    // 0x11, which the new engine lists too.
    EXPECT_EQ(ras.countOf("RasHangUpA"), 0u);
    EXPECT_EQ(ras::objPhoneEntries, entries);
    EXPECT_EQ(ras::objConnections, connections);
    EXPECT_EQ(ras::objRASError, error);
    EXPECT_EQ(second->PhoneEntries()->Count(), 1);
    EXPECT_TRUE(libraryStillLoaded()) << "the second engine's load";

    // The check above gave back the load it found. If that was the last one, this release meets
    // 1913 and drops it, and the hang-up still has to happen.
    second.reset();
    // The record was last cleared before first.reset(), so a single 0x11 proves that the line was
    // hung up once in all.
    EXPECT_EQ(ras.handlesGiven("RasHangUpA"), std::vector<HRASCONN>{0x11});
    EXPECT_EQ(ras::objConnections, nullptr);
}

}  // namespace
}  // namespace rastest
