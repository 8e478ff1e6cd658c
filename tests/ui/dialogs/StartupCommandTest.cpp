// SPDX-License-Identifier: GPL-3.0-or-later
// The Startup Options command over a real Startup folder in a temporary system root, the real
// registry hive and the real dialog; the scripted desktop answers the dialog and the question
// and records whether the tray program was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/shell/ShellLink.h"
#include "settings/Settings.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempSystemRoot.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Registry key whose StartUp value prepare() sets, deletes or points at a loop of links, so each
// case decides which folder the registry names.
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const QString kQuestion = QStringLiteral("Would you like to have an Icon in the Taskbar tray now?");
// The /old/ targets differ from the strAppPath targets a new shortcut gets, so comparing a file
// with this text tells an untouched shortcut from a rewritten one.
const std::string kOldTelvaneLink = "[Shortcut]\nTarget=/old/Telvane.exe\nArguments=\n";
const std::string kOldTraylarkLink = "[Shortcut]\nTarget=/old/Traylark.exe\nArguments=\n";

// What is in place before the command runs: which of the two shortcuts exist, a registry without
// the StartUp value, or a named folder in which the look for a shortcut ends in an error.
enum class Start { Neither, TelvaneOnly, TraylarkOnly, Both, RegistryMissing, TestFails };
// The order matters: None, Tel and Icon are 0, 1 and 2 and are cast to an index into optStartup.
// Closed is 3 and has no option, so the script must handle it before the cast.
enum class Answer { None, Tel, Icon, Closed };

// The fixture's system root with a Startup folder that the registry names, its program folder
// for strAppPath and its scripted desktop, and a private home for the autostart entry.
class StartupCommand : public uitest::MainWindowTest {
protected:
    // ui::strResult is global, so each test begins with text in it that is no answer from this
    // dialog. A command that relied on finding it empty would go wrong here.
    void SetUp() override { ui::strResult = QStringLiteral("left by an earlier box"); }

    // Without a name this gives the folder itself, with one the path of a file in it:
    // startup("Telvane.lnk") ends in Startup/Telvane.lnk.
    std::string startup(const std::string& name = {}) const {
        return root.file("Start Menu/Programs/Startup") + (name.empty() ? "" : "/" + name);
    }

    // The folder and the registry value are set up for every state first, and the two failing
    // states then undo or replace the value. The folder therefore exists even in those, and
    // startupFiles() looks at the same place in each row.
    void prepare(Start start) {
        fs::create_directories(startup());
        registry::setString(kShellFolders, "StartUp", startup());
        switch (start) {
            case Start::Neither:
                break;
            case Start::TelvaneOnly:
                writeFile(startup("Telvane.lnk"), kOldTelvaneLink);
                break;
            case Start::TraylarkOnly:
                writeFile(startup("Traylark.lnk"), kOldTraylarkLink);
                break;
            case Start::Both:
                writeFile(startup("Telvane.lnk"), kOldTelvaneLink);
                writeFile(startup("Traylark.lnk"), kOldTraylarkLink);
                break;
            case Start::RegistryMissing:
                // Only the value goes; the folder stays. The RegistryMissing rows still expect a
                // new shortcut in startup(), so the command has to arrive at this folder without
                // the registry's help.
                registry::deleteValue(kShellFolders, "StartUp");
                break;
            case Start::TestFails:
                // The registry names a folder that cannot be searched: a loop of links.
                ASSERT_EQ(::symlink("loop", root.file("loop").c_str()), 0);
                // The link's target is its own name, so a lookup of anything beneath it fails with
                // an error instead of reporting a missing file. The real Startup folder stays
                // empty, which is why the TestFails rows list no files.
                registry::setString(kShellFolders, "StartUp", root.file("loop"));
                break;
        }
    }

