// SPDX-License-Identifier: GPL-3.0-or-later
// frmAbout: the one small modal dialog and its OK logic for the four modes. The dialog lives
// only while a mode is in use: the first access loads it in its design state, every way out
// unloads it, so no field or frame carries over from one use to the next.
#include "ui/dialogs/frmAbout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "ui/common/Globals.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/TextRules.h"
#include "ui/common/Twips.h"

namespace ui {

namespace {

using desktop::twipsToPixels;

constexpr int kFormWidth = 5535;
constexpr int kFormHeight = 4305;

FrmAbout* g_loaded = nullptr;
// How the last unloaded dialog was left; read by showFrmAboutModal once it has returned.
bool g_lastUnloadByOK = false;

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    placeInTwips(frame, 360, 360, 4815, 3375);
    return frame;
}

QLabel* makeLabel(QWidget* parent, const QString& text, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    return label;
}

QLineEdit* makePasswordBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    // One "*" for each character typed, whatever the desktop style would choose.
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return box;
}

}  // namespace

FrmAbout::FrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Telvane"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsToPixels(kFormWidth), twipsToPixels(kFormHeight));

    // About.
    Frame1 = makeFrame(this, "Frame1", QStringLiteral("About Telvane"));
    lblVers = makeLabel(Frame1, QStringLiteral("Version:"));
    lblVers->setObjectName(QStringLiteral("lblVers"));
    lblVers->setAlignment(Qt::AlignCenter);
    auto* aboutLayout = new QVBoxLayout(Frame1);
    aboutLayout->addWidget(lblVers);

    // Prefix.
    Frame3 = makeFrame(this, "Frame3", QStringLiteral("Enter Prefix"));
    auto* prefixIntro = makeLabel(
        Frame3, QStringLiteral("You can have Telvane dial an area code or other prefix:"), true);
    prefixIntro->setAlignment(Qt::AlignCenter);
    txtPrefix = new QLineEdit(Frame3);
    txtPrefix->setObjectName(QStringLiteral("txtPrefix"));
    chkAll = new QCheckBox(QStringLiteral("Use this prefix for &All connections"), Frame3);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    // Each label names its field (its buddy), so a screen reader tells the fields apart.
    QLabel* prefixLabel = makeLabel(Frame3, QStringLiteral("To get outside line dial:"));
    prefixLabel->setBuddy(txtPrefix);
    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(prefixLabel);
    prefixRow->addWidget(txtPrefix, 1);
    auto* prefixLayout = new QVBoxLayout(Frame3);
    prefixLayout->setContentsMargins(16, 16, 16, 16);
    prefixLayout->addWidget(prefixIntro);
    prefixLayout->addStretch(1);
    prefixLayout->addLayout(prefixRow);
    prefixLayout->addStretch(1);
    prefixLayout->addWidget(chkAll);
    prefixLayout->addStretch(1);

    // Name and Password.
    Frame4 = makeFrame(this, "Frame4", QStringLiteral("Enter User Name and Password"));
    txtName = new QLineEdit(Frame4);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtPassword = makePasswordBox(Frame4, "txtPassword");
    txtPassword2 = makePasswordBox(Frame4, "txtPassword2");
    auto* nameGrid = new QGridLayout;
    nameGrid->setVerticalSpacing(14);
    const std::pair<QString, QLineEdit*> nameRows[] = {
        {QStringLiteral("User Name"), txtName},
        {QStringLiteral("Password"), txtPassword},
        {QStringLiteral("Re- enter Password"), txtPassword2}};
    int row = 0;
    for (const auto& [caption, field] : nameRows) {
        QLabel* label = makeLabel(Frame4, caption);
        label->setBuddy(field);
        nameGrid->addWidget(label, row, 0);
        nameGrid->addWidget(field, row, 1);
        ++row;
    }
    nameGrid->setColumnStretch(1, 1);
    auto* nameLayout = new QVBoxLayout(Frame4);
    nameLayout->setContentsMargins(16, 16, 16, 16);
    nameLayout->addStretch(1);
    nameLayout->addLayout(nameGrid);
    nameLayout->addStretch(1);

    // Startup. The option-button array is optStartup_0 .. optStartup_2, each with its index in
    // the property "index".
    Frame5 = makeFrame(this, "Frame5", QStringLiteral("Telvane Startup Options:"));
    auto* startupLayout = new QVBoxLayout(Frame5);
    startupLayout->setContentsMargins(12, 12, 12, 12);
    auto* startupIntro =
        makeLabel(Frame5, QStringLiteral("When Windows starts I would like Telvane:"), true);
    startupLayout->addWidget(startupIntro);
    const QString optionTexts[3] = {
        QStringLiteral("to have No Startup Procedure"), QStringLiteral("to Start Automatically"),
        QStringLiteral("not to start but have an Icon in the Taskbar Tray*")};
    for (int i = 0; i < 3; ++i) {
        optStartup[i] = new QRadioButton(optionTexts[i], Frame5);
        optStartup[i]->setObjectName(QStringLiteral("optStartup_%1").arg(i));
        optStartup[i]->setProperty("index", i);
        startupLayout->addWidget(optStartup[i]);
    }
    optStartup[0]->setChecked(true);
    // The longest option must show whole on one line: the frame's text gets smaller when the
    // desktop's font is wider than the one the frame was laid out for.
    const int room = Frame5->width() - 2 * 12 - 8;
    QFont optionFont = startupIntro->font();
    while (optStartup[2]->sizeHint().width() > room && optionFont.pointSizeF() > 6.0) {
        optionFont.setPointSizeF(optionFont.pointSizeF() - 0.5);
        startupIntro->setFont(optionFont);
        for (QRadioButton* option : optStartup) option->setFont(optionFont);
    }
    startupLayout->addStretch(1);
    auto* footnote = makeLabel(Frame5,
                               QStringLiteral("*The Taskbar tray is the rectangle on the right "
                                              "hand side of the Task bar where the clock and "
                                              "sometimes other icons can be found."),
                               true);
    QFont small = optionFont;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    footnote->setFont(small);
    startupLayout->addWidget(footnote);

    Frame3->hide();
    Frame4->hide();
    Frame5->hide();

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    placeInTwips(cmdOK, 1680, 3840, 2055, 375);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void FrmAbout::cmdOK_Click() {
    // The frame the caller showed decides the mode; isHidden() is the caller's own setting,
    // true or false whether or not the dialog is on screen yet.
    if (!Frame3->isHidden()) {
        if (txtPrefix->text() == txtPrefixTag && !chkAll->isChecked()) {
            closedByOK_ = true;
            unloadFrmAbout();
            return;
        }
        if (hasControlCharacters(txtPrefix->text())) {
            txtPrefix->setFocus();
            desktop::desktop().MsgBox(
                tr("The prefix can't contain line breaks or other control characters.\n\nPlease "
                   "try again"),
                desktop::vbOKExclamation);
            return;
        }
        intCounter = 6;
        const QString trimmed = trimSpaces(txtPrefix->text());
        if (!trimmed.isEmpty() && !trimmed.endsWith(QLatin1Char(','))) {
            strResult =
                QStringLiteral("Do you want a pause between this number and the main number?");
            intCounter = static_cast<std::int16_t>(
                desktop::desktop().MsgBox(strResult, desktop::vbYesNoCancelQuestion));
            if (intCounter == desktop::vbYes) {
                txtPrefix->setText(txtPrefix->text() + QLatin1Char(','));
            } else if (intCounter == desktop::vbNo) {
                txtPrefix->setText(txtPrefix->text() + QLatin1Char('-'));
            } else {
                return;
            }
        }
        const QString value = trimSpaces(txtPrefix->text());
        // A prefix that was not stored is not taken for set: the first failed write is
        // reported, naming the file, and the connections after it are left alone.
        const auto store = [&value](const std::string& connection) {
            const SettingsSave save =
                saveSetting(connection, QLatin1String(dialplan::kPrefixKey), value);
            if (!save.saved) reportUnsaved(tr("The prefix"), save);
            return save.saved;
        };
        if (chkAll->isChecked()) {
            for (const std::string& connection : prefixConnections)
                if (!store(connection)) break;
        } else if (!prefixConnection.empty()) {
            (void)store(prefixConnection);
        }
        closedByOK_ = true;
        unloadFrmAbout();
        return;
    }

    if (!Frame4->isHidden()) {
        QLineEdit* emptyField = nullptr;
        QString reason;
        if (trimSpaces(txtName->text()).isEmpty()) {
            emptyField = txtName;
            reason = QStringLiteral("You haven't entered a user name.");
        } else if (trimSpaces(txtPassword->text()).isEmpty()) {
            emptyField = txtPassword;
            reason = QStringLiteral("You haven't entered a Password.");
        }
        if (emptyField) {
            emptyField->setFocus();
            strResult = reason + QStringLiteral("\n\nDo you want to cancel this update?");
            if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) == desktop::vbYes) {
                strResult = QStringLiteral("CANCEL");
                closedByOK_ = true;
                unloadFrmAbout();
            } else {
                emptyField->setFocus();
            }
            return;
        }
        if (trimSpaces(txtPassword2->text()) != trimSpaces(txtPassword->text())) {
            desktop::desktop().MsgBox(QStringLiteral("Passwords don't match.\n\nPlease try again"),
                                      desktop::vbOKOnly);
            txtPassword->setFocus();
            return;
        }
        strResult =
            trimSpaces(txtName->text()) + kNamePasswordSeparator + trimSpaces(txtPassword->text());
        closedByOK_ = true;
        unloadFrmAbout();
        return;
    }

    if (!Frame5->isHidden()) {
        if (optStartup[1]->isChecked())
            strResult = QStringLiteral("TEL");
        else if (optStartup[2]->isChecked())
            strResult = QStringLiteral("ICON");
        else
            strResult = QStringLiteral("NONE");
    }
    closedByOK_ = true;
    unloadFrmAbout();
}

