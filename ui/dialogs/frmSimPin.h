// SPDX-License-Identifier: GPL-3.0-or-later
// frmSimPin: asks for the SIM PIN of a mobile-broadband connection whose SIM is locked, with
// the attempts the SIM has left where the modem tells, and whether the SIM refused the PIN it
// was given before. OK takes 4 to 8 digits (else it says so and stays open); "Save the PIN"
// keeps it for the connection's next dials (in the keyring, else the 0600 store).
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class FrmSimPin : public QDialog {
    Q_OBJECT

public:
    struct Question {
        QString entryName;
        int attemptsLeft = -1;  // -1: the modem does not tell
        bool refused = false;   // the SIM refused the PIN it was given
        bool save = true;       // the check box's first state
    };
    explicit FrmSimPin(const Question& question, QWidget* parent = nullptr);
    ~FrmSimPin() override;

    QLabel* lblPrompt = nullptr;
    QLabel* lblAttempts = nullptr;
    QLineEdit* txtPin = nullptr;
    QCheckBox* chkSave = nullptr;
    QLabel* lblError = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    bool confirmed() const { return confirmed_; }
    bool save() const;
    // The PIN typed, taken out of the box (which is wiped).
    std::string takePin();

private:
    void cmdOK_Click();
    void wipeBox();

    bool confirmed_ = false;
};

// Shows the dialog modally. True with the PIN (to be wiped by the caller) and whether to save
// it when the user confirmed; false when cancelled.
bool askSimPin(const FrmSimPin::Question& question, std::string& pin, bool& save);

}  // namespace ui