    // Queues the dialog's script: note how it opened, then answer.
    void answerDialog(Answer answer) {
        // The script runs later, while mnuStartup_Click() has the dialog open, so it must be
        // queued before the click. The answer is captured by value because this method has
        // returned by then.
        desk.onModal([this, answer](QWidget* form) {
            auto* d = static_cast<ui::FrmAbout*>(form);
            caption = d->windowTitle();
            // isHidden() reports whether the frame itself was hidden, regardless of whether its
            // parent is on screen, so the result does not depend on how the scripted desktop shows
            // the form.
            frame1Hidden = d->Frame1->isHidden();
            frame5Shown = !d->Frame5->isHidden();
            // Records the index of the checked option. With none checked openedOn keeps its former
            // value, which is -1 on the first use in a test.
            for (int i = 0; i < 3; ++i) {
                if (d->optStartup[i]->isChecked()) openedOn = i;
            }
            // Closing leaves the options as the dialog opened them and never presses OK. The
            // return also keeps Closed, value 3, from being used as an index below.
            if (answer == Answer::Closed) {
                d->close();
                return;
            }
            d->optStartup[static_cast<int>(answer)]->setChecked(true);
            d->cmdOK->click();
        });
    }

    // A folder that cannot be opened gives an empty list through the error code instead of an
    // exception. Directory order is unspecified, so the names are sorted to compare equal to lists
    // such as kBoth.
    std::vector<std::string> startupFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(startup(), ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::PrivateHome home;

    // Filled in by the dialog script. None of the starting values satisfies the table's checks, so
    // a command that never opens the dialog fails instead of passing by default.
    QString caption;
    bool frame1Hidden = false;
    bool frame5Shown = false;
    int openedOn = -1;
};

struct Row {
    // Also the suffix of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Start start;
    Answer answer;
    int openedOn;                    // the option selected when the dialog opened
    std::vector<std::string> files;  // the Startup folder afterwards
    bool asked;                      // the question came (answered Yes: the tray program starts)
};

// GoogleTest finds this overload by argument lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Adds just the row parameter to the fixture, so the table and the single tests below share the
// same setup and helpers.
class StartupTable : public StartupCommand, public ::testing::WithParamInterface<Row> {};

TEST_P(StartupTable, ActsOnTheAnswerAndTheShortcutsFound) {
    const Row& row = GetParam();
    prepare(row.start);
    answerDialog(row.answer);
    // Queued before the click, as the command shows the box and returns only when it is done. Rows
    // that expect no question queue no answer.
    if (row.asked) desk.answerMsgBox(desktop::vbYes);

    ui::frmMain().mnuStartup_Click();

    EXPECT_EQ(caption, QStringLiteral("Telvane Startup Options"));
    EXPECT_TRUE(frame1Hidden);
    EXPECT_TRUE(frame5Shown);
    EXPECT_EQ(openedOn, row.openedOn);
    EXPECT_EQ(startupFiles(), row.files);

    // Only the question, never a message about a failure.
    ASSERT_EQ(desk.boxes().size(), row.asked ? 1u : 0u);
    if (row.asked) {
        EXPECT_EQ(desk.boxes()[0].prompt, kQuestion);
        EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbYesNoQuestion);
        EXPECT_TRUE(desk.boxes()[0].title.isEmpty());
        // An assertion that ends the test, because the next lines index the first start.
        ASSERT_EQ(desk.shellStarts().size(), 1u);
        EXPECT_EQ(desk.shellStarts()[0].program,
                  QString::fromStdString(strAppPath + "Traylark.exe"));
        EXPECT_TRUE(desk.shellStarts()[0].arguments.isEmpty());
    } else {
        EXPECT_TRUE(desk.shellStarts().empty());
    }

    // Shortcuts that were there are never written again.
    for (const auto& [name, old] :
         {std::pair{"Telvane.lnk", kOldTelvaneLink}, std::pair{"Traylark.lnk", kOldTraylarkLink}}) {
        // True when prepare() wrote this shortcut. In Both_Tel it holds for both names, but
        // Traylark.lnk is deleted by the command, so the existence check below skips it and only
        // Telvane.lnk is compared with its old text.
        const bool wasThere =
            (row.start == Start::Both) ||
            (row.start == Start::TelvaneOnly && std::string(name) == "Telvane.lnk") ||
            (row.start == Start::TraylarkOnly && std::string(name) == "Traylark.lnk");
        if (wasThere && fs::exists(startup(name))) {
            EXPECT_EQ(readFile(startup(name)), old) << name;
        }
    }
}

const std::vector<std::string> kNone{};
const std::vector<std::string> kTel{"Telvane.lnk"};
const std::vector<std::string> kTray{"Traylark.lnk"};
// Listed in sorted order, as startupFiles() returns them; the comparison is by position.
const std::vector<std::string> kBoth{"Telvane.lnk", "Traylark.lnk"};

