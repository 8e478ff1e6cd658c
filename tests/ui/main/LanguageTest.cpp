// SPDX-License-Identifier: GPL-3.0-or-later
// The windows under a translation: the captions and messages the program was given stay as
// they stand in every language, our own texts speak the language of the translation, and the
// access keys of each menu stay apart in it. German is the translation shipped.
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <map>

#include "platform/kernel/FileWriteFaults.h"
#include "platform/win32/RasConstants.h"
#include "tests/ui/MainWindowFixture.h"
#include "translations/Translations.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/StatusLine.h"

namespace uitest {
namespace {

class Language : public MainWindowTest {
protected:
    // The translation is installed before the windows are made, as main() does.
    void speak(const char* locale) {
        spoken =
            i18n::installTranslations(QLocale(QString::fromLatin1(locale)), translationsFolder());
    }
    ui::FrmMain& startWindow() {
        phonebook({"Northwind Online"});
        settingsFile("[Structure]\nAuto=False\n[Northwind Online]\n0=555-0101\n");
        return start();
    }
    // Every menu item of the main window by its object name.
    std::map<QString, QString> menuItems() {
        std::map<QString, QString> items;
        for (const QAction* a : w().menuBar()->actions()) {
            items[a->menu()->objectName()] = a->text();
            for (const QAction* item : a->menu()->actions())
                if (!item->isSeparator()) items[item->objectName()] = item->text();
        }
        return items;
    }

    QLocale spoken;
};

// The given captions, the same under German as in English.
const std::map<QString, QString> kGivenMenus = {
    {"mnuFile", "&File"},
    {"mnuExit", "E&xit"},
    {"mnuConnections", "&Connections"},
    {"mnuConnAdd", "&Add"},
    {"mnuConnEdit", "&Edit"},
    {"mnuConnDefault", "&Set as Default"},
    {"mnuConnName", "&Name and Password"},
    {"mnuConnPrefix", "&Prefix Numbers"},
    {"mnuPhone", "&Phone Numbers"},
    {"mnuPhoneAdd", "&Add"},
    {"mnuPhoneEdit", "&Edit"},
    {"mnuPhoneRemove", "&Remove"},
    {"mnuPhoneUp", "Move &Up"},
    {"mnuPhoneDown", "Move &Down"},
    {"mnuOptions", "&Options"},
    {"mnuStartup", "&Startup Options"},
    {"mnuOptClose", "&Close on Connection"},
    {"mnuHelp", "&Help"},
    {"mnuAbout", "&About"},
};

TEST_F(Language, GermanTranslatesOurOwnTextsAndKeepsTheGivenCaptions) {
    speak("de_DE");
    ASSERT_EQ(spoken.language(), QLocale::German)
        << "no German translation in " << translationsFolder().toStdString();
    ui::FrmMain& window = startWindow();
    const std::map<QString, QString> items = menuItems();
    for (const auto& [name, caption] : kGivenMenus)
        EXPECT_EQ(items.at(name), caption) << name.toStdString();
    EXPECT_EQ(window.windowTitle(), "Telvane - Linkwright");
    EXPECT_EQ(window.Frame1->title(), "Connections");
    EXPECT_EQ(window.Frame2->title(), "Phone Numbers");
    EXPECT_EQ(window.cmdDial->text(), "&Dial");

    // Our own: the items added on Linux, the status line and the lists' names for a screen
    // reader's sake.
    EXPECT_EQ(items.at("mnuConnHangUp"), "A&uflegen");
    EXPECT_EQ(items.at("mnuConnStatus"), "S&tatus…");
    EXPECT_EQ(items.at("mnuConnHistory"), "Anruf&verlauf…");
    EXPECT_EQ(items.at("mnuOptRedial"), "&Wahlwiederholung...");
    EXPECT_EQ(window.lblLineStatus->text(), "Nicht verbunden.");
    EXPECT_EQ(window.lblLineStatus->accessibleName(), "Verbindungsstatus");

    // The dialog's frames and the progress window's captions are given texts; the countdown
    // is ours.
    EXPECT_EQ(ui::frmAbout().windowTitle(), "About Telvane");
    ui::RedialPlan plan;
    plan.pauseSeconds = 8;
    plan.attempt = 2;
    plan.attempts = 10;
    plan.reason = QCoreApplication::translate("ui::DialRun", "%1 was busy.").arg("555-0101");
    ui::setRedialPlan(plan);
    ui::FrmAsyncDial& progress = ui::frmAsyncDial();
    EXPECT_EQ(progress.windowTitle(), "Attempting To Connect");
    EXPECT_EQ(progress.lblCallStatus->text(), "Status:");
    EXPECT_EQ(progress.lblDialing->text(), "Dialing...");
    EXPECT_EQ(progress.cmdHangUp->text(), "&Hang Up");
    EXPECT_EQ(progress.cmdTryNext->text(), "&Try Next Number");
    EXPECT_EQ(progress.cmdClose->text(), "&Close");
    EXPECT_EQ(progress.lblRedial->text(), "555-0101 war besetzt.");
    EXPECT_EQ(progress.txtCallStatus->text(), "");
    EXPECT_EQ(progress.txtCallStatus->accessibleName(), "Anrufstatus");
    ui::setRedialPlan(ui::RedialPlan());
}

TEST_F(Language, AccessKeysOfEachMenuStayApartInEveryLanguage) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        speak(locale);
        startWindow();
        for (const QAction* top : w().menuBar()->actions()) {
            std::map<QString, QString> keys;  // key -> the item that has it
            for (const QAction* item : top->menu()->actions()) {
                const QKeySequence key = QKeySequence::mnemonic(item->text());
                if (item->isSeparator() || key.isEmpty()) continue;
                const auto [it, added] = keys.emplace(key.toString(), item->text());
                EXPECT_TRUE(added)
                    << top->text().toStdString() << ": " << item->text().toStdString() << " and "
                    << it->second.toStdString() << " share " << key.toString().toStdString();
            }
        }
        destroyWindows();
    }
}

