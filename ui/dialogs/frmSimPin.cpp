// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/frmSimPin.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "platform/desktop/Desktop.h"
#include "platform/win32/Wipe.h"
#include "ui/common/EntryName.h"

namespace ui {

// Asks for a SIM PIN and passes it to the caller while clearing it from the input box. The
// constructor words the prompt from the Question, cmdOK_Click lets the dialog close as confirmed
// only with a well-formed PIN, and askSimPin then collects the check box and the PIN. Cancel,
// takePin and the destructor all go through wipeBox, so the box is emptied on each way out.
FrmSimPin::FrmSimPin(const Question& q, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSimPin"));
    // A dialog of our own: it speaks the user's language.
    const QString name = displayEntryName(q.entryName.toStdString());
    setWindowTitle(tr("SIM PIN: %1").arg(name));

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    QString prompt = tr("The SIM card of the modem for %1 is locked. Type its PIN to unlock it.")
                         .arg(name);
    // The refusal goes in front of the usual prompt, so the user learns why the question has come
    // back.
    if (q.refused) prompt = tr("The SIM refused the PIN it was given.") + QLatin1Char(' ') + prompt;
    lblPrompt->setText(prompt);

    lblAttempts = new QLabel(this);
    lblAttempts->setObjectName(QStringLiteral("lblAttempts"));
    lblAttempts->setWordWrap(true);
    // The last attempt gets its own text in bold, because a mistake there costs the most. Larger
    // counts use the plural form of the language, and the default of -1 takes the last branch.
    if (q.attemptsLeft == 1) {
        lblAttempts->setText(tr("Only 1 attempt is left: a wrong PIN now blocks the SIM, which "
                                "then needs its PUK."));
        lblAttempts->setStyleSheet(QStringLiteral("font-weight: bold"));
    } else if (q.attemptsLeft > 1) {
        lblAttempts->setText(
            tr("%n attempt(s) left before the SIM is blocked.", nullptr, q.attemptsLeft));
    } else {
        lblAttempts->setText(tr("The modem does not say how many attempts are left; a SIM is "
                                "blocked after three wrong PINs."));
    }

    txtPin = new QLineEdit(this);
    txtPin->setObjectName(QStringLiteral("txtPin"));
    txtPin->setEchoMode(QLineEdit::Password);
    // The same upper limit as the check in cmdOK_Click.
    txtPin->setMaxLength(8);
    txtPin->setAccessibleName(tr("SIM PIN"));
    auto* pinLabel = new QLabel(tr("SIM &PIN:"), this);
    pinLabel->setBuddy(txtPin);
    chkSave = new QCheckBox(tr("&Save the PIN for this connection"), this);
    chkSave->setObjectName(QStringLiteral("chkSave"));
    chkSave->setChecked(q.save);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: #b00000"));
    lblError->hide();

    cmdOK = new QPushButton(tr("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* pinRow = new QHBoxLayout;
    pinRow->addWidget(pinLabel);
    pinRow->addWidget(txtPin, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(lblAttempts);
    layout->addLayout(pinRow);
    layout->addWidget(chkSave);
    layout->addWidget(lblError);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        wipeBox();
        hide();
    });
}

// Covers the ways of closing that pass neither Cancel nor takePin, such as the window's close
// button. txtPin still exists here, as child widgets are deleted after this body has run.
FrmSimPin::~FrmSimPin() { wipeBox(); }

bool FrmSimPin::save() const { return chkSave->isChecked(); }

void FrmSimPin::wipeBox() {
    // This copy shares its buffer with the line edit. Clearing the edit lets go of its share, and
    // only when the copy is then the sole owner does data() give the original characters; on a
    // shared buffer it would make a new copy and wipe that instead.
    QString text = txtPin->text();
    txtPin->clear();
    if (text.isDetached()) win32::wipe(text.data(), sizeof(QChar) * std::size_t(text.size()));
}

// Copies the PIN out before wiping, so it works once: a second call returns an empty string. The
// returned string is the caller's to wipe.
std::string FrmSimPin::takePin() {
    const std::string pin = txtPin->text().toStdString();
    wipeBox();
    return pin;
}

void FrmSimPin::cmdOK_Click() {
    // Anchored at both ends and limited to the digits 0 to 9: "1234" passes, while "123" and
    // "12a4" show the error and keep the dialog open.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,8}$"));
    if (!digits.match(txtPin->text()).hasMatch()) {
        lblError->setText(tr("The PIN is 4 to 8 digits."));
        lblError->show();
        txtPin->setFocus();
        return;
    }
    // Must be set before hide, since askSimPin reads it as soon as the modal show returns.
    confirmed_ = true;
    // Hiding ends the modal show, whichever desktop runs it.
    hide();
}

bool askSimPin(const FrmSimPin::Question& question, std::string& pin, bool& save) {
    FrmSimPin dialog(question);
    desktop::desktop().setMousePointer(desktop::vbDefault);
    desktop::desktop().showModal(&dialog);
    // On a cancel neither pin nor save is touched, so the caller's values stay as they were.
    if (!dialog.confirmed()) return false;
    save = dialog.save();
    pin = dialog.takePin();
    return true;
}

}  // namespace ui
