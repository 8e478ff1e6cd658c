// SPDX-License-Identifier: GPL-3.0-or-later
// frmMain: the program's one main window, owner of its start and end. It lists the
// connections (phonebook entries) and the selected connection's numbers, carries the Dial
// button and the menus, and shows every error of the user interface (fcnErrorHandler).
// The commands behind its menus are classes of their own, each over the part of this window
// it needs: ConnectionCommands here, DialogCommands, PhoneCommands and StartupCommand in
// ui/dialogs, the DialRun in ui/dial. The handlers below keep their names and forward to them.
#pragma once

#include <QMainWindow>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ras/ChangeNotice.h"
#include "ras/RaisedError.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace ras {
class RASEngine;
}

namespace ui {

class StatusLine;

class FrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    // Start-up (the window's Load). False when the program must end instead of showing the
    // window: a second instance, or an error while the engine was created.
    bool Form_Load();

    // Unloads the window: the program ends at once, leaving every connection up.
    void Unload();

    // Shows the error being handled, as the one place where errors reach the user.
    void fcnErrorHandler(const ras::RaisedError& current);

    // The program's one RAS engine, created by start-up.
    std::shared_ptr<ras::RASEngine> objRASEng;

    // Controls (Qt object names equal these names).
    QGroupBox* Frame1 = nullptr;            // "Connections"
    QGroupBox* Frame2 = nullptr;            // "Phone Numbers"
    QListWidget* lstConnections = nullptr;  // item data (Qt::UserRole): the entry index
    QListWidget* lstNumbers = nullptr;
    QPushButton* cmdDial = nullptr;
    QLabel* Picture1 = nullptr;
    // The status line under the Dial picture and the timer that follows the connections with
    // it (once a second); both null when the status line is left out (setStatusLineShown).
    QLabel* lblLineStatus = nullptr;
    QTimer* tmrLineStatus = nullptr;

    // Menus.
    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuConnections = nullptr;
    QAction* mnuConnAdd = nullptr;
    QAction* mnuConnEdit = nullptr;
    QAction* mnuConnDelete = nullptr;
    QAction* mnuConnDefault = nullptr;
    QAction* mnuConnBar = nullptr;
    QAction* mnuConnName = nullptr;
    QAction* mnuConnBar2 = nullptr;
    QAction* mnuConnPrefix = nullptr;
    QAction* mnuConnBar3 = nullptr;
    QAction* mnuConnHangUp = nullptr;  // enabled while a connection is up
    QAction* mnuConnStatus = nullptr;  // enabled while a connection is up
    QAction* mnuConnHistory = nullptr;
    QMenu* mnuPhone = nullptr;
    QAction* mnuPhoneAdd = nullptr;
    QAction* mnuPhoneEdit = nullptr;
    QAction* mnuPhoneRemove = nullptr;
    QAction* mnuPhoneUp = nullptr;
    QAction* mnuPhoneDown = nullptr;
    QMenu* mnuOptions = nullptr;
    QAction* mnuStartup = nullptr;
    QAction* mnuOptBar = nullptr;
    QAction* mnuOptClose = nullptr;
    QAction* mnuOptRedial = nullptr;
    QMenu* mnuHelp = nullptr;
    std::vector<QAction*> mnuTextFile;  // item 0 exists from the start
    QAction* mnuHelpBar = nullptr;
    QAction* mnuAbout = nullptr;

    // Handlers of the main window itself (frmMain.cpp).
    void CheckPrevInstance();
    void lstConnections_Click();
    void mnuTextFile_Click(int index);
    void mnuExit_Click();

    // Connection commands (ConnectionCommands).
    void OfferAddAtStartup();
    void mnuConnAdd_Click();
    void mnuConnEdit_Click();
    void mnuConnDelete_Click();
    void mnuConnDefault_Click();
    void mnuOptClose_Click();
    void mnuConnHangUp_Click();
    void mnuConnStatus_Click();
    void mnuConnHistory_Click();

    // The status line: reads the connections when they changed and redraws when its text did.
    void tmrLineStatus_Timer();
    StatusLine* statusLine() const { return statusLine_.get(); }

    // Dialog commands (ui/dialogs/DialogCommands).
    void mnuAbout_Click();
    void mnuConnName_Click();
    void mnuConnPrefix_Click();

    // Phone-number commands (ui/dialogs/PhoneCommands).
    void mnuPhone_Open();  // enables Edit, Remove, Move Up, Move Down from the selection
    void mnuPhoneAdd_Click();
    void mnuPhoneEdit_Click();
    void mnuPhoneRemove_Click();
    void mnuPhoneUp_Click();
    void mnuPhoneDown_Click();

    // Startup options (ui/dialogs/StartupCommand).
    void mnuStartup_Click();

    // Redial settings (ui/dialogs/frmRedial).
    void mnuOptRedial_Click();

    // The dial sequence (ui/dial/DialRun), behind cmdDial, Picture1 and the double-clicks of
    // both lists.
    void cmdDial_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws Picture1 in the window's palette, framed while cmdDial has the keyboard focus.
    void drawDialPicture();

    std::unique_ptr<StatusLine> statusLine_;
    // The status line wakes when the connections change; without a notice it keeps its timer.
    std::unique_ptr<ras::ChangeNotice> lineNotice_;
    QSocketNotifier* lineNotifier_ = nullptr;
};

// The one main window; created on first use.
FrmMain& frmMain();
// True once the main window exists.
bool frmMainExists();
// Destroys the main window (tests start each case from a fresh one).
void destroyFrmMain();

// What unloading the main window does: by default the process ends at once (no destructor
// runs, so connections stay up). Tests install a recorder instead.
void setProgramEnd(std::function<void()> end);

// Whether a main window made from now on has the status line (the default). The start-up
// benchmark measures the window without it.
void setStatusLineShown(bool shown);


}  // namespace ui
