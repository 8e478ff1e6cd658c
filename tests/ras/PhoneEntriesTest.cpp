// SPDX-License-Identifier: GPL-3.0-or-later
// Phonebook entries: reading and writing dial parameters with their placeholders and
// read-back rules, the failure in the middle of a refresh, the entry dialogs.
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/ras/ObjectModelFixture.h"

namespace rastest {
namespace {

// Offsets of the 1052-byte dial parameters, written out independently of the object model.
constexpr std::size_t kEntry = 4, kPhone = 261, kCallback = 390, kUser = 519, kPassword = 776,
                      kDomain = 1033;

// Creating the engine already reads the phonebook, so the entries can be taken by index without
// asking for Count first. Each entry's dial parameters come from its own RasGetEntryDialParamsA
// call.
TEST_F(ObjectModelTest, AnEntryReadsItsDialParameters) {
    FakeEntry& e = ras.addEntry("Office", "555-0100", "joe", "secret");
    e.callbackNumber = "555-0199";
    e.domain = "CORP";
    FakeEntry& nopw = ras.addEntry("Home", "555-0200", "ann");
    // Without a saved password the entry shows a placeholder text in its place, while the user
    // name is still read as usual.
    nopw.passwordSaved = false;
    auto engine = makeEngine();

    auto office = engine->PhoneEntries(0);
    EXPECT_EQ(office->EntryName(), "Office");
    EXPECT_EQ(office->PhoneNumber(), "555-0100");
    EXPECT_EQ(office->CallbackNumber(), "555-0199");
    EXPECT_EQ(office->UserName(), "joe");
    EXPECT_EQ(office->Password(), "secret");
    EXPECT_EQ(office->Domain(), "CORP");
    EXPECT_EQ(office->Index(), 0);
    auto home = engine->PhoneEntries(1);
    EXPECT_EQ(home->UserName(), "ann");
    EXPECT_EQ(home->Password(), "Password Not Available");
    EXPECT_EQ(home->Index(), 1);

    // The request carries the entry name and nothing else: the 791 bytes from offset 261 to the
    // end of the 1052 must be zero, so no value left from another entry can be taken for an
    // answer.
    const RasCall read = ras.callsTo("RasGetEntryDialParamsA").at(0);
    EXPECT_EQ(read.text(kEntry, 257), "Office");
    EXPECT_TRUE(read.zero(kPhone, 1052 - kPhone));
}

TEST_F(ObjectModelTest, Code120GivesPlaceholdersAndRecordsNothing) {
    ras.addEntry("Office", "555-0100", "joe", "secret");
    ras.addEntry("Old");
    // Code 120 on a read counts as "not supported", not as a failure: the refresh goes on, the
    // entry keeps its name and its other fields get placeholders. Compare code 623 in the next
    // test, which stops the refresh and raises.
    ras.readErrors["Old"] = 120;
    auto engine = makeEngine();
    ASSERT_EQ(engine->PhoneEntries()->Count(), 2);
    auto old = engine->PhoneEntries(1);
    for (const std::string& value : {old->PhoneNumber(), old->CallbackNumber(), old->UserName(),
                                     old->Password(), old->Domain()})
        EXPECT_EQ(value, "Not Available");
    EXPECT_EQ(old->EntryName(), "Old");
    EXPECT_EQ(ras::lngLastError, 0);
    EXPECT_EQ(ras::strLastError, "");
}

TEST_F(ObjectModelTest, AFailureInTheMiddleOfARefreshLeavesLaterSlotsEmpty) {
    for (const char* name : {"A", "B", "C", "D"}) ras.addEntry(name);
    auto engine = makeEngine();
    ASSERT_EQ(engine->PhoneEntries()->Count(), 4);
    // Removing D and failing B separates the stages of a refresh. The enumeration now gives A, B
    // and C, so the array has three slots; A is read, B fails, and C is never reached.
    ras.phonebook.pop_back();
    ras.readErrors["B"] = 623;

    const ras::RaisedError error = raised([&] { engine->PhoneEntries()->Count(); });
    EXPECT_EQ(error.Number, ras::objectError(623));
    EXPECT_EQ(error.Source, "EntryName Set Failed");
    // The raised description is a fixed text. The text that belongs to the code is found on
    // RASError, whose Description and fcnRASErrorString must agree.
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(engine->RASError()->ErrorNumber(), 623);
    EXPECT_EQ(engine->RASError()->Description(), engine->RASError()->fcnRASErrorString());

    // The array was replaced: three slots, the failed entry with placeholders, then nothing.
    ASSERT_EQ(ras::arrPhoneEntries.size(), 3u);
    EXPECT_EQ(engine->PhoneEntries(0)->EntryName(), "A");
    EXPECT_EQ(engine->PhoneEntries(1)->UserName(), "Not Available");
    EXPECT_EQ(engine->PhoneEntries(2), nullptr);
    // The refresh ended by raising, and the flag still has to be down, or later code would believe
    // an update was under way.
    EXPECT_FALSE(ras::bInternalUpdate);
    // The count is still the earlier one: a refresh that changes nothing (603) shows it.
    ras.fail("RasEnumEntriesA", 603);
    EXPECT_EQ(engine->PhoneEntries()->Count(), 4);
}

TEST_F(ObjectModelTest, WritingOneDialParameterWritesTheWholeBlock) {
    FakeEntry& e = ras.addEntry("Office", "555-0100", "joe", "secret");
    e.callbackNumber = "";
    e.domain = "";
    auto engine = makeEngine();
    // Forgets the reads made while the engine was created, so the sequence below shows what the
    // let alone does.
    ras.clearCalls();

    engine->PhoneEntries(0)->setUserName("ann");

    // One write and no read: the let builds the block from the values the entry already holds,
    // with the new user name among them. Taking the entry by index makes no RAS call either.
    ASSERT_EQ(ras.sequence(), std::vector<std::string>{"RasSetEntryDialParamsA"});
    const RasCall& write = ras.calls.at(0);
    EXPECT_EQ(write.block.size(), 1052u);
    EXPECT_EQ(write.dword(0), 1052u);
    EXPECT_TRUE(write.phonebookNull);
    // Zero asks RAS to keep the password given in the block rather than remove the stored one.
    // With any other value, changing the user name would lose the password.
    EXPECT_EQ(write.flag, 0);
    EXPECT_EQ(write.text(kEntry, 257), "Office");
    EXPECT_EQ(write.text(kPhone, 129), "555-0100");
    EXPECT_EQ(write.text(kUser, 257), "ann");
    EXPECT_EQ(write.text(kPassword, 257), "secret");
    // An empty callback number and domain stay all zero bytes.
    EXPECT_TRUE(write.zero(kCallback, 129));
    EXPECT_TRUE(write.zero(kDomain, 16));
    EXPECT_EQ(ras.findEntry("Office")->userName, "ann");
    EXPECT_EQ(engine->PhoneEntries(0)->UserName(), "ann");
    EXPECT_EQ(engine->PhoneEntries(0)->Password(), "secret");
}

TEST_F(ObjectModelTest, ValuesLongerThanTheirFieldsAreCutAndNeverSpillIntoTheNext) {
    ras.addEntry("Office", "555-0100", "joe", "secret");
    auto engine = makeEngine();
    auto entry = engine->PhoneEntries(0);
    ras.clearCalls();

    entry->setUserName(std::string(300, 'u'));
    // A field of n bytes holds n - 1 characters and the closing NUL. The 257-byte user name keeps
    // 256 of the 300 letters, and the 16-byte domain keeps 15 of its 19 characters, ending in the
    // hyphen.
    entry->setDomain("EXAMPLE-DOMAIN-NAME");

    const RasCall& write = ras.calls.back();
    // Each copy is bounded by its own field, so the later ones are intact whatever the order.
    EXPECT_EQ(write.text(kUser, 257), std::string(256, 'u'));
    EXPECT_EQ(write.text(kPassword, 257), "secret");
    EXPECT_EQ(write.text(kDomain, 16), "EXAMPLE-DOMAIN-");
    EXPECT_EQ(write.text(kPhone, 129), "555-0100");
    // The entry shows the cut value, the same as the phonebook got, and not the longer text it was
    // given.
    EXPECT_EQ(entry->UserName(), std::string(256, 'u'));
    EXPECT_EQ(entry->Domain(), "EXAMPLE-DOMAIN-");
}

// The placeholder is text for display and must never be stored as a password. Setting the user
// name writes the whole block, so the password field has to go out as zero bytes while the entry
// shows a placeholder.
TEST_F(ObjectModelTest, UserNameThenPasswordOnAnEntryWithoutASavedPassword) {
    FakeEntry& e = ras.addEntry("Office", "555-0100", "");
    e.passwordSaved = false;
    auto engine = makeEngine();
    auto entry = engine->PhoneEntries(0);
    ASSERT_EQ(entry->Password(), "Password Not Available");

    entry->setUserName("joe");
    EXPECT_EQ(entry->Password(), "Not Available");
    EXPECT_EQ(ras.findEntry("Office")->password, "");
    EXPECT_TRUE(ras.calls.back().zero(kPassword, 257));
    EXPECT_EQ(ras.calls.back().flag, 0);
    // The phonebook keeps that empty password and says so, as the stand-in does.
    EXPECT_TRUE(ras.findEntry("Office")->passwordSaved);
    // Count reads the phonebook again. The password now counts as saved and is empty, so the new
    // element gives an empty string where the old one gave a placeholder.
    ASSERT_EQ(engine->PhoneEntries()->Count(), 1);
    EXPECT_EQ(engine->PhoneEntries(0)->Password(), "");

    // This entry was taken before the refresh replaced the array. It still writes to Office, and
    // its block carries the user name "joe" set earlier.
    entry->setPassword("secret");
    EXPECT_EQ(entry->Password(), "secret");
    EXPECT_EQ(ras.findEntry("Office")->password, "secret");
    EXPECT_EQ(ras.findEntry("Office")->userName, "joe");
}

// A failed write: each let has its own source; 120 gives placeholders, any other code shows
// what the phonebook still holds.
struct LetCase {
    // Serves twice: as the Source the raised error must have, and as the stem of the test's name.
    const char* source;
    std::function<void(ras::PhoneEntry&)> let;
};

// The let by its source, not by the bytes of the function object.
void PrintTo(const LetCase& c, std::ostream* os) { *os << c.source; }

// The parameter is a pair of let and error code. Five lets and two codes give ten tests.
class DialParameterLetTest : public ObjectModelTest,
                             public ::testing::WithParamInterface<std::tuple<LetCase, DWORD>> {};

TEST_P(DialParameterLetTest, AFailedWriteRaisesWithTheLetsSource) {
    const auto& [let, code] = GetParam();
    FakeEntry& e = ras.addEntry("Office", "555-0100", "joe", "secret");
    e.domain = "CORP";
    auto engine = makeEngine();
    auto entry = engine->PhoneEntries(0);
    // Set only after the engine has read the entry, and keyed by the entry's name, so the first
    // read succeeds and the write is what fails.
    ras.writeErrors["Office"] = code;

    const ras::RaisedError error = raised([&] { let.let(*entry); });
    EXPECT_EQ(error.Number, ras::objectError(static_cast<std::int32_t>(code)));
    EXPECT_EQ(error.Source, let.source);
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(engine->RASError()->ErrorNumber(), static_cast<std::int32_t>(code));
    if (code == 120) {
        for (const std::string& value : {entry->PhoneNumber(), entry->CallbackNumber(),
                                         entry->UserName(), entry->Password(), entry->Domain()})
            EXPECT_EQ(value, "Not Available");
    } else {
        // The attempted value must not stay in the entry after a failed write. The callback number
        // was never set, so it reads as empty and not as a placeholder.
        EXPECT_EQ(entry->PhoneNumber(), "555-0100");
        EXPECT_EQ(entry->UserName(), "joe");
        EXPECT_EQ(entry->Password(), "secret");
        EXPECT_EQ(entry->Domain(), "CORP");
        EXPECT_EQ(entry->CallbackNumber(), "");
    }
}

// Each let writes a value that differs from what the phonebook holds, such as "x" against "joe",
// so a refused value left in the entry would show up in the checks.
const LetCase kLets[] = {
    {"PhoneNumber Set Failed", [](ras::PhoneEntry& e) { e.setPhoneNumber("1"); }},
    {"CallbackNumber Set Failed", [](ras::PhoneEntry& e) { e.setCallbackNumber("2"); }},
    {"UserName Set Failed", [](ras::PhoneEntry& e) { e.setUserName("x"); }},
    {"Password Set Failed", [](ras::PhoneEntry& e) { e.setPassword("y"); }},
    {"Domain Set Failed", [](ras::PhoneEntry& e) { e.setDomain("z"); }},
};

INSTANTIATE_TEST_SUITE_P(Lets, DialParameterLetTest,
                         ::testing::Combine(::testing::ValuesIn(kLets),
                                            ::testing::Values(DWORD{624}, DWORD{120})),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // the source is cut at its first space: "PhoneNumber Set Failed" with
                             // 624 becomes PhoneNumber_624. The code keeps the two runs of one let
                             // apart.
                             const std::string source = std::get<0>(info.param).source;
                             return source.substr(0, source.find(' ')) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Names longer than the 20 bytes of the NT 3.x name fields, on Windows NT after start-up:
// each reaches EntryName whole and names its entry in every call that carries it.
struct LongNameCase {
    // Names the test and stands for the value in messages, since the entry names themselves
    // contain spaces, bytes outside ASCII or 256 letters.
    const char* label;
    std::string name;
};
void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.label; }

class LongNameOnNTTest : public ObjectModelTest,
                         public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(LongNameOnNTTest, ReachesEntryNameWholeAndNamesItsEntry) {
    const std::string& name = GetParam().name;
    useNT();
    ras.addEntry("Office");
    ras.addEntry(name, "555-0199", "joe", "secret");
    auto engine = makeEngine();
    // Confirms that the platform written before the engine was created took effect. Otherwise the
    // test could pass without ever running as Windows NT.
    ASSERT_EQ(engine->OSType(), 2);
    ras.clearCalls();

    ASSERT_EQ(engine->PhoneEntries()->Count(), 2);
    auto entry = engine->PhoneEntries(1);
    EXPECT_EQ(entry->EntryName(), name);
    EXPECT_EQ(entry->UserName(), "joe");
    // Count has just read both entries in order, so the last read belongs to the long name at
    // index 1.
    EXPECT_EQ(ras.callsTo("RasGetEntryDialParamsA").back().text(kEntry, 257), name);

    entry->setPassword("new secret");
    EXPECT_EQ(ras.callsTo("RasSetEntryDialParamsA").back().text(kEntry, 257), name);
    EXPECT_EQ(ras.findEntry(name)->password, "new secret");

    // The name has to survive two more steps: into the dial block, and from there into the
    // connection that the dial returns.
    auto connection = entry->DialEntry(false);
    EXPECT_EQ(ras.callsTo("RasDialA").back().dialFields().entry, name);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->EntryName(), name);
}

// The ASCII name has 24 bytes. The two longest fill all 256 usable bytes of the 257-byte field; in
// the last one, 254 letters and a two-byte character end exactly at that limit, so a cut made one
// byte early would lose the whole character.
INSTANTIATE_TEST_SUITE_P(
    Names, LongNameOnNTTest,
    ::testing::Values(LongNameCase{"Ascii", "A Rather Long Entry Name"},
                      // 20 letters in 22 bytes: the NT 3.x field gave back 18 of them.
                      LongNameCase{"NonAscii", "Z\xC3\xBCrich B\xC3\xBCro Nr 12345"},
                      LongNameCase{"Longest", std::string(256, 'n')},
                      LongNameCase{"LongestNonAscii", std::string(254, 'n') + "\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ObjectModelTest, AddEntryOpensTheNewEntryDialogThenRefreshes) {
    ras.addEntry("Office");
    auto engine = makeEngine();
    // Plays the user's part in the dialog: the entry is added while the call runs, and 0 reports
    // success. The enumeration must come after it, or "New" would be missing at index 1.
    ras.onCreateEntry = [](ScriptedRasApi& api) {
        api.addEntry("New");
        return DWORD{0};
    };
    ras.clearCalls();
    engine->PhoneEntries()->AddEntry();
    const RasCall& create = ras.calls.at(0);
    EXPECT_EQ(create.function, "RasCreatePhonebookEntryA");
    EXPECT_EQ(create.owner, 0u);
    // This call passes an empty phonebook path, where the edit and write calls pass null.
    EXPECT_FALSE(create.phonebookNull);
    EXPECT_EQ(create.phonebook, "");
    EXPECT_EQ(ras.calls.at(1).function, "RasEnumEntriesA");
    EXPECT_EQ(engine->PhoneEntries(1)->EntryName(), "New");

    // A code from the dialog call is raised under AddEntry's own Source and recorded.
    ras.fail("RasCreatePhonebookEntryA", 621);
    const ras::RaisedError error = raised([&] { engine->PhoneEntries()->AddEntry(); });
    EXPECT_EQ(error.Number, ras::objectError(621));
    EXPECT_EQ(error.Source, "PhoneEntries AddEntry Failed");
    EXPECT_EQ(ras::lngLastError, 621);
}

TEST_F(ObjectModelTest, EditEntryKeepsTheOldNameAndReadsNothingAgain) {
    ras.addEntry("Office");
    auto engine = makeEngine();
    ras.onEditEntry = [](ScriptedRasApi& api, const std::string& name) {
        api.findEntry(name)->name = "Renamed";
        return DWORD{0};
    };
    ras.clearCalls();
    auto entry = engine->PhoneEntries(0);
    entry->EditEntry();
    // Only the edit call is made. The element therefore keeps the name "Office" although the
    // phonebook now says "Renamed"; a later refresh is needed to see the change.
    ASSERT_EQ(ras.calls.size(), 1u);
    EXPECT_EQ(ras.calls[0].owner, 0u);
    EXPECT_TRUE(ras.calls[0].phonebookNull);
    EXPECT_EQ(ras.calls[0].entryName, "Office");
    EXPECT_EQ(entry->EntryName(), "Office");

    // With the script gone, the entry still asks for "Office", which the phonebook no longer has,
    // so the second edit fails with 623.
    ras.onEditEntry = nullptr;
    const ras::RaisedError error = raised([&] { entry->EditEntry(); });
    EXPECT_EQ(error.Number, ras::objectError(623));
    EXPECT_EQ(error.Source, "EditEntry Method Failed");
    EXPECT_EQ(ras::lngLastError, 623);
}

}  // namespace
}  // namespace rastest
