// SPDX-License-Identifier: GPL-3.0-or-later
// frmAbout: the program's one small modal dialog, with four modes on frames that lie on top
// of each other: About (Frame1), Prefix (Frame3), Name and Password (Frame4) and Startup
// (Frame5). A caller sets the caption, hides Frame1, shows its frame, fills the fields, shows
// the dialog modally and reads the answer from strResult (intCounter in Prefix mode).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class FrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit FrmAbout(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;  // About
    QLabel* lblVers = nullptr;
    QGroupBox* Frame3 = nullptr;  // Prefix
    QLineEdit* txtPrefix = nullptr;
    QString txtPrefixTag;  // the prefix as the caller read it
    QCheckBox* chkAll = nullptr;
    // The connections a Prefix answer is stored for, by their entry names (bytes), given by the
    // caller: every listed one, in list order (with chkAll), and the selected one (without;
    // empty for none).
    std::vector<std::string> prefixConnections;
    std::string prefixConnection;
    QGroupBox* Frame4 = nullptr;  // Name and Password
    QLineEdit* txtName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtPassword2 = nullptr;
    QGroupBox* Frame5 = nullptr;  // Startup
    std::array<QRadioButton*, 3> optStartup{};
    QPushButton* cmdOK = nullptr;

    // OK: acts on the first visible frame in the order Prefix, Name and Password, Startup.
    void cmdOK_Click();

    // True once OK has set the answer and unloaded the dialog.
    bool closedByOK() const { return closedByOK_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool closedByOK_ = false;
};

// The dialog, loaded (design state, centred) when it is not loaded.
FrmAbout& frmAbout();
bool frmAboutLoaded();
// Shows the loaded dialog modally through the desktop; returns once it has unloaded. True
// when it was left through OK; false when closed any other way (no answer was set).
bool showFrmAboutModal();
// Unloads the dialog (every way out does this).
void unloadFrmAbout();

}  // namespace ui
