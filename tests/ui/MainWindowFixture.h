// SPDX-License-Identifier: GPL-3.0-or-later
// The one fixture of the user interface's tests: a fresh system root (phonebook, service), a
// program folder of the test's own with its Telvane.ini, the scripted desktop, and a recorder
// in place of the program's end. Widgets are real, on the offscreen platform. A case either
// starts the main window as main() does (start()) or fills its connection list itself
// (listConnections()) to drive one command; every window a case leaves loaded goes with it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Programs.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "settings/Settings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"
#include "translations/Translations.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/frmMain.h"

namespace uitest {

using testing_support::ScriptedDesktop;

class MainWindowTest : public ::testing::Test {
    // Before every other part is made and after all are gone: the state of the user interface
    // and of the layers below it as a fresh process has it.
    testing_support::StateReset reset_{testing_support::resetUiState};

protected:
    MainWindowTest() {
        // The service detaches from its starter; as subreaper this process can reap it when
        // the test ends instead of waiting on a zombie that init may be slow to collect.
        testing_support::becomeSubreaper();
        win32::overrideProgramFolder(folder.path());
        // Commands driven without start-up find the settings file in the same folder.
        initPaths();
        ui::setProgramEnd([this] { ++programEnds; });
        // English, as a user without a translation of their language sees it (the English
        // plural forms included).
        i18n::installTranslations(QLocale(QLocale::English, QLocale::UnitedStates),
                                  translationsFolder());
    }

    // Runs `action` (a dial on the live desktop) with a guard that, once `limit` has passed,
    // closes the modal window and the progress window open then, so that a run gone wrong ends
    // instead of hanging the test; false when the guard had to.
    static bool runGuarded(const std::function<void()>& action, std::chrono::seconds limit) {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            ui::unloadFrmAsyncDial();
        });
        guard.start(limit);
        action();
        return !timedOut;
    }

    // The windows go while the RAS table and the desktop they use still live.
    ~MainWindowTest() override {
        destroyWindows();
        i18n::removeTranslations();
    }

    // The translations of the build's program folder.
    static QString translationsFolder() {
        const char* bin = std::getenv("TELVANE_BIN_DIR");
        return QString::fromLocal8Bit(bin ? bin : ".") + QStringLiteral("/translations");
    }

    // Unloads the dialog and the progress window a case left loaded and lets every unloaded
    // window go.
    static void unloadWindows() {
        if (ui::frmAboutLoaded()) ui::unloadFrmAbout();
        ui::unloadFrmAsyncDial();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Also destroys the main window, and with it the engine it holds: a case whose RAS table
    // or service must see the engine's end calls this before it takes them away.
    static void destroyWindows() {
        unloadWindows();
        ui::destroyFrmMain();
    }

    // The phonebook of the system root: entries in file order, each with one number.
    void phonebook(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "[" + name + "]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n\n";
        root.write("rasphone.pbk", text);
    }

    // Telvane.ini of the program folder.
    void settingsFile(const std::string& text) { testing_support::writeFile(ini(), text); }
    std::string ini() const { return folder.file("Telvane.ini"); }
    std::string settingsText() const { return testing_support::readFile(ini()); }
    // Its lines, without their line ends (CR LF or LF).
    std::vector<std::string> iniLines() const {
        std::vector<std::string> lines;
        std::istringstream in(settingsText());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    ui::FrmMain& w() { return ui::frmMain(); }

    // Start-up as main() runs it: Form_Load, then the window shows when it says so.
    ui::FrmMain& start() {
        ui::FrmMain& window = ui::frmMain();
        loaded = window.Form_Load();
        if (loaded) window.show();
        return window;
    }

    // Lists connections without start-up, each with its entry index as item data (in the order
    // given), as start-up lists them.
    void listConnections(std::initializer_list<const char*> names) {
        int index = 0;
        for (const char* name : names) {
            auto* item = new QListWidgetItem(QString::fromUtf8(name));
            item->setData(Qt::UserRole, index++);
            w().lstConnections->addItem(item);
        }
    }
    // Selects the connection as a click does, which fills lstNumbers.
    void selectConnection(const char* name) {
        const auto found = w().lstConnections->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w().lstConnections->setCurrentItem(found.front());
        w().lstConnections_Click();
    }
    // Lists `name` as entry 0 with `numbers` below it, both selected at their first row, as a
    // click leaves them but without running the lists' handlers.
    void showOneConnection(const char* name, const std::vector<const char*>& numbers) {
        QSignalBlocker blockConnections(w().lstConnections);
        auto* item = new QListWidgetItem(QString::fromUtf8(name));
        item->setData(Qt::UserRole, 0);
        w().lstConnections->addItem(item);
        w().lstConnections->setCurrentRow(0);
        QSignalBlocker blockNumbers(w().lstNumbers);
        for (const char* n : numbers) w().lstNumbers->addItem(QString::fromLatin1(n));
        w().lstNumbers->setCurrentRow(0);
    }
    // Fills the Name and Password dialog when it shows and presses its OK.
    void answerCredentials(const QString& name, const QString& password) {
        desk.onModal([name, password](QWidget* form) {
            auto* dialog = qobject_cast<ui::FrmAbout*>(form);
            ASSERT_NE(dialog, nullptr);
            dialog->txtName->setText(name);
            dialog->txtPassword->setText(password);
            dialog->txtPassword2->setText(password);
            dialog->cmdOK->click();
        });
    }
    std::vector<std::string> numbers() {
        std::vector<std::string> items;
        for (int i = 0; i < w().lstNumbers->count(); ++i)
            items.push_back(w().lstNumbers->item(i)->text().toStdString());
        return items;
    }

    static QStringList texts(const QListWidget* list) {
        QStringList t;
        for (int i = 0; i < list->count(); ++i) t << list->item(i)->text();
        return t;
    }
    static QString selectedText(const QListWidget* list) {
        const auto items = list->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }
    // The visible items of a menu (separators as "-").
    static QStringList visibleItems(const QMenu* menu) {
        QStringList t;
        for (const QAction* a : menu->actions()) {
            if (a->isVisible()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return t;
    }

    testing_support::TempSystemRoot root;
    testing_support::TempDir folder;
    ScriptedDesktop desk;
    int programEnds = 0;
    bool loaded = false;
};

}  // namespace uitest
