// The system's dialog for a new or an edited phonebook entry: name, phone number, device.
// OK checks the fields in the dialog itself and keeps it open with a message in lblError
// until they can be stored; Cancel leaves everything as it was.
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

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    struct Fields {
        std::string name;
        std::string phoneNumber;
        std::string device;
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
    QLineEdit* txtEntryName_;
    QLineEdit* txtPhoneNumber_;
    QComboBox* cboDevice_;
    QLabel* lblError_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace rasdlg