// The status line's sentences, numbers grouped as the language groups them.
TEST_F(Language, StatusLineSpeaksTheLanguageWithItsNumbers) {
    ras::ActiveLine up;
    up.handle = 1;
    up.entryName = "Northwind Online";
    up.state = RASCS_Connected;
    up.statusRead = true;
    ras::ActiveLine other = up;
    other.handle = 2;
    other.entryName = "Hillside";
    ras::ConnectionDetails figures;
    figures.ConnectedAtMs = static_cast<std::uint64_t>(
        QDateTime(QDate::currentDate(), QTime(10, 32)).toMSecsSinceEpoch());
    figures.ConnectSpeed = 33600;
    figures.IPAddress = "10.64.64.64";
    struct Case {
        const char* locale;
        QString one;
        QString two;
        QString none;
    };
    const Case cases[] = {
        {"en_US", "Connected to Northwind Online since 10:32 — 33,600 bps — 10.64.64.64",
         "Connected: 2 connections.", "Not connected."},
        {"de_DE", "Verbunden mit Northwind Online seit 10:32 — 33.600 bit/s — 10.64.64.64",
         "Verbunden: 2 Verbindungen.", "Nicht verbunden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        speak(c.locale);
        EXPECT_EQ(ui::lineStatusText({up}, 0, &figures).text, c.one);
        EXPECT_EQ(ui::lineStatusText({up, other}, 0, nullptr).text, c.two);
        EXPECT_EQ(ui::lineStatusText({}, 0, nullptr).text, c.none);
    }
}

// The attempt limit counts in the language's plural forms, English's among them.
TEST_F(Language, TheLimitMessageCountsInTheLanguagesPluralForms) {
    const auto limit = [](int attempts) {
        return QCoreApplication::translate("ui::DialRun",
                                           "Telvane has stopped after %n attempt(s), the limit "
                                           "set in Redial Settings.\n\nNumbers tried: %1",
                                           nullptr, attempts)
            .arg("555-0101")
            .section('\n', 0, 0);
    };
    speak("en_US");
    EXPECT_EQ(limit(1), "Telvane has stopped after 1 attempt, the limit set in Redial Settings.");
    EXPECT_EQ(limit(3), "Telvane has stopped after 3 attempts, the limit set in Redial Settings.");
    // A language without a translation of its own reads the English forms.
    speak("fr_FR");
    EXPECT_EQ(spoken.language(), QLocale::English);
    EXPECT_EQ(limit(1), "Telvane has stopped after 1 attempt, the limit set in Redial Settings.");
    speak("de_DE");
    EXPECT_EQ(limit(1),
              "Telvane hat nach 1 Versuch aufgehört, wie unter Wahlwiederholung eingestellt.");
    EXPECT_EQ(limit(2),
              "Telvane hat nach 2 Versuchen aufgehört, wie unter Wahlwiederholung eingestellt.");
}

// A number that could not be saved: the prompts and the confirmation the command was given
// stay English, the message of our own that replaces the confirmation is German and still
// names the file; so is the reason.
TEST_F(Language, AnUnsavedNumberIsReportedInTheLanguageAndTheGivenPromptsStay) {
    speak("de_DE");
    settingsFile("[Structure]\nAuto=True\n[Acme]\n0=111\n");
    listConnections({"Acme"});
    selectConnection("Acme");
    desk.answerInputBox(QStringLiteral("222"));
    desk.answerInputBox(QStringLiteral("333"));
    desk.answerMsgBox(desktop::vbOK);
    // The first number is stored, the second meets a full disk.
    int inputBoxes = 0;
    desk.onEveryBox([&inputBoxes](const ScriptedDesktop::Box& box) {
        if (box.kind == ScriptedDesktop::BoxKind::Input && ++inputBoxes == 2)
            kernel::faults::failNextWrite(kernel::faults::WriteStep::Write);
    });
    w().mnuPhoneAdd_Click();
    kernel::faults::clear();

    const auto& boxes = desk.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].prompt, "Enter New Phone Number for 'Acme'");
    EXPECT_EQ(boxes[0].title, "Phone Number Entry");
    EXPECT_EQ(boxes[1].prompt, "222 has been added.\n\nEnter New Phone Number for 'Acme'");
    EXPECT_EQ(boxes[2].prompt,
              QStringLiteral("333 konnte nicht gespeichert werden: Telvane konnte seine "
                             "Einstellungsdatei %1 nicht schreiben.\n\nDer Datenträger ist voll.")
                  .arg(QString::fromStdString(ini())));
}

// Help without an editor: the box's given text stays English; the advice of our own below it
// speaks the language.
TEST_F(Language, TheHelpBoxKeepsItsGivenTextAndAdvisesInTheLanguage) {
    speak("de_DE");
    testing_support::writeFile(folder.file("Using Telvane.txt"), "help");
    startWindow();
    desk.setShellTaskId(0);
    desk.answerMsgBox(desktop::vbOK);
    w().mnuTextFile[0]->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt, "Can't open " + QString::fromStdString(folder.path()) +
                                          "/Using Telvane.txt with Notepad");
    EXPECT_EQ(desk.boxes()[0].detail,
              QStringLiteral("Um Hilfedateien zu öffnen, installieren Sie xdg-utils (für "
                             "xdg-open) oder einen Texteditor wie gedit oder mousepad, oder "
                             "setzen Sie VISUAL auf einen grafischen Editor."));
}

// Qt's own texts (the message boxes' standard buttons) come from the system's Qt
// translations, where Debian ships them.
TEST_F(Language, QtsOwnButtonsSpeakTheLanguageToo) {
    speak("de_DE");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    i18n::removeTranslations();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

}  // namespace
}  // namespace uitest