// Six starting states times four answers. The dialog opens on 2 whenever the Traylark shortcut
// counts as found, on 1 for Telvane alone and on 0 for neither. The question comes only for Icon
// when that shortcut was not found: TelvaneOnly_Icon asks, Both_Icon does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTable,
    ::testing::Values(
        Row{"Neither_None", Start::Neither, Answer::None, 0, kNone, false},
        Row{"Neither_Tel", Start::Neither, Answer::Tel, 0, kTel, false},
        Row{"Neither_Icon", Start::Neither, Answer::Icon, 0, kTray, true},
        Row{"Neither_Closed", Start::Neither, Answer::Closed, 0, kNone, false},
        Row{"TelvaneOnly_None", Start::TelvaneOnly, Answer::None, 1, kNone, false},
        Row{"TelvaneOnly_Tel", Start::TelvaneOnly, Answer::Tel, 1, kTel, false},
        Row{"TelvaneOnly_Icon", Start::TelvaneOnly, Answer::Icon, 1, kTray, true},
        Row{"TelvaneOnly_Closed", Start::TelvaneOnly, Answer::Closed, 1, kTel, false},
        Row{"TraylarkOnly_None", Start::TraylarkOnly, Answer::None, 2, kNone, false},
        Row{"TraylarkOnly_Tel", Start::TraylarkOnly, Answer::Tel, 2, kTel, false},
        Row{"TraylarkOnly_Icon", Start::TraylarkOnly, Answer::Icon, 2, kTray, false},
        Row{"TraylarkOnly_Closed", Start::TraylarkOnly, Answer::Closed, 2, kTray, false},
        Row{"Both_None", Start::Both, Answer::None, 2, kNone, false},
        Row{"Both_Tel", Start::Both, Answer::Tel, 2, kTel, false},
        Row{"Both_Icon", Start::Both, Answer::Icon, 2, kTray, false},
        Row{"Both_Closed", Start::Both, Answer::Closed, 2, kBoth, false},
        Row{"RegistryMissing_None", Start::RegistryMissing, Answer::None, 0, kNone, false},
        Row{"RegistryMissing_Tel", Start::RegistryMissing, Answer::Tel, 0, kTel, false},
        Row{"RegistryMissing_Icon", Start::RegistryMissing, Answer::Icon, 0, kTray, true},
        Row{"RegistryMissing_Closed", Start::RegistryMissing, Answer::Closed, 0, kNone, false},
        // Both tests fail with an error, so both shortcuts count as found: nothing is made,
        // nothing asked, and the deletes fail silently.
        Row{"TestFails_None", Start::TestFails, Answer::None, 2, kNone, false},
        Row{"TestFails_Tel", Start::TestFails, Answer::Tel, 2, kNone, false},
        Row{"TestFails_Icon", Start::TestFails, Answer::Icon, 2, kNone, false},
        Row{"TestFails_Closed", Start::TestFails, Answer::Closed, 2, kNone, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table compares file names only; this reads the new shortcut back to check its target and
// arguments.
TEST_F(StartupCommand, NewShortcutsStartTheProgramsOfTheProgramFolder) {
    prepare(Start::Neither);
    answerDialog(Answer::Tel);
    ui::frmMain().mnuStartup_Click();
    shell::ShellLink link;
    ASSERT_TRUE(shell::readShellLink(startup("Telvane.lnk"), link));
    EXPECT_EQ(link.target, strAppPath + "Telvane.exe");
    EXPECT_EQ(link.arguments, "");
    // The link in the Startup folder is what the logon runner starts at login.
    EXPECT_TRUE(fs::exists(home.autostartEntry()));
}

TEST_F(StartupCommand, NoToTheQuestionKeepsTheShortcutAndStartsNothing) {
    prepare(Start::TelvaneOnly);
    answerDialog(Answer::Icon);
    desk.answerMsgBox(desktop::vbNo);
    ui::frmMain().mnuStartup_Click();
    EXPECT_EQ(startupFiles(), kTray);
    shell::ShellLink link;
    ASSERT_TRUE(shell::readShellLink(startup("Traylark.lnk"), link));
    EXPECT_EQ(link.target, strAppPath + "Traylark.exe");
    EXPECT_TRUE(desk.shellStarts().empty());
}

// Opening on option 2 shows that the Traylark name matched, and the empty folder afterwards shows
// that both files were deleted under their actual spelling, not under the names the command uses.
TEST_F(StartupCommand, ShortcutsAreFoundAndDeletedWhateverTheirLetterCase) {
    prepare(Start::Neither);
    writeFile(startup("TELVANE.LNK"), kOldTelvaneLink);
    writeFile(startup("trayLark.Lnk"), kOldTraylarkLink);
    answerDialog(Answer::None);
    ui::frmMain().mnuStartup_Click();
    EXPECT_EQ(openedOn, 2);
    EXPECT_EQ(startupFiles(), kNone);
}

// A named pipe bears the exact shortcut name and a dot file the other. Had either counted, the
// dialog would open on 1 or 2. Closing it keeps the command from making or deleting anything.
TEST_F(StartupCommand, HiddenAndSystemFilesAreNoShortcuts) {
    prepare(Start::Neither);
    ASSERT_EQ(::mkfifo(startup("Telvane.lnk").c_str(), 0600), 0);
    writeFile(startup(".Traylark.lnk"), kOldTraylarkLink);
    answerDialog(Answer::Closed);
    ui::frmMain().mnuStartup_Click();
    EXPECT_EQ(openedOn, 0);
}

// The second use must look at the folder again. openedOn still holds 2 from the first, so a dialog
// that opened with no option checked would fail the check for 0 as well.
TEST_F(StartupCommand, EachUseStartsFromTheDesignState) {
    prepare(Start::Both);
    answerDialog(Answer::Closed);
    ui::frmMain().mnuStartup_Click();
    EXPECT_EQ(openedOn, 2);

    fs::remove(startup("Telvane.lnk"));
    fs::remove(startup("Traylark.lnk"));
    answerDialog(Answer::Closed);
    ui::frmMain().mnuStartup_Click();
    EXPECT_EQ(openedOn, 0);
    EXPECT_EQ(startupFiles(), kNone);
}

// The shortcut steps stay silent; the autostart entry that makes a new shortcut start at
// login is the one thing said, once, after the command's last step.
TEST_F(StartupCommand, AnAutostartEntryThatCannotBeMadeIsSaidAfterTheCommand) {
    for (const Answer answer : {Answer::Tel, Answer::Icon}) {
        SCOPED_TRACE(answer == Answer::Tel ? "TEL" : "ICON");
        // Removes the shortcut the previous round made; prepare() creates the folder again.
        fs::remove_all(startup());
        // The list of boxes grows over both rounds, so each counts from here. Tel adds one box to
        // 0; Icon starts at 1 and adds two, the question at index 1 and the warning at index 2.
        const std::size_t before = desk.boxes().size();
        prepare(Start::Neither);
        // A plain file where a folder is needed makes creating the folder fail whatever rights the
        // test runs with, which removed permissions would not do for root.
        writeFile(home.path() + "/config/autostart", "a file in the folder's place");
        answerDialog(answer);
        // Answers are queued in the order the boxes come: first the question, if there is one,
        // then the warning. No keeps the tray program out of this test.
        if (answer == Answer::Icon) desk.answerMsgBox(desktop::vbNo);
        desk.answerMsgBox(desktop::vbOK);
        ui::frmMain().mnuStartup_Click();

        EXPECT_EQ(startupFiles(), answer == Answer::Tel ? kTel : kTray);
        ASSERT_EQ(desk.boxes().size() - before, answer == Answer::Icon ? 2u : 1u);
        if (answer == Answer::Icon) {
            EXPECT_EQ(desk.boxes()[before].prompt, kQuestion);
        }
        const auto& box = desk.boxes().back();
        EXPECT_EQ(box.buttons, desktop::vbOKExclamation);
        // Only the beginning is compared; the reason after the last colon is left open.
        EXPECT_TRUE(box.prompt.startsWith(
            QStringLiteral("The shortcut is in the Startup folder, but it will not start at "
                           "login: Telvane could not set up its autostart entry.\n\nThe "
                           "autostart folder ") +
            QString::fromStdString(home.path() + "/config/autostart") +
            QStringLiteral(" cannot be made: ")))
            << box.prompt.toStdString();
        fs::remove(home.path() + "/config/autostart");
    }
}

}  // namespace
