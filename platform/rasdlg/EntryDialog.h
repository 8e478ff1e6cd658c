// SPDX-License-Identifier: GPL-3.0-or-later
// The system's dialog for a new or an edited phonebook entry: name, phone number, device.
// OK checks the fields in the dialog itself and keeps it open with a message in lblError
// until they can be stored; Cancel leaves everything as it was. The device list offers the
// simulated modem and the serial ports present on the machine; a stored device that is not
// present any more is still offered, so that an edit does not lose it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rasdlg {

// Run by every entry dialog as soon as it is shown (a test fills the fields and clicks
// cmdOK or cmdCancel). An empty function removes it.
void setEntryDialogScript(std::function<void(QDialog&)> script);
// Where the device list looks for serial ports (sysfs and the udev database); a test gives a
// tree of its own. Empty strings restore the machine's.
void setPortRoots(std::string sysfsRoot, std::string udevRoot);

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    struct Fields {
        std::string name;
        std::string phoneNumber;
        std::string device;  // Device= as stored: "modem" (or as it was) or a path under /dev/
    };
    // `validate` gives the message for fields that cannot be stored right now, or "".
    EntryDialog(bool editing, const Fields& initial,
                std::function<std::string(const Fields&)> validate);

    Fields fields() const;
    // Shows the dialog modally (running the script if one is set); true when confirmed.
    bool run();

private:
    void confirm();

    std::function<std::string(const Fields&)> validate_;
    std::string initialDevice_;
    QLineEdit* txtEntryName_;
    QLineEdit* txtPhoneNumber_;
    QComboBox* cboDevice_;
    QLabel* lblError_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace rasdlg
