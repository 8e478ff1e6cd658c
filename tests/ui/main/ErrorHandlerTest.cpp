// SPDX-License-Identifier: GPL-3.0-or-later
// fcnErrorHandler with the real error texts of the RAS stand-in: each case shows one stop box
// with its text and title, and clears the RAS error object or leaves it as it was.
#include "platform/desktop/QtDesktop.h"
#include "ras/RASError.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace uitest {
namespace {

// Hands the main window's error handler one raised error at a time, then checks the message box
// and the RAS error object. Two numbers take part: the raised one, passed in a RaisedError, and
// the recorded one, left in the ras globals beforehand. Each test writes a phonebook, starts the
// window, records an error, queues an OK answer and only then calls the handler. The parameter
// table covers text, title and clearing; two single tests pin the literal text for 6 and the
// padded buffer behind a system text.
enum class Text { System, System630, System6, Fixed };

// The two numbers are separate because they can differ: NoRas1911 raises 1911 over a recorded 676,
// and the error object must still say 676 afterwards.
struct ErrorCase {
    const char* name;
    std::int32_t raised;    // the current error's number
    std::int32_t recorded;  // what the object model recorded before raising it
    std::string description = "RAS Failure";
    Text text = Text::System;
    QString fixed;  // Text::Fixed
    QString title;
    bool cleared = true;
};

// MainWindowTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ErrorHandler : public MainWindowTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorHandler, ShowsOneStopBoxAndClearsAsItsCaseSays) {
    const ErrorCase& c = GetParam();
    phonebook({"Work"});
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);

    if (c.recorded == 1111) {
        ras::lngLastError = 1111;
        ras::strLastError = "Property Not Updateable";
    } else {
        ras::recordError(c.recorded);
    }
    // Copied before the handler runs, because clearing the error object empties the description
    // this is compared with.
    const QString recordedText = QString::fromStdString(ras::strLastError);
    const QString systemText = desktop::boxText(recordedText);

    desk.answerMsgBox(desktop::vbOK);
    w.fcnErrorHandler(ras::RaisedError(c.raised, "source", c.description));

    ASSERT_EQ(desk.boxes().size(), 1u);
    const auto& box = desk.boxes()[0];
    EXPECT_EQ(box.buttons, 16);
    EXPECT_EQ(box.title, c.title);
    switch (c.text) {
        case Text::System:
            // Both sides go through boxText, since the prompt may still carry the whole padded
            // buffer.
            EXPECT_EQ(desktop::boxText(box.prompt), systemText);
            break;
        case Text::System630:
            ASSERT_FALSE(systemText.isEmpty());
            // The prompt is compared as it stands: the text must be cut before the advice is
            // added, or the advice would land behind the NUL and not be shown.
            EXPECT_EQ(box.prompt,
                      systemText + "\n\nCheck that your modem is plugged in and switched on");
            EXPECT_EQ(ui::strResult, box.prompt);
            break;
        case Text::System6:
            EXPECT_EQ(box.prompt, systemText +
                                      "\r\nOften The Result Of An Invalid Connection Handle"
                                      "\r\nRefresh Connections And Try Again If Necessary");
            break;
        case Text::Fixed:
            EXPECT_EQ(box.prompt, c.fixed);
            break;
    }
    const auto error = w.objRASEng->RASError();
    if (c.cleared) {
        EXPECT_EQ(error->ErrorNumber(), 0);
        EXPECT_EQ(error->Description(), "");
    } else {
        EXPECT_EQ(error->ErrorNumber(), c.recorded);
        EXPECT_EQ(QString::fromStdString(error->Description()), recordedText);
    }
}

using ras::objectError;
const QString kUnexpected =
    QStringLiteral("Unexpected Error. See WIN32 SDK More Information On This Error Number!!!");

