#include "ui/dial/frmAsyncDial.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"
#include "ras/StateText.h"
#include "ui/common/Globals.h"
#include "ui/common/Twips.h"
#include "ui/dial/DialState.h"

namespace ui {

namespace {

using desktop::twipsToPixels;

QPointer<FrmAsyncDial> loadedForm;
QPointer<const QAction> closeOnConnection;

QString stateText(DWORD state) { return QString::fromLatin1(ras::connectStateText(state)); }

// A text box, like a message box, shows its text up to the first NUL; the error text comes
// with the NUL and the blank padding of its buffer behind it.
QString shownText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

void setStatusStyle(QLineEdit* box, bool failure) {
    QFont f = box->font();
    f.setBold(failure);
    box->setFont(f);
    QPalette p = box->palette();
    p.setColor(QPalette::Text, failure ? QColor(255, 0, 0) : QColor(0, 0, 0));
    box->setPalette(p);
}

}  // namespace

FrmAsyncDial::FrmAsyncDial(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAsyncDial"));
    setWindowTitle(QStringLiteral("Attempting To Connect"));
    // A fixed dialog frame keeping only its close command; a tool window has no taskbar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(5325), twipsToPixels(1755));
    setSizeGripEnabled(false);

    lblCallStatus = new QLabel(QStringLiteral("Status:"), this);
    lblCallStatus->setObjectName(QStringLiteral("lblCallStatus"));
    placeInTwips(lblCallStatus, 120, 120, 735, 255);

    lblDialing = new QLabel(QStringLiteral("Dialing..."), this);
    lblDialing->setObjectName(QStringLiteral("lblDialing"));
    placeInTwips(lblDialing, 960, 120, 4215, 255);

    txtCallStatus = new QLineEdit(this);
    txtCallStatus->setObjectName(QStringLiteral("txtCallStatus"));
    txtCallStatus->setReadOnly(true);
    placeInTwips(txtCallStatus, 120, 360, 5055, 375);

    cmdHangUp = new QPushButton(QStringLiteral("Hang Up"), this);
    cmdHangUp->setObjectName(QStringLiteral("cmdHangUp"));
    placeInTwips(cmdHangUp, 120, 1080, 1500, 495);

    cmdTryNext = new QPushButton(QStringLiteral("Try Next Number"), this);
    cmdTryNext->setObjectName(QStringLiteral("cmdTryNext"));
    placeInTwips(cmdTryNext, 1920, 1080, 1500, 495);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    placeInTwips(cmdClose, 3720, 1080, 1500, 495);
    cmdClose->setEnabled(false);

    // Enter must not press a button behind the user's back.
    for (QPushButton* b : {cmdHangUp, cmdTryNext, cmdClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    tmrGetConnStatus = new QTimer(this);
    tmrGetConnStatus->setObjectName(QStringLiteral("tmrGetConnStatus"));
    tmrGetConnStatus->setInterval(1000);

    connect(cmdHangUp, &QPushButton::clicked, this, [this] { cmdHangUp_Click(); });
    connect(cmdTryNext, &QPushButton::clicked, this, [this] { cmdTryNext_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(tmrGetConnStatus, &QTimer::timeout, this, [this] { tmrGetConnStatus_Timer(); });

    Form_Load();
}

void FrmAsyncDial::Form_Load() {
    const int top = desktop::desktop().screenHeightTwips() / 2 - 1755 / 2;
    const int left = desktop::desktop().screenWidthTwips() / 2 - 5325 / 2;
    move(twipsToPixels(left), twipsToPixels(top));
}

void FrmAsyncDial::Form_Activate() {
    activated_ = true;
    lostToOwnWindow_ = false;
    desktop::desktop().setMousePointer(desktop::vbArrowHourglass);
    cmdClose->setEnabled(false);
    setStatusStyle(txtCallStatus, false);
    bool ok = false;
    // "&H" + Tag read as a 32-bit integer: up to eight hex digits; anything else reads as 0.
    const qulonglong handle = Tag.toULongLong(&ok, 16);
    hCurrentConn = (ok && Tag.size() <= 8) ? static_cast<HRASCONN>(handle) : 0;
    if (!tmrGetConnStatus->isActive()) tmrGetConnStatus->start();
}

void FrmAsyncDial::showFailure() {
    setStatusStyle(txtCallStatus, true);
    txtCallStatus->setText(shownText(dial::rasErrorText()));
    rasApi().RasHangUpA(hCurrentConn);
    cmdClose->setEnabled(true);
    tmrGetConnStatus->stop();
}

void FrmAsyncDial::tmrGetConnStatus_Timer() {
    if (unloaded_) return;
    const ras::RasConnStatusLayout& layout = ras::layout::rasConnStatus();
    ras::Block status(layout.size, 0);
    ras::writeDword(status.data(), layout.dwSize, static_cast<std::uint32_t>(layout.size));

    const DWORD r = rasApi().RasGetConnectStatusA(hCurrentConn, status.data());
    if (r != 0) {
        dial::setLastError(r);
        showFailure();
        strResult = QStringLiteral("RETRY");
        Unload();
        return;
    }

    const DWORD state = ras::readDword(status.data(), layout.rasconnstate);
    const DWORD dwError = ras::readDword(status.data(), layout.dwError);
    if (dwError == 0 || dwError == PENDING) {
        txtCallStatus->setText(stateText(state));
        if (state == RASCS_Connected) {
            if (closeOnConnection && closeOnConnection->isChecked()) {
                Unload();
                strResult = QStringLiteral("CONNECTED");
            } else {
                cmdClose->setEnabled(true);
            }
        }
        return;
    }

    dial::setLastError(dwError);
    showFailure();
    strResult.clear();
    if (dwError == ERROR_LINE_BUSY) {
        strResult = QStringLiteral("BUSY");
        Unload();
    }
}

void FrmAsyncDial::cmdHangUp_Click() {
    rasApi().RasHangUpA(hCurrentConn);
    Unload();
}

void FrmAsyncDial::cmdTryNext_Click() {
    rasApi().RasHangUpA(hCurrentConn);
    strResult = QStringLiteral("BUSY");
    Unload();
}

void FrmAsyncDial::cmdClose_Click() { Unload(); }

void FrmAsyncDial::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    tmrGetConnStatus->stop();
    desktop::desktop().setMousePointer(desktop::vbDefault);
    if (loadedForm == this) loadedForm = nullptr;
    // Ends the modal show; the object itself goes once control is back in the event loop.
    done(QDialog::Rejected);
    hide();
    deleteLater();
}

bool FrmAsyncDial::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowDeactivate: {
            // Activate runs again only when another window of the program took over, not
            // when the user merely visited another program.
            QWidget* now = QApplication::activeWindow();
            lostToOwnWindow_ = now != nullptr && now != this;
            break;
        }
        case QEvent::WindowActivate:
            if (activated_ && lostToOwnWindow_ && !unloaded_) Form_Activate();
            break;
        default:
            break;
    }
    return QDialog::event(e);
}

void FrmAsyncDial::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!activated_ && !unloaded_) Form_Activate();
}

void FrmAsyncDial::closeEvent(QCloseEvent* e) {
    e->accept();
    Unload();
}

FrmAsyncDial& frmAsyncDial() {
    if (!loadedForm) loadedForm = new FrmAsyncDial();
    return *loadedForm;
}

bool frmAsyncDialLoaded() { return !loadedForm.isNull(); }

void setCloseOnConnectionOption(const QAction* option) { closeOnConnection = option; }

void unloadFrmAsyncDial() {
    if (loadedForm) loadedForm->Unload();
}

}  // namespace ui
