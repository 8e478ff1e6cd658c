#include "platform/rasdlg/EntryDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/rasapi/Phonebook.h"

namespace rasdlg {

namespace {
std::function<void(QDialog&)>& script() {
    static std::function<void(QDialog&)> s;
    return s;
}
}  // namespace

void setEntryDialogScript(std::function<void(QDialog&)> s) { script() = std::move(s); }

EntryDialog::EntryDialog(bool editing, const Fields& initial,
                         std::function<std::string(const Fields&)> validate)
    : validate_(std::move(validate)) {
    setObjectName(editing ? "frmEditEntry" : "frmNewEntry");
    setWindowTitle(editing ? "Edit Phonebook Entry" : "New Phonebook Entry");
    setModal(true);

    txtEntryName_ = new QLineEdit(QString::fromStdString(initial.name), this);
    txtEntryName_->setObjectName("txtEntryName");
    txtPhoneNumber_ = new QLineEdit(QString::fromStdString(initial.phoneNumber), this);
    txtPhoneNumber_->setObjectName("txtPhoneNumber");
    cboDevice_ = new QComboBox(this);
    cboDevice_->setObjectName("cboDevice");
    cboDevice_->addItem(rasapi::kDefaultDevice);
    lblError_ = new QLabel(this);
    lblError_->setObjectName("lblError");
    lblError_->setStyleSheet("color: #b00000");
    lblError_->setWordWrap(true);
    lblError_->hide();
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton("Cancel", this);
    cmdCancel_->setObjectName("cmdCancel");

    auto* form = new QFormLayout();
    form->addRow("Entry &name:", txtEntryName_);
    form->addRow("&Phone number:", txtPhoneNumber_);
    form->addRow("&Device:", cboDevice_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblError_);
    layout->addLayout(buttons);

    connect(cmdOK_, &QPushButton::clicked, this, &EntryDialog::confirm);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

EntryDialog::Fields EntryDialog::fields() const {
    return {txtEntryName_->text().toStdString(), txtPhoneNumber_->text().toStdString(),
            cboDevice_->currentText().toStdString()};
}

void EntryDialog::confirm() {
    const std::string problem = validate_ ? validate_(fields()) : std::string();
    if (!problem.empty()) {
        lblError_->setText(QString::fromStdString(problem));
        lblError_->show();
        return;
    }
    accept();
}

bool EntryDialog::run() {
    if (script()) {
        QPointer<EntryDialog> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && script()) script()(*self);
        });
    }
    return exec() == QDialog::Accepted;
}

}  // namespace rasdlg