// objectError(n) is -2147221504 + n, so 751 is raised as -2147220753. For 750 the title has the
// bare number and the object is cleared; for 751, one past the range, the title keeps the raw
// number, the description is shown and the object stays. Plain 5 has no offset and is treated
// likewise. Names must be unique and alphanumeric, as gtest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorHandler,
    ::testing::Values(
        ErrorCase{"HardwareFailure630",
                  objectError(630),
                  630,
                  "RAS Failure",
                  Text::System630,
                  {},
                  "Error: 630",
                  true},
        ErrorCase{"PortOpen602",
                  objectError(602),
                  602,
                  "RAS Failure",
                  Text::System,
                  {},
                  "Error: 602",
                  true},
        ErrorCase{"RangeEnd750",
                  objectError(750),
                  750,
                  "RAS Failure",
                  Text::System,
                  {},
                  "Error: 750",
                  true},
        ErrorCase{"PastRange751", objectError(751), 751, "RAS Failure", Text::Fixed, "RAS Failure",
                  "Error: -2147220753", false},
        ErrorCase{"NotSupported120", objectError(120), 120, "RAS Failure", Text::Fixed,
                  "Function Is Not Supported On This Version of Windows.", "Error: 120", true},
        ErrorCase{"NotUpdateable1111", objectError(1111), 1111, "RAS Failure", Text::Fixed,
                  "RAS Failure", "Error: -2147220393", false},
        ErrorCase{"InvalidHandle6",
                  objectError(6),
                  6,
                  "RAS Failure",
                  Text::System6,
                  {},
                  "Error: 6",
                  true},
        ErrorCase{"NoRas1911", objectError(1911), 676,
                  "RAS Could Not Be Initialized. WIN32 Error: 126", Text::Fixed,
                  "Ras is not Properly Configured on this machine", "Error: 1911", false},
        ErrorCase{"NoVersion1912", objectError(1912), 676,
                  "GetVersionEx Failed With WIN32 Error: 122", Text::Fixed,
                  "Could not determine Windows version on this machine", "Error: 1912", false},
        ErrorCase{"NotReleased1913", objectError(1913), 676,
                  "RAS was not properly uninitialized. WIN32 Error: 6", Text::Fixed,
                  "RAS was not properly deinitialized", "Error: 1913", false},
        ErrorCase{"RunTimeError5", 5, 676, "Invalid procedure call or argument", Text::Fixed,
                  "Invalid procedure call or argument", "Error: 5", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The InvalidHandle6 case compares with whatever text was recorded, so it would accept another
// wording; this test holds the wording itself.
TEST_F(MainWindowTest, InvalidHandleBelowTheRasRangeShowsTheUnexpectedErrorLine) {
    phonebook({"Work"});
    ui::FrmMain& w = start();
    ras::recordError(6);
    desk.answerMsgBox(desktop::vbOK);
    w.fcnErrorHandler(ras::RaisedError(objectError(6), "Connections.Count Failure", "RAS Failure"));
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_TRUE(desk.boxes()[0].prompt.startsWith(kUnexpected + "\r\n"));
}

TEST_F(MainWindowTest, SystemTextInTheBoxEndsAtItsNul) {
    phonebook({"Work"});
    ui::FrmMain& w = start();
    ras::recordError(676);
    ASSERT_EQ(ras::strLastError.size(), 256u) << "the whole padded buffer is the description";
    desk.answerMsgBox(desktop::vbOK);
    w.fcnErrorHandler(ras::RaisedError(objectError(676), "s", "RAS Failure"));
    const QString prompt = desk.boxes().at(0).prompt;
    // The prompt keeps all 256 characters, padding included; only boxText gives the part a user
    // sees, which must be neither empty nor padded.
    EXPECT_EQ(prompt.size(), 256);
    const QString shown = desktop::boxText(prompt);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.endsWith(QLatin1Char(' ')));
    EXPECT_EQ(desk.boxes().at(0).title, QStringLiteral("Error: 676"));
}

}  // namespace
}  // namespace uitest