void FrmAbout::closeEvent(QCloseEvent* event) {
    event->accept();
    unloadFrmAbout();
}

void FrmAbout::reject() { unloadFrmAbout(); }

FrmAbout& frmAbout() {
    if (!g_loaded) {
        g_loaded = new FrmAbout;
        const auto& d = desktop::desktop();
        g_loaded->move(twipsToPixels((d.screenWidthTwips() - kFormWidth) / 2),
                       twipsToPixels((d.screenHeightTwips() - kFormHeight) / 2));
    }
    return *g_loaded;
}

bool frmAboutLoaded() { return g_loaded != nullptr; }

bool showFrmAboutModal() {
    QPointer<FrmAbout> form = &frmAbout();
    g_lastUnloadByOK = false;
    desktop::desktop().showModal(form.data());
    // A modal run that ended without passing through a way out still counts as a close.
    if (form && g_loaded == form.data()) unloadFrmAbout();
    const bool byOK = g_lastUnloadByOK;
    delete form.data();
    return byOK;
}

void unloadFrmAbout() {
    FrmAbout* form = g_loaded;
    if (!form) return;
    g_loaded = nullptr;
    g_lastUnloadByOK = form->closedByOK();
    // Hiding ends a running modal loop; the object goes once control is back outside it.
    form->hide();
    form->deleteLater();
}

}  // namespace ui
