// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <algorithm>
#include <utility>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/ConnectionDetails.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"
#include "ras/StateText.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialState.h"

namespace ui {

namespace {

using desktop::twipsToPixels;

QPointer<FrmAsyncDial> loadedForm;
QPointer<const QAction> closeOnConnection;
RedialPlan nextPlan;
bool lastSawBusy = false;
ras::MobileQuestion lastQuestion;
// Whether a window of Telvane was active when the last progress window went: a redial that
// follows opens without taking the focus from the program the user went to.
bool activeAtLastUnload = true;
std::optional<QPoint> userPlace;
constexpr int kDefaultTickMs = 1000;
int tickMs = kDefaultTickMs;

// The redial texts are our own and speak the user's language; the captions and the states of
// the call stay as they stand.
// "Dialing the next number in 8 s (attempt 3 of 10)"; without a limit the count stands alone.
QString countdownText(int seconds, int attempt, int attempts) {
    if (attempts > 0) {
        return QCoreApplication::translate("ui::FrmAsyncDial",
                                           "Dialing the next number in %1 s (attempt %2 of %3)")
            .arg(seconds)
            .arg(attempt)
            .arg(attempts);
    }
    return QCoreApplication::translate("ui::FrmAsyncDial",
                                       "Dialing the next number in %1 s (attempt %2)")
        .arg(seconds)
        .arg(attempt);
}

QString reconnectText(int seconds) {
    return QCoreApplication::translate("ui::FrmAsyncDial",
                                       "The line dropped. Reconnecting in %1 s.")
        .arg(seconds);
}

bool isDrop(DWORD code) {
    return code == ERROR_REMOTE_DISCONNECTION || code == ERROR_PORT_DISCONNECTED;
}

QString stateText(DWORD state) { return QString::fromLatin1(ras::connectStateText(state)); }

// A text box, like a message box, shows its text up to the first NUL; the error text comes
// with the NUL and the blank padding of its buffer behind it.
QString shownText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// A long error text shows from its first word: a line edit leaves a new text scrolled to its
// end, where the cursor goes.
void showStatus(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

// Bold pure red for a failure; else the normal weight and the text colour of the theme
// (black in a light one, where a dark one would leave black on black).
void setStatusStyle(QLineEdit* box, bool failure) {
    QFont f = box->font();
    f.setBold(failure);
    box->setFont(f);
    QPalette p = box->palette();
    p.setColor(QPalette::Text,
               failure ? QColor(255, 0, 0) : QApplication::palette(box).color(QPalette::Text));
    box->setPalette(p);
}

}  // namespace

FrmAsyncDial::FrmAsyncDial(QWidget* parent) : QDialog(parent), plan_(nextPlan) {
    setObjectName(QStringLiteral("frmAsyncDial"));
    setWindowTitle(QStringLiteral("Attempting To Connect"));
    // A fixed dialog frame keeping only its close command; a tool window has no taskbar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    lblCallStatus = new QLabel(QStringLiteral("Status:"), this);
    lblCallStatus->setObjectName(QStringLiteral("lblCallStatus"));

    lblDialing = new QLabel(QStringLiteral("Dialing..."), this);
    lblDialing->setObjectName(QStringLiteral("lblDialing"));

    txtCallStatus = new QLineEdit(this);
    txtCallStatus->setObjectName(QStringLiteral("txtCallStatus"));
    txtCallStatus->setReadOnly(true);
    txtCallStatus->setAccessibleName(tr("Call status"));

    // Each button has an access key of its own; no other control of the window has one.
    cmdHangUp = new QPushButton(QStringLiteral("&Hang Up"), this);
    cmdHangUp->setObjectName(QStringLiteral("cmdHangUp"));

    cmdTryNext = new QPushButton(QStringLiteral("&Try Next Number"), this);
    cmdTryNext->setObjectName(QStringLiteral("cmdTryNext"));

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setEnabled(false);

    // A line of our own below the status box, which keeps the described texts alone: only a
    // window that may pause has it.
    lblRedial = new QLabel(this);
    lblRedial->setObjectName(QStringLiteral("lblRedial"));
    lblRedial->setWordWrap(true);
    showPlan();

    lblCause = new QLabel(this);
    lblCause->setObjectName(QStringLiteral("lblCause"));
    lblCause->setWordWrap(true);
    lblCause->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCause->hide();

    // Enter must not press a button behind the user's back.
    for (QPushButton* b : {cmdHangUp, cmdTryNext, cmdClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The twips places of the controls and the window's size (layOutControls).
    layOutControls();

    tmrGetConnStatus = new QTimer(this);
    tmrGetConnStatus->setObjectName(QStringLiteral("tmrGetConnStatus"));
    tmrGetConnStatus->setInterval(tickMs);

    connect(cmdHangUp, &QPushButton::clicked, this, [this] { cmdHangUp_Click(); });
    connect(cmdTryNext, &QPushButton::clicked, this, [this] { cmdTryNext_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(tmrGetConnStatus, &QTimer::timeout, this, [this] { tmrGetConnStatus_Timer(); });

    Form_Load();
}

namespace {

// The least room between two controls side by side once one has grown (about four dialog
// units).
constexpr int kLeastGapTwips = 90;

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

// A control's design place grown to its size hint: in height always, in width where its
// caption must show whole.
QRect grown(const QWidget* w, const QRect& design, bool fitWidth) {
    const QSize hint = w->sizeHint();
    QRect r = design;
    if (fitWidth) r.setWidth(std::max(design.width(), hint.width()));
    r.setHeight(std::max(design.height(), hint.height()));
    return r;
}

}  // namespace

// The controls keep their twips places while their texts fit in the font in use. A caption
// that needs more room widens its control around its centre; a control that then comes too
// close to its left neighbour moves right; a row that needs more height pushes the rows below
// it down; and the window grows to hold them. Only a larger font than the one the window was
// drawn for (a higher DPI) changes anything.
void FrmAsyncDial::layOutControls() {
    const int gap = twipsToPixels(kLeastGapTwips);
    const QRect window = twipsRect(0, 0, 5325, 1755);

    // The labels, then the status box below them.
    QRect status = grown(lblCallStatus, twipsRect(120, 120, 735, 255), true);
    const QRect dialingDesign = twipsRect(960, 120, 4215, 255);
    QRect dialing = grown(lblDialing, dialingDesign, false);
    dialing.moveLeft(std::max(dialingDesign.left(), status.left() + status.width() + gap));
    const int labelsGrowth = std::max(status.height(), dialing.height()) - dialingDesign.height();

    const QRect boxDesign = twipsRect(120, 360, 5055, 375);
    QRect box = grown(txtCallStatus, boxDesign, false);
    box.moveTop(boxDesign.top() + labelsGrowth);
    const int boxGrowth = box.height() - boxDesign.height();

    // The buttons, side by side; their row comes below the countdown.
    const std::pair<QPushButton*, QRect> buttons[] = {
        {cmdHangUp, twipsRect(120, 1080, 1500, 495)},
        {cmdTryNext, twipsRect(1920, 1080, 1500, 495)},
        {cmdClose, twipsRect(3720, 1080, 1500, 495)}};
    QRect placed[3];
    int leftmost = buttons[0].second.left();
    int right = 0;
    int buttonsGrowth = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [button, design] = buttons[i];
        QRect r = grown(button, design, true);
        r.moveLeft(std::max(design.left() - (r.width() - design.width()) / 2, leftmost));
        placed[i] = r;
        leftmost = r.left() + r.width() + gap;
        right = r.left() + r.width();
        buttonsGrowth = std::max(buttonsGrowth, r.height() - design.height());
    }

    // The window, and what stretches across it, keeping their right margins.
    const int width = std::max(window.width(), right + twipsToPixels(5325 - 5220));
    const int rightMargin = twipsToPixels(5325 - 5175);
    dialing.setWidth(width - rightMargin - dialing.left());
    box.setWidth(width - rightMargin - box.left());

    // The countdown of a pause lies between the status box and the buttons, as wide as the
    // box, on as many lines as its longest text (its first) needs. A window that will not
    // pause keeps it hidden and the design's rows.
    const QRect redialDesign = twipsRect(120, 765, 5055, 255);
    QRect redial = redialDesign;
    redial.moveTop(redialDesign.top() + labelsGrowth + boxGrowth);
    redial.setWidth(box.width());
    if (plan_.pauseSeconds > 0) {
        const QString longest = std::max(
            countdownText(plan_.pauseSeconds, plan_.attempt + 1, plan_.attempts), lblRedial->text(),
            [](const QString& a, const QString& b) { return a.size() < b.size(); });
        const QRect needed = lblRedial->fontMetrics().boundingRect(
            QRect(0, 0, redial.width(), 10000), Qt::TextWordWrap, longest);
        redial.setHeight(std::max(redialDesign.height(), needed.height() + 2));
    }
    // The cause of a failure takes the same row, on as many lines as it needs.
    if (!lblCause->text().isEmpty()) {
        const QRect needed = lblCause->fontMetrics().boundingRect(
            QRect(0, 0, redial.width(), 10000), Qt::TextWordWrap, lblCause->text());
        redial.setHeight(std::max(redial.height(), needed.height() + 2));
    }
    const int redialGrowth = redial.height() - redialDesign.height();

    const int buttonsTop = twipsToPixels(1080) + labelsGrowth + boxGrowth + redialGrowth;
    for (std::size_t i = 0; i < 3; ++i) {
        placed[i].moveTop(buttonsTop);
        buttons[i].first->setGeometry(placed[i]);
    }
    const int height = window.height() + labelsGrowth + boxGrowth + redialGrowth + buttonsGrowth;
    lblCallStatus->setGeometry(status);
    lblDialing->setGeometry(dialing);
    txtCallStatus->setGeometry(box);
    lblRedial->setGeometry(redial);
    lblCause->setGeometry(redial);
    setFixedSize(width, height);
}

void FrmAsyncDial::showPlan() {
    lblRedial->setVisible(plan_.pauseSeconds > 0);
    lblRedial->setText(plan_.pauseSeconds > 0 ? plan_.reason : QString());
}

void FrmAsyncDial::takePlan(const RedialPlan& plan) {
    if (activated_ || unloaded_) return;
    plan_ = plan;
    showPlan();
    layOutControls();
    setAttribute(Qt::WA_ShowWithoutActivating, plan_.redial && !activeAtLastUnload);
}

void FrmAsyncDial::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) layOutControls();
}

void FrmAsyncDial::Form_Load() {
    lastSawBusy = false;
    lastQuestion = ras::MobileQuestion();
    if (userPlace) {
        move(*userPlace);
    } else {
        const int top = desktop::desktop().screenHeightTwips() / 2 - 1755 / 2;
        const int left = desktop::desktop().screenWidthTwips() / 2 - 5325 / 2;
        move(twipsToPixels(left), twipsToPixels(top));
    }
    placedAt_ = pos();
    // Modal for Telvane all the same (the show is), but a redial does not pull the keyboard
    // away from the program the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating, plan_.redial && !activeAtLastUnload);
}

void FrmAsyncDial::Form_Activate() {
    activated_ = true;
    lostToOwnWindow_ = false;
    desktop::desktop().setMousePointer(desktop::vbArrowHourglass);
    // During a pause Close stays a way to stop the run.
    if (pause_ == Pause::None) cmdClose->setEnabled(false);
    setStatusStyle(txtCallStatus, false);
    bool ok = false;
    // "&H" + Tag read as a 32-bit integer: up to eight hex digits; anything else reads as 0.
    const qulonglong handle = Tag.toULongLong(&ok, 16);
    hCurrentConn = (ok && Tag.size() <= 8) ? static_cast<HRASCONN>(handle) : 0;
    if (!tmrGetConnStatus->isActive()) tmrGetConnStatus->start();
}

bool FrmAsyncDial::anotherAttemptAllowed() const {
    return dialplan::attemptsLeft(plan_.attempt, plan_.attempts);
}

bool FrmAsyncDial::redialAfter(DWORD state, DWORD dwError) {
    Pause kind = Pause::None;
    // A drop ends a call that stood: seen connected here, or reported disconnected, between
    // two ticks.
    const bool stood = sawConnected_ || state == RASCS_Disconnected;
    if (dwError == ERROR_LINE_BUSY) {
        kind = Pause::Busy;
    } else if (isDrop(dwError) && stood && plan_.reconnect) {
        kind = Pause::Drop;
    }
    if (kind == Pause::None) return false;
    if (plan_.pauseSeconds <= 0 || !anotherAttemptAllowed()) {
        // At once, as a busy line always closed the window; the run decides what follows.
        if (kind == Pause::Busy) return false;
        showFailure();
        strResult = QStringLiteral("RECONNECT");
        Unload();
        return true;
    }
    // The call is over; the window stays for the pause, its tick counting the seconds.
    rasApi().RasHangUpA(hCurrentConn);
    strResult.clear();
    pause_ = kind;
    secondsLeft_ = plan_.pauseSeconds;
    setStatusStyle(txtCallStatus, false);
    if (kind == Pause::Busy) showStatus(txtCallStatus, tr("Line busy."));
    cmdClose->setEnabled(true);
    showCountdown();
    return true;
}

void FrmAsyncDial::showCountdown() {
    if (pause_ == Pause::Busy) {
        lblRedial->setText(countdownText(secondsLeft_, plan_.attempt + 1, plan_.attempts));
        lblRedial->show();
    } else {
        showStatus(txtCallStatus, reconnectText(secondsLeft_));
    }
}

void FrmAsyncDial::showCause() {
    const std::string detail = ras::ReadFailureDetail(hCurrentConn);
    if (detail.empty()) return;
    // The device's sentence, with a capital and an end (they are written to follow a code).
    QString cause = QString::fromStdString(detail);
    cause[0] = cause[0].toUpper();
    if (!cause.endsWith(QLatin1Char('.'))) cause += QLatin1Char('.');
    lblRedial->hide();
    lblCause->setText(cause);
    lblCause->show();
    layOutControls();
}

void FrmAsyncDial::showFailure() {
    setStatusStyle(txtCallStatus, true);
    showStatus(txtCallStatus, shownText(dial::rasErrorText()));
    showCause();
    rasApi().RasHangUpA(hCurrentConn);
    cmdClose->setEnabled(true);
    tmrGetConnStatus->stop();
}

void FrmAsyncDial::tmrGetConnStatus_Timer() {
    if (unloaded_) return;
    if (pause_ != Pause::None) {
        // A second of the pause; the call it follows is hung up, there is nothing to ask.
        if (--secondsLeft_ > 0) {
            showCountdown();
            return;
        }
        strResult = pause_ == Pause::Busy ? QStringLiteral("BUSY") : QStringLiteral("RECONNECT");
        Unload();
        return;
    }
    const ras::RasConnStatusLayout& layout = ras::layout::rasConnStatus();
    ras::Block status(layout.size, 0);
    ras::writeDword(status.data(), layout.dwSize, static_cast<std::uint32_t>(layout.size));

    const DWORD r = rasApi().RasGetConnectStatusA(hCurrentConn, status.data());
    if (r != 0) {
        dial::setLastError(r);
        shownFailure_ = r;
        showFailure();
        strResult = QStringLiteral("RETRY");
        Unload();
        return;
    }

    const DWORD state = ras::readDword(status.data(), layout.rasconnstate);
    const DWORD dwError = ras::readDword(status.data(), layout.dwError);
    if (dwError == 0 && state == RASCS_Disconnected && sawConnected_) {
        // The call ended at a limit the connection set (idle, call time): no failure, said
        // in its own words.
        showStatus(txtCallStatus, stateText(state));
        showCause();
        rasApi().RasHangUpA(hCurrentConn);
        cmdClose->setEnabled(true);
        tmrGetConnStatus->stop();
        return;
    }
    if (dwError == 0 || dwError == PENDING) {
        showStatus(txtCallStatus, stateText(state));
        if (state == RASCS_Connected) {
            sawConnected_ = true;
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
    if (dwError == ERROR_LINE_BUSY) lastSawBusy = true;
    shownFailure_ = dwError;
    if (redialAfter(state, dwError)) return;
    // A mobile-broadband dial waiting for the user: the run asks, then dials again.
    if (dwError == ERROR_INTERACTIVE_MODE) {
        lastQuestion = ras::ReadMobileQuestion(hCurrentConn);
        if (lastQuestion.need != ras::MobileQuestion::Need::None) {
            showFailure();
            strResult = lastQuestion.need == ras::MobileQuestion::Need::Pin
                            ? QStringLiteral("SIMPIN")
                            : QStringLiteral("ROAMING");
            Unload();
            return;
        }
    }
    showFailure();
    strResult.clear();
    if (dwError == ERROR_LINE_BUSY) {
        strResult = QStringLiteral("BUSY");
        Unload();
    }
}

// During a pause the call is hung up already: Hang Up and Close end the run, Try Next Number
// cuts the pause short.
void FrmAsyncDial::cmdHangUp_Click() {
    if (pause_ == Pause::None) rasApi().RasHangUpA(hCurrentConn);
    Unload();
}

void FrmAsyncDial::cmdTryNext_Click() {
    if (pause_ == Pause::None) rasApi().RasHangUpA(hCurrentConn);
    strResult = QStringLiteral("BUSY");
    Unload();
}

void FrmAsyncDial::cmdClose_Click() {
    // Rejected credentials: the run asks for them again once the user has read why.
    if (pause_ == Pause::None && shownFailure_ == ERROR_AUTHENTICATION_FAILURE && plan_.askOnReject)
        strResult = QStringLiteral("REJECTED");
    Unload();
}

void FrmAsyncDial::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    tmrGetConnStatus->stop();
    if (isVisible()) {
        if (pos() != placedAt_) userPlace = pos();
        activeAtLastUnload = QApplication::activeWindow() != nullptr;
    }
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

dialplan::AttemptOutcome attemptOutcome(const QString& result) {
    using dialplan::AttemptOutcome;
    if (result == QLatin1String("BUSY")) return AttemptOutcome::Busy;
    if (result == QLatin1String("RETRY")) return AttemptOutcome::Unreadable;
    if (result == QLatin1String("CONNECTED")) return AttemptOutcome::Connected;
    if (result == QLatin1String("RECONNECT")) return AttemptOutcome::Dropped;
    if (result == QLatin1String("REJECTED")) return AttemptOutcome::Rejected;
    if (result == QLatin1String("SIMPIN")) return AttemptOutcome::NeedsPin;
    if (result == QLatin1String("ROAMING")) return AttemptOutcome::NeedsRoamingConsent;
    return AttemptOutcome::Ended;
}

void setRedialPlan(const RedialPlan& plan) {
    nextPlan = plan;
    // A window loaded for a call request that RAS refused at once was never shown: the next
    // request shows it, for its own place in the run.
    if (loadedForm) loadedForm->takePlan(plan);
}

bool lastWindowSawBusyLine() { return lastSawBusy; }

const ras::MobileQuestion& lastWindowQuestion() { return lastQuestion; }

void setTickInterval(int milliseconds) {
    tickMs = milliseconds > 0 ? milliseconds : kDefaultTickMs;
}

std::optional<QPoint> progressWindowPlace() { return userPlace; }

void forgetProgressWindowPlace() { userPlace.reset(); }

void unloadFrmAsyncDial() {
    if (loadedForm) loadedForm->Unload();
}

}  // namespace ui
