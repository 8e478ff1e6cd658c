// SPDX-License-Identifier: GPL-3.0-or-later
// The error scheme: offset numbers, the error object and its texts, the refusal of writes to
// write-protected properties outside a refresh.
#include <ostream>
#include <string>

#include "platform/win32/Ansi.h"
#include "tests/ras/ObjectModelFixture.h"

namespace rastest {
namespace {

// Follows an error code from the shared lngLastError to what a caller sees: the offset number, the
// recorded code and its text. RASError objects read that shared state, so a test sets the code or
// calls recordError first and can then ask a newly made object. Codes below 600 are answered from
// fixed texts, while the RAS codes tried here go to RasGetErrorStringA. The last tests check that
// a refused write raises and records 1111 but leaves the objects as they were.
TEST(ObjectErrorNumber, IsTheCodePlusTheBaseIn32BitSignedArithmetic) {
    // The base is 0x80040000 and 1111 is 0x457, so the sum is 0x80040457, which is negative when
    // read as a signed 32-bit number.
    EXPECT_EQ(ras::objectError(1111), -2147220393);
    EXPECT_EQ(ras::objectError(1111), static_cast<std::int32_t>(0x80040457u));
    EXPECT_EQ(ras::objectError(676), static_cast<std::int32_t>(0x800402A4u));
}

struct TextCase {
    std::int32_t code;
    std::string text;
};

class ErrorTextTest : public ObjectModelTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ErrorTextTest, CodesBelow600HaveFixedTextsAndCallNothing) {
    // Set directly rather than through recordError, so that the text is looked up from the code
    // alone.
    ras::lngLastError = GetParam().code;
    EXPECT_EQ(ras::RASError().fcnRASErrorString(), GetParam().text);
    EXPECT_EQ(ras.countOf("RasGetErrorStringA"), 0u);
    // Asking for the text must not change the code it is asked about.
    EXPECT_EQ(ras::lngLastError, GetParam().code);
}

const char* const kUnexpected =
    "Unexpected Error. See WIN32 SDK More Information On This Error Number!!!";
// 599 is the last code before the RAS range, and 0 and -5 show that zero and negative codes take
// the general text as well.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTest,
    ::testing::Values(TextCase{0, kUnexpected}, TextCase{-5, kUnexpected},
                      TextCase{120, "Function Is Not Supported On This Version of Windows."},
                      TextCase{599, kUnexpected}));

TEST_F(ObjectModelTest, ErrorTextOfARasCodeIsTheWhole256CharacterBuffer) {
    ras::lngLastError = 676;
    const std::string text = ras::RASError().fcnRASErrorString();
    // The message has 17 characters, so with its NUL 238 spaces remain. A caller who wants the
    // bare message has to cut at the NUL.
    ASSERT_EQ(text.size(), 256u);
    const std::string message = "The line is busy.";
    EXPECT_EQ(text.substr(0, message.size()), message);
    EXPECT_EQ(text[message.size()], '\0');
    EXPECT_EQ(text.substr(message.size() + 1), std::string(256 - message.size() - 1, ' '));

    // 256 characters of spaces, each given the four bytes a character can take in UTF-8.
    const RasCall call = ras.callsTo("RasGetErrorStringA").at(0);
    EXPECT_EQ(call.code, 676u);
    EXPECT_EQ(call.bufferSize, 1024u);
    // The buffer goes in full of spaces, which is where the padding after the NUL comes from.
    EXPECT_EQ(call.block, std::vector<unsigned char>(1024, ' '));
}

// The buffer counts characters, not bytes: a system text with letters beyond ASCII comes
// back whole with as many spaces as make 256 characters, up to the 255 that leave room for
// the NUL.
struct WideTextCase {
    const char* label;
    std::string message;  // empty: the call fails
    // How often the message is repeated, not its length in bytes: 200 umlauts take 400 bytes.
    std::size_t characters;
};
void PrintTo(const WideTextCase& c, std::ostream* os) { *os << c.label; }

class WideErrorTextTest : public ObjectModelTest,
                          public ::testing::WithParamInterface<WideTextCase> {};

TEST_P(WideErrorTextTest, IsTheTextItsNulAndSpacesTo256Characters) {
    const WideTextCase& c = GetParam();
    std::string message;
    for (std::size_t i = 0; i < c.characters; ++i) message += c.message;
    ras.errorTexts[678] = message;
    ras::lngLastError = 678;
    const std::string text = ras::RASError().fcnRASErrorString();
    // 256 characters leave no place for the NUL. This holds for plain ASCII too, although its 256
    // bytes would fit easily into the 1024 passed, because the limit counts characters.
    if (c.characters >= 256) {
        EXPECT_EQ(text, "Call To RasGetErrorString Failed. Error Retrieving The Error String!!!");
        return;
    }
    ASSERT_GT(text.size(), message.size());
    EXPECT_EQ(text.substr(0, message.size()), message);
    EXPECT_EQ(text[message.size()], '\0');
    // 200 characters leave 255 - 200 = 55 spaces, and 255 leave none, so the text then ends with
    // its NUL.
    EXPECT_EQ(text.substr(message.size() + 1), std::string(255 - c.characters, ' '));
    // size() would be larger here for anything beyond ASCII: 255 euro signs and the NUL are 766
    // bytes but 256 characters.
    EXPECT_EQ(win32::utf8Length(text), 256u);
}

