// The fixture of the main window's tests: a fresh system root (phonebook, service), a program
// folder of the test's own with its Telvane.ini and help files, the scripted desktop, and a
// recorder in place of the program's end. Widgets are real, on the offscreen platform.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "tests/desktop/ScriptedDesktop.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/main/frmMain.h"

namespace uitest {

using testing_support::ScriptedDesktop;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        // The service detaches from its starter; as subreaper this process can reap it when
        // the test ends instead of waiting on a zombie that init may be slow to collect.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ras::resetSharedState();
        ui::setProgramFolder(folder.path());
        ui::setProgramEnd([this] { ++programEnds; });
    }

    ~MainWindowTest() override {
        ui::destroyFrmMain();
        ui::setProgramFolder("");
        ui::setProgramEnd([] { ADD_FAILURE() << "the program ended outside a test"; });
        ras::resetSharedState();
        endService();
    }

    // Ends the service of the root, if one runs, and reaps it.
    void endService() {
        const pid_t pid = static_cast<pid_t>(std::atoi(root.read("run/rasman.pid").c_str()));
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
        for (int i = 0; i < 400; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            if (::kill(pid, 0) != 0) return;
            ::usleep(5000);
        }
    }

    // The phonebook of the system root: entries in file order, each with one number.
    void phonebook(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "[" + name + "]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n\n";
        root.write("rasphone.pbk", text);
    }

    void settingsFile(const std::string& text) { testing_support::writeFile(ini(), text); }
    std::string ini() const { return folder.file("Telvane.ini"); }
    std::string settingsText() const { return testing_support::readFile(ini()); }

    // Start-up as main() runs it: Form_Load, then the window shows when it says so.
    ui::FrmMain& start() {
        ui::FrmMain& w = ui::frmMain();
        loaded = w.Form_Load();
        if (loaded) w.show();
        return w;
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
