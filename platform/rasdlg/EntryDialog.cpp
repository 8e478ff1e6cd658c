// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "platform/modem/PortList.h"
#include "platform/rasapi/Phonebook.h"

namespace rasdlg {

namespace {
std::function<void(QDialog&)>& script() {
    static std::function<void(QDialog&)> s;
    return s;
}
}  // namespace

void setEntryDialogScript(std::function<void(QDialog&)> s) { script() = std::move(s); }

namespace {
std::pair<std::string, std::string>& portRoots() {
    static std::pair<std::string, std::string> roots;
    return roots;
}

std::vector<modem::PortChoice> devices() {
    const auto& [sysfs, udev] = portRoots();
    if (sysfs.empty()) return modem::listPorts();
    return modem::listPorts(sysfs, udev);
}
}  // namespace

void setPortRoots(std::string sysfsRoot, std::string udevRoot) {
    portRoots() = {std::move(sysfsRoot), std::move(udevRoot)};
}

EntryDialog::EntryDialog(bool editing, const Fields& initial,
                         std::function<std::string(const Fields&)> validate)
    : validate_(std::move(validate)), initialDevice_(initial.device) {
    setObjectName(editing ? "frmEditEntry" : "frmNewEntry");
    // The system's own dialog: it speaks the user's language.
    setWindowTitle(editing ? tr("Edit Phonebook Entry") : tr("New Phonebook Entry"));
    setModal(true);

    txtEntryName_ = new QLineEdit(QString::fromStdString(initial.name), this);
    txtEntryName_->setObjectName("txtEntryName");
    txtPhoneNumber_ = new QLineEdit(QString::fromStdString(initial.phoneNumber), this);
    txtPhoneNumber_->setObjectName("txtPhoneNumber");
    cboDevice_ = new QComboBox(this);
    cboDevice_->setObjectName("cboDevice");
    int selected = -1;
    for (const modem::PortChoice& c : devices()) {
        cboDevice_->addItem(QString::fromStdString(c.label), QString::fromStdString(c.device));
        const bool same = modem::isSimulatedModem(c.device)
                              ? modem::isSimulatedModem(initial.device)
                              : c.device == initial.device;
        if (same && selected < 0) selected = cboDevice_->count() - 1;
    }
    if (selected < 0) {
        cboDevice_->addItem(tr("%1 (not present)").arg(QString::fromStdString(initial.device)),
                            QString::fromStdString(initial.device));
        selected = cboDevice_->count() - 1;
    }
    cboDevice_->setCurrentIndex(selected);
    lblError_ = new QLabel(this);
    lblError_->setObjectName("lblError");
    lblError_->setStyleSheet("color: #b00000");
    lblError_->setWordWrap(true);
    lblError_->hide();
    cmdOK_ = new QPushButton(tr("OK"), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(tr("Cancel"), this);
    cmdCancel_->setObjectName("cmdCancel");

    auto* form = new QFormLayout();
    form->addRow(tr("Entry &name:"), txtEntryName_);
    form->addRow(tr("&Phone number:"), txtPhoneNumber_);
    form->addRow(tr("&Device:"), cboDevice_);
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
    std::string device = cboDevice_->currentData().toString().toStdString();
    // An entry kept on the simulated modem keeps Device= as it was written ("Modem").
    if (modem::isSimulatedModem(device) && modem::isSimulatedModem(initialDevice_) &&
        !initialDevice_.empty()) {
        device = initialDevice_;
    }
    return {txtEntryName_->text().toStdString(), txtPhoneNumber_->text().toStdString(), device};
}

void EntryDialog::confirm() {
    const std::string problem = validate_ ? validate_(fields()) : std::string();
    if (!problem.empty()) {
        // The checks' sentences are marked for translation where they are made.
        lblError_->setText(tr(problem.c_str()));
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
