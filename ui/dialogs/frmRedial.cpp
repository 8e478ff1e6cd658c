// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/frmRedial.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/desktop/Desktop.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/Twips.h"

namespace ui {

namespace {

using desktop::twipsToPixels;

// Lets the user edit the redial settings and stores them when OK accepts them. RedialCommand reads
// the stored values, puts them in the fields through showSettings and runs the dialog modally;
// cmdOK_Click then checks both numbers, saves and hides the dialog. The layout starts from
// positions in twips, which fitToContents enlarges once the widgets exist. These two constants are
// the form's design size in twips, the least it will have.
constexpr int kFormWidth = 8055;
constexpr int kFormHeight = 3555;

// Empty when ParseRedialNumber does not accept the text; max is the upper limit for that field.
std::optional<int> parsed(const QLineEdit* field, int max) {
    return ParseRedialNumber(field->text().toStdString(), max);
}

}  // namespace

FrmRedial::FrmRedial(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRedial"));
    // A dialog of our own: every text of it speaks the user's language.
    setWindowTitle(tr("Redial Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    Frame1 = new QGroupBox(tr("Redial and Reconnect"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The frame sits evenly in the form: 8055 - 360 - 7335 leaves 360 twips on the right, the same
    // as on the left.
    placeInTwips(Frame1, 360, 240, 7335, 2415);

    txtAttempts = new QLineEdit(Frame1);
    txtAttempts->setObjectName(QStringLiteral("txtAttempts"));
    txtPause = new QLineEdit(Frame1);
    txtPause->setObjectName(QStringLiteral("txtPause"));
    for (QLineEdit* field : {txtAttempts, txtPause}) {
        field->setMaxLength(12);
        field->setFixedWidth(twipsToPixels(855));
        field->setAlignment(Qt::AlignRight);
    }
    chkReconnect = new QCheckBox(tr("&Reconnect if the line drops"), Frame1);
    chkReconnect->setObjectName(QStringLiteral("chkReconnect"));
    chkAskOnReject = new QCheckBox(
        tr("Ask &again for the user name and password when they are rejected"), Frame1);
    chkAskOnReject->setObjectName(QStringLiteral("chkAskOnReject"));

    // Each label names its field (its buddy), so a screen reader tells the fields apart.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    // One entry for each number field, so that caption, field and unit are laid out in the same
    // way; the third column takes the spare width.
    const struct {
        QString caption;
        QLineEdit* field;
        QString unit;
    } rows[] = {{tr("Redial a&ttempts"), txtAttempts, tr("(0 = no limit)")},
                {tr("&Pause between attempts"), txtPause, tr("seconds")}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.caption, Frame1);
        label->setBuddy(r.field);
        grid->addWidget(label, row, 0);
        grid->addWidget(r.field, row, 1);
        grid->addWidget(new QLabel(r.unit, Frame1), row, 2);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(Frame1);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(chkReconnect);
    layout->addWidget(chkAskOnReject);
    layout->addStretch(1);

    cmdOK = new QPushButton(tr("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    placeInTwips(cmdOK, 2340, 2895, 1575, 375);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    placeInTwips(cmdCancel, 4140, 2895, 1575, 375);
    // Without this, Cancel would become the default button when it has the focus; Enter stays with
    // OK.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Must follow the creation of the frame's layout and both buttons, whose size hints it reads,
    // and come before the centring below, which uses the final width and height.
    fitToContents();
    const auto& d = desktop::desktop();
    // Half of the spare screen on each side, worked out in twips: a screen 28800 wide and a form
    // of 8055 give a left edge of (28800 - 8055) / 2 = 10372.
    move(twipsToPixels((d.screenWidthTwips() - desktop::pixelsToTwips(width())) / 2),
         twipsToPixels((d.screenHeightTwips() - desktop::pixelsToTwips(height())) / 2));
}

// The design's twips places hold at the font the form was drawn for. A larger font (a higher
// DPI) grows the frame to what its contents need, the buttons to their captions, and the form
// around them; the buttons keep their row below the frame, side by side around the centre.
void FrmRedial::fitToContents() {
    const QSize needed = Frame1->minimumSizeHint();
    // Growth is never negative, so a small font keeps the design's size. A frame 489 pixels wide
    // that needs 520 gives dw = 31, and the form becomes 31 pixels wider too.
    const int dw = std::max(0, needed.width() - Frame1->width());
    const int dh = std::max(0, needed.height() - Frame1->height());
    Frame1->resize(Frame1->width() + dw, Frame1->height() + dh);

    // The design's own space between the buttons: 4140 - 2340 - 1575 = 225 twips.
    const int gap = twipsToPixels(225);
    int buttonsWidth = gap;
    int buttonsHeight = 0;
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->resize(std::max(b->width(), b->sizeHint().width()),
                  std::max(b->height(), b->sizeHint().height()));
        buttonsWidth += b->width();
        buttonsHeight = std::max(buttonsHeight, b->height());
    }
    const int formWidth = twipsToPixels(kFormWidth) + dw;
    // With buttons at their design width this gives back the design's place: (8055 - (225 + 1575 +
    // 1575)) / 2 = 2340 twips.
    const int left = (formWidth - buttonsWidth) / 2;
    const int top = cmdOK->y() + dh;
    cmdOK->move(left, top);
    cmdCancel->move(left + cmdOK->width() + gap, top);
    // The second term keeps 285 twips free below the buttons. At design size both terms agree, as
    // 2895 + 375 + 285 = 3555; taller buttons make the second one win.
    const int formHeight =
        std::max(twipsToPixels(kFormHeight) + dh, top + buttonsHeight + twipsToPixels(285));
    setFixedSize(formWidth, formHeight);
}

void FrmRedial::showSettings(const RedialSettings& settings) {
    txtAttempts->setText(QString::number(settings.Attempts));
    txtPause->setText(QString::number(settings.Pause));
    chkReconnect->setChecked(settings.Reconnect);
    chkAskOnReject->setChecked(settings.AskOnReject);
}

// Both fields are read first, but one message is shown at a time, with the attempts before the
// pause. Nothing is saved unless both hold a value, which is also what makes the dereferences
// further down valid.
void FrmRedial::cmdOK_Click() {
    const std::optional<int> attempts = parsed(txtAttempts, kMaxRedialAttempts);
    const std::optional<int> pause = parsed(txtPause, kMaxRedialPause);
    QLineEdit* wrong = nullptr;
    QString why;
    if (!attempts) {
        wrong = txtAttempts;
        why = tr("Redial attempts must be a whole number from 0 to %1; 0 means no "
                 "limit.\n\nPlease try again")
                  .arg(kMaxRedialAttempts);
    } else if (!pause) {
        wrong = txtPause;
        why = tr("The pause between attempts must be a whole number of seconds "
                 "from 0 to %1.\n\nPlease try again")
                  .arg(kMaxRedialPause);
    }
    if (wrong) {
        // The wrong field gets the focus with its text selected before the message appears, so the
        // user can type over it as soon as the message is closed.
        wrong->setFocus();
        wrong->selectAll();
        desktop::desktop().MsgBox(why, desktop::vbOKExclamation);
        return;
    }
    RedialSettings settings;
    settings.Attempts = *attempts;
    settings.Pause = *pause;
    settings.Reconnect = chkReconnect->isChecked();
    settings.AskOnReject = chkAskOnReject->isChecked();
    // Values the file did not take are not taken for set: the dialog stays with them, so the
    // user can try again or cancel.
    const SettingsSave save = saveRedialSettings(settings);
    if (!save.saved) {
        reportUnsaved(tr("The redial settings"), save);
        return;
    }
    // Set before hide, because hiding lets the modal call return and the caller may then ask
    // closedByOK.
    closedByOK_ = true;
    // Hiding ends the modal show, whichever desktop runs it.
    hide();
}

// Stores nothing and leaves closedByOK_ false.
void FrmRedial::cmdCancel_Click() { hide(); }

// Reads the settings afresh for each showing, and needs no result from the dialog, since
// cmdOK_Click has already stored what was accepted.
void RedialCommand::mnuOptRedial_Click() {
    FrmRedial dialog;
    dialog.showSettings(readRedialSettings());
    desktop::desktop().setMousePointer(desktop::vbDefault);
    desktop::desktop().showModal(&dialog);
}

}  // namespace ui
