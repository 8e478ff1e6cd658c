// SPDX-License-Identifier: GPL-3.0-or-later
// The system's dialog for a new or an edited phonebook entry. Its General page holds the
// name, the phone number, the device and whether the entry is a mobile-broadband one; its
// Modem page the modem keys of the entry (speed, flow control, tone or pulse, reset and init
// strings, the response timeout, the speaker, the idle and call-time limits, whether the call
// takes all traffic) with Query Modem and Detect; its Mobile page, for a 3G/4G modem, the
// APN, the SIM PIN, the user name and password many operators do without, whether it may dial
// while roaming and the modem's second AT port. OK checks the fields in the dialog itself and
// keeps it open with a message in lblError until they can be stored; Cancel leaves everything
// as it was.
//
// The device list offers the serial ports present first and the simulated modem last; a new
// entry takes the first port. A stored device that is not present any more is still offered,
// so that an edit does not lose it.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/modem/EntryKeys.h"
#include "platform/modem/ModemProbe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rasdlg {

// Run by every entry dialog as soon as it is shown (a test fills the fields and clicks
// cmdOK or cmdCancel). An empty function removes it.
void setEntryDialogScript(std::function<void(QDialog&)> script);
// Run by the Query Modem and Detect windows once they are shown, as the entry dialog's.
void setProbeWindowScript(std::function<void(QDialog&)> script);
// The folder of the UUCP lock files the probes honour and take (/run/lock), and Detect's
// timing; a test gives its own. Empty or default values restore the machine's.
void setProbeSettings(std::string lockDir, modem::DetectTiming timing);

// A mobile-broadband entry's secrets, for the credential store: the SIM PIN ("" none),
// whether the SIM refused it (shown, not edited), and the account.
struct EntrySecrets {
    std::string simPin;
    bool simPinRefused = false;
    std::string userName;
    std::string password;
    void wipe();
};

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    using ModemValues = std::array<std::string, modem::keys::kAll.size()>;
    struct Fields {
        std::string name;
        std::string phoneNumber;
        std::string device;  // Device= as stored: "modem" (or as it was) or a path under /dev/
        // The modem keys as the phonebook writes them, in the order of kAll ("" absent).
        ModemValues modem;
    };
    using Secrets = EntrySecrets;
    // `validate` gives the message for fields that cannot be stored right now, or "".
    EntryDialog(bool editing, const Fields& initial,
                std::function<std::string(const Fields&)> validate,
                const Secrets& secrets = Secrets());

    Fields fields() const;
    // The secrets of the Mobile page, for a mobile-broadband entry (empty for any other).
    Secrets secrets() const;
    // Shows the dialog modally (running the script if one is set); true when confirmed.
    bool run();

private:
    void buildModemPage(QWidget* page);
    void buildMobilePage(QWidget* page, const Fields& initial, const Secrets& secrets);
    void mobileChanged();
    bool mobile() const;
    // The message for a mobile value that cannot be stored, or "".
    QString mobileProblem() const;
    void showModemValues(const ModemValues& values);
    // The text each modem key would be stored with now, "" where it stays absent.
    ModemValues modemValues() const;
    // The message for a modem value that cannot be stored, or "".
    QString modemProblem() const;
    void confirm();
    void queryModem();
    void detectModems();
    void deviceChanged();
    std::string chosenDevice() const;

    std::function<std::string(const Fields&)> validate_;
    std::string initialDevice_;
    ModemValues initialModem_;
    std::string initialPin_;
    QTabWidget* tabs_;
    QLineEdit* txtEntryName_;
    QLineEdit* txtPhoneNumber_;
    QComboBox* cboDevice_;
    QComboBox* cboSpeed_;
    QComboBox* cboFlowControl_;
    QComboBox* cboDialMode_;
    QLineEdit* txtResetString_;
    QLineEdit* txtInitString_;
    QLineEdit* txtResponseTimeout_;
    QComboBox* cboSpeaker_;
    QComboBox* cboVolume_;
    QLineEdit* txtIdleMinutes_;
    QLineEdit* txtMaxMinutes_;
    QCheckBox* chkAllTraffic_;
    QCheckBox* chkTranscriptAll_;
    QCheckBox* chkMobile_;
    QLineEdit* txtApn_;
    QLineEdit* txtPin_;
    QLabel* lblPinRefused_;
    QLineEdit* txtUserName_;
    QLineEdit* txtPassword_;
    QCheckBox* chkRoaming_;
    QComboBox* cboStatusPort_;
    QPushButton* cmdQuery_;
    QPushButton* cmdDetect_;
    QLabel* lblError_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace rasdlg
