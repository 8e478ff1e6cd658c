// Helpers shared by the dialog tests: leaving no dialog behind between cases, and reading a
// settings file as its lines.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/desktop/ScriptedDesktop.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/frmMain.h"

namespace dialog_fixture {

// Unloads a dialog a case left loaded and lets every unloaded one go.
inline void unloadDialog() {
    if (ui::frmAboutLoaded()) ui::unloadFrmAbout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The lines of a file, without their line ends (CR LF or LF).
inline std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(testing_support::readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A main window over a program folder of its own, its connection list filled by the test
// (each item with its entry index as item data, as start-up fills it) and a scripted desktop.
class MainWindowCase : public ::testing::Test {
protected:
    void SetUp() override { initPaths(folder.path()); }
    void TearDown() override {
        unloadDialog();
        ui::destroyFrmMain();
    }

    ui::FrmMain& w() { return ui::frmMain(); }
    void writeIni(const std::string& text) { testing_support::writeFile(strIniFile, text); }
    std::string ini() const { return testing_support::readFile(strIniFile); }
    std::vector<std::string> iniLines() const { return fileLines(strIniFile); }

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
    std::vector<std::string> numbers() {
        std::vector<std::string> items;
        for (int i = 0; i < w().lstNumbers->count(); ++i)
            items.push_back(w().lstNumbers->item(i)->text().toStdString());
        return items;
    }

    testing_support::TempDir folder;
    testing_support::ScriptedDesktop desk;
};

}  // namespace dialog_fixture