INSTANTIATE_TEST_SUITE_P(Texts, WideErrorTextTest,
                         ::testing::Values(WideTextCase{"Umlauts", "\xC3\xBC", 200},
                                           WideTextCase{"UmlautsFillingTheBuffer", "\xC3\xBC", 255},
                                           WideTextCase{"EurosFillingTheBuffer", "\xE2\x82\xAC",
                                                        255},
                                           WideTextCase{"AsciiFillingTheBuffer", "a", 255},
                                           WideTextCase{"NoRoomForTheNul", "\xC3\xBC", 256},
                                           WideTextCase{"AsciiWithNoRoomForTheNul", "a", 256}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ObjectModelTest, ErrorTextWhenTheSystemCannotGiveIt) {
    // Not below 600, so the system is asked and its failure can show.
    ras::lngLastError = 700;
    ras.fail("RasGetErrorStringA", 87);
    EXPECT_EQ(ras::RASError().fcnRASErrorString(),
              "Call To RasGetErrorString Failed. Error Retrieving The Error String!!!");
}

TEST_F(ObjectModelTest, RecordingAnErrorKeepsTheCodeAndItsText) {
    ras::recordError(678);
    ras::RASError error;
    EXPECT_EQ(error.ErrorNumber(), 678);
    EXPECT_EQ(error.Description(), error.fcnRASErrorString());
    // The message has 19 characters and the twentieth is the NUL, so the recorded description
    // keeps the buffer as it came instead of trimming it.
    EXPECT_EQ(error.Description().substr(0, 20), std::string("There is no answer.", 19) + '\0');
    error.Clear();
    EXPECT_EQ(error.ErrorNumber(), 0);
    // Empty, not the general text that fcnRASErrorString gives for code 0: Clear wipes the
    // description itself.
    EXPECT_EQ(error.Description(), "");
}

class WriteProtectionTest : public ObjectModelTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(WriteProtectionTest, WriteOutsideARefreshIsRefusedWith1111) {
    ras.addEntry("Office");
    ras.addConnection("Office", 0x42);
    auto engine = makeEngine();
    // Both objects are fetched before the record is cleared, so that reaching them can't add calls
    // to the ones checked at the end.
    auto connection = engine->Connections(0);
    auto entry = engine->PhoneEntries(0);
    ras.clearCalls();
    // Starts from 0, so the 1111 found later must come from the refused write.
    ras::lngLastError = 0;

    const std::string property = GetParam();
    const ras::RaisedError error = raised([&] {
        if (property == "Connection.hRasConn") connection->sethRasConn(7);
        if (property == "Connection.EntryName") connection->setEntryName("Other");
        if (property == "Connection.Index") connection->setIndex(5);
        if (property == "PhoneEntry.EntryName") entry->setEntryName("Other");
        if (property == "PhoneEntry.Index") entry->setIndex(5);
    });
    // This is objectError(1111) written out; the recorded number below is the plain code without
    // the base.
    EXPECT_EQ(error.Number, -2147220393);
    EXPECT_EQ(error.Source, "Property Not Updateable");
    EXPECT_EQ(error.Description, "RAS Failure");
    EXPECT_EQ(engine->RASError()->ErrorNumber(), 1111);
    // 1111 is not below 600, yet its text is a fixed one: the empty call record at the end shows
    // that RAS wasn't asked for it.
    EXPECT_EQ(engine->RASError()->Description(), "Property Not Updateable");

    // Nothing changed and nothing was asked of RAS.
    EXPECT_EQ(connection->hRasConn(), 0x42u);
    EXPECT_EQ(connection->EntryName(), "Office");
    EXPECT_EQ(connection->Index(), 0);
    EXPECT_EQ(entry->EntryName(), "Office");
    EXPECT_EQ(entry->Index(), 0);
    EXPECT_TRUE(ras.calls.empty());
}

// Each string must match a comparison in the test body exactly, as that is what selects the
// setter.
INSTANTIATE_TEST_SUITE_P(Properties, WriteProtectionTest,
                         ::testing::Values("Connection.hRasConn", "Connection.EntryName",
                                           "Connection.Index", "PhoneEntry.EntryName",
                                           "PhoneEntry.Index"));

}  // namespace
}  // namespace rastest
