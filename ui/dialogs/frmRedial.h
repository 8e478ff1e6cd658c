// SPDX-License-Identifier: GPL-3.0-or-later
// frmRedial: the small modal dialog of Options, Redial Settings: the attempts one press of
// Dial may make, the pause between them, reconnecting a dropped line and asking again for
// rejected credentials. OK checks both numbers and stores all four values in [Redial] of
// Telvane.ini; a number it cannot take is refused with a message and nothing is stored, and
// values the file did not take are reported with the file and why, the dialog staying open.
#pragma once

#include <QDialog>

#include "settings/RedialSettings.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ui {

class FrmRedial : public QDialog {
    Q_OBJECT

public:
    explicit FrmRedial(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtAttempts = nullptr;
    QLineEdit* txtPause = nullptr;
    QCheckBox* chkReconnect = nullptr;
    QCheckBox* chkAskOnReject = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Fills the fields with the values given.
    void showSettings(const RedialSettings& settings);

    // OK: checks the numbers; stores and closes, or names the field to correct (or says that
    // the file did not take the values) and stays.
    void cmdOK_Click();
    void cmdCancel_Click();

    // True once OK has stored the values and closed the dialog.
    bool closedByOK() const { return closedByOK_; }

private:
    // Frame1 and the form grow where the font in use needs more room than the design gave.
    void fitToContents();

    bool closedByOK_ = false;
};

// The Redial Settings command: shows the dialog with the stored values.
class RedialCommand {
public:
    void mnuOptRedial_Click();
};

}  // namespace ui
