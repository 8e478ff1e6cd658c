// SPDX-License-Identifier: GPL-3.0-or-later
// A redial (busy line, unreadable state) is a further run of the whole sequence. The runs
// replace each other in a loop instead of nesting, so a line busy for hours keeps the stack
// flat; what nesting would decide is kept: a nested run's errors before its call request are
// handled by the run that started it, and every run ends with the Dial button enabled and
// the default pointer, which the outermost one settles last.
//
// The redial policy decides what follows each outcome (next number, same number, ask again,
// stop at the attempt limit); this run is its front end in the main window. The pause after
// a busy line or a drop is waited out in the progress window of the call before, on its tick.
#include "ui/dial/DialRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/TextRules.h"
#include "ui/dial/frmAsyncDial.h"
#include "ras/MobileEntry.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmSimPin.h"

namespace ui {

namespace {

constexpr int kFreeLineReads = 2000;

void selectRow(QListWidget* list, int row) { list->setCurrentRow(row); }

// Why a redial's window comes after a busy number: a text of our own, in the user's language
// (the limit message too; the questions and captions the program was given stay).
QString wasBusy(const QString& number) {
    return QCoreApplication::translate("ui::DialRun", "%1 was busy.").arg(number);
}

using win32::wipe;

void wipe(QString& secret) {
    // In place: the answer is this string's own, not shared with a copy.
    if (secret.isDetached()) wipe(secret.data(), sizeof(QChar) * std::size_t(secret.size()));
    secret.clear();
}

}  // namespace

DialRun::~DialRun() { finish(); }

void DialRun::finish() {
    wipe(password_);
    setRedialPlan(RedialPlan());
}

void DialRun::run() {
    try {
        runAll();
    } catch (const ras::RaisedError& e) {
        // An error of the outermost run before its call request, or one that escaped an
        // error rule: shown like every other error, and the sequence ends.
        desktop::desktop().setMousePointer(desktop::vbDefault);
        w_.fcnErrorHandler(e);
        endRun();
    }
}

void DialRun::runAll() {
    policy_ = dialplan::RedialPolicy(readRedialSettings());
    roamingAgreed_ = false;
    pinGivenOnce_ = false;
    bool nested = false;
    for (;;) {
        Prepared prepared;
        if (!nested) {
            prepared = prepare();
        } else {
            try {
                prepared = prepare();
            } catch (const ras::RaisedError& e) {
                // The run that started this one handles it, as a failed nested run.
                if (errorNumber() == ERROR_LINE_BUSY) {
                    nextNumber();
                    desktop::desktop().DoEvents();
                    continue;
                }
                reportError(e);
                break;
            }
        }
        if (prepared == Prepared::Ended) {
            // The outermost run leaves everything as it is; a nested one returns to the
            // run that started it, which ends normally.
            if (!nested) {
                finish();
                return;
            }
            break;
        }
        if (prepared == Prepared::ToEnd) break;

        const Requested requested = requestCall();
        // The number the window was shown for (a request answered busy at once moved on).
        const QString dialled = trimSpaces(listText(w_.lstNumbers));
        if (requested == Requested::LimitReached) {
            showLimitMessage();
            break;
        }
        const bool reported = requested == Requested::Reported;
        const dialplan::AttemptOutcome outcome = attemptOutcome(strResult);

        // The progress window leaves "RETRY" when it cannot read the call's state, and the
        // refresh after it then fails for the same reason; that failure has been shown and
        // ends the run, or the retry would only fail and show it again.
        if (reported && outcome == dialplan::AttemptOutcome::Unreadable) {
            strResult.clear();
            break;
        }
        bool again = false;
        switch (policy_.next(outcome)) {
            case dialplan::NextStep::StopAtLimit:
                strResult.clear();
                showLimitMessage();
                break;
            case dialplan::NextStep::NextNumber:
                strResult.clear();
                // A busy line, not Try Next Number: the next window may say so.
                reason_ = lastWindowSawBusyLine() ? wasBusy(dialled) : QString();
                nextNumber();
                again = true;
                break;
            case dialplan::NextStep::SameNumber:
                strResult.clear();
                again = true;
                break;
            case dialplan::NextStep::AskCredentials:
                strResult.clear();
                again = askAgainForCredentials();
                break;
            case dialplan::NextStep::AskPin:
                strResult.clear();
                again = askForSimPin();
                break;
            case dialplan::NextStep::AskRoaming:
                strResult.clear();
                again = askToRoam();
                break;
            case dialplan::NextStep::Connected:
                if (w_.mnuOptClose->isChecked()) {
                    finish();
                    w_.Unload();
                    return;
                }
                break;
            case dialplan::NextStep::End:
                // Hang Up, Close, a failure left on screen: strResult stays as it is.
                break;
        }
        if (!again) break;
        nested = true;
    }
    endRun();
}

// Steps before the call request: the wait for free lines, the already-connected question and
// the credentials.
DialRun::Prepared DialRun::prepare() {
    const int entryRow = listIndex(w_.lstConnections);
    if (entryRow < 0 || w_.lstNumbers->count() == 0) return Prepared::Ended;

    intCounter = 0;
    desktop::desktop().setMousePointer(desktop::vbHourglass);
    // No events between the reads: the window does not respond while lines are busy.
    int up = 0;
    for (;;) {
        ++intCounter;
        if (intCounter > kFreeLineReads) break;
        up = engine().Connections()->Count();
        if (up <= 0) break;
    }

    if (intCounter > kFreeLineReads) {
        desktop::desktop().setMousePointer(desktop::vbDefault);
        strResult =
            QStringLiteral("You are already connected. Would you like to hang up and re-dial?");
        if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestionNoDefault) !=
            desktop::vbYes) {
            return Prepared::Ended;
        }
        hangUpWhatIsUp(up);
    }

    w_.cmdDial->setEnabled(false);
    if (listIndex(w_.lstNumbers) < 0) selectRow(w_.lstNumbers, 0);

    const int connectionRow = listIndex(w_.lstConnections);
    if (connectionRow < 0) {
        throw ras::RaisedError(381, "Telvane", "Invalid property array index");
    }
    entryIndex_ = static_cast<std::int16_t>(
        w_.lstConnections->item(connectionRow)->data(Qt::UserRole).toInt());
    readCredentials();
    ras::MobileEntryInfo mobile;
    mobile_ = ras::ReadMobileEntry(phoneEntry()->EntryName(), mobile) == 0 && mobile.Mobile;

    if (!mobile_ &&
        (userName_.isEmpty() || password_.empty() || password_ == ras::kPasswordNotAvailable)) {
        FrmAbout& dlg = frmAbout();
        dlg.setWindowTitle(QStringLiteral("User Name and/or Password missing"));
        dlg.Frame1->hide();
        dlg.Frame4->show();
        dlg.txtName->setText(userName_);
        if (password_ != ras::kPasswordNotAvailable) {
            dlg.txtPassword->setText(QString::fromStdString(password_));
            dlg.txtPassword2->setText(QString::fromStdString(password_));
        }
        desktop::desktop().setMousePointer(desktop::vbDefault);
        const bool confirmed = showFrmAboutModal();
        if (!confirmed || strResult == QLatin1String("CANCEL")) return Prepared::ToEnd;

        storeCredentials();
        readCredentials();
    }
    return Prepared::Dial;
}

void DialRun::storeCredentials() {
    desktop::desktop().setMousePointer(desktop::vbHourglass);
    const qsizetype cut = strResult.indexOf(kNamePasswordSeparator);
    const QString name = cut < 0 ? strResult : strResult.left(cut);
    std::string password = trimSpaces(cut < 0 ? QString() : strResult.mid(cut + 1)).toStdString();
    wipe(strResult);
    const auto entry = phoneEntry();
    entry->setUserName(trimSpaces(name).toStdString());
    entry->setPassword(password);
    wipe(password);
}

// The Name and Password dialog for the connection whose credentials were just rejected: the
// user name offered again, the password to be typed anew.
bool DialRun::askAgainForCredentials() {
    FrmAbout& dlg = frmAbout();
    dlg.setWindowTitle(QStringLiteral("Username/Password"));
    dlg.Frame1->hide();
    dlg.Frame4->show();
    dlg.txtName->setText(userName_);
    desktop::desktop().setMousePointer(desktop::vbDefault);
    const bool confirmed = showFrmAboutModal();
    if (!confirmed || strResult == QLatin1String("CANCEL")) return false;
    storeCredentials();
    return true;
}

// The SIM of a mobile-broadband entry is locked: its PIN, with the attempts left. The kept
// PIN that the SIM refused is marked so, and never given again on its own.
bool DialRun::askForSimPin() {
    const ras::MobileQuestion& q = lastWindowQuestion();
    const std::string name = phoneEntry()->EntryName();
    if (q.PinRefused && !pinGivenOnce_) ras::MarkSimPinRefused(name);
    FrmSimPin::Question question;
    question.entryName = QString::fromStdString(name);
    question.attemptsLeft = q.PinAttempts;
    question.refused = q.PinRefused;
    std::string pin;
    bool save = true;
    if (!askSimPin(question, pin, save)) return false;
    ras::GiveSimPin(name, pin, save);
    win32::wipe(pin);
    pinGivenOnce_ = !save;
    return true;
}

// A mobile-broadband entry's modem is roaming: asked once a run, unless the entry allows it.
bool DialRun::askToRoam() {
    const ras::MobileQuestion& q = lastWindowQuestion();
    const QString name = displayEntryName(phoneEntry()->EntryName());
    desktop::desktop().setMousePointer(desktop::vbDefault);
    const QString where =
        q.OperatorName.empty()
            ? QCoreApplication::translate("ui::DialRun",
                                          "The modem is roaming on a network abroad, where a "
                                          "call may cost more.")
            : QCoreApplication::translate("ui::DialRun",
                                          "The modem is roaming on %1, a network abroad, where "
                                          "a call may cost more.")
                  .arg(QString::fromStdString(q.OperatorName));
    const QString ask =
        QCoreApplication::translate("ui::DialRun", "Dial %1 all the same?").arg(name);
    if (desktop::desktop().MsgBox(where + QStringLiteral("\n\n") + ask,
                                  desktop::vbYesNoQuestionNoDefault) != desktop::vbYes)
        return false;
    roamingAgreed_ = true;
    return true;
}

// The run has used the attempts [Redial] allows: the count, the numbers it dialled and
// where the limit is set.
void DialRun::showLimitMessage() {
    desktop::desktop().setMousePointer(desktop::vbDefault);
    strResult = QCoreApplication::translate("ui::DialRun",
                                            "Telvane has stopped after %n attempt(s), the limit "
                                            "set in Redial Settings.\n\nNumbers tried: %1",
                                            nullptr, policy_.attempts())
                    .arg(QString::fromStdString(policy_.triedList()));
    desktop::desktop().MsgBox(strResult, desktop::vbOKExclamation);
}

// The answer Yes to "already connected": the program's own last call when it is among the
// `up` connections the last read found, else every one of them. A call of an earlier run of
// the program (whose handle this run never knew) or of another dialer is hung up too, so the
// new call is the only one and a redial does not ask again. A failed hang-up goes unnoticed;
// the call request that follows reports what RAS then answers.
void DialRun::hangUpWhatIsUp(int up) {
    std::vector<HRASCONN> handles;
    for (int i = 0; i < up; ++i) {
        const std::shared_ptr<ras::Connection> c = engine().Connections(i);
        if (c) handles.push_back(c->hRasConn());
    }
    if (hCurrentConn != 0 &&
        std::find(handles.begin(), handles.end(), hCurrentConn) != handles.end()) {
        rasApi().RasHangUpA(hCurrentConn);
        return;
    }
    for (const HRASCONN handle : handles) {
        try {
            // Each hang-up refreshes the collection, so the next one is found there anew.
            const int count = engine().Connections()->Count();
            for (int i = 0; i < count; ++i) {
                const std::shared_ptr<ras::Connection> c = engine().Connections(i);
                if (c && c->hRasConn() == handle) {
                    engine().Connections()->RemoveConnection(i);
                    break;
                }
            }
        } catch (const ras::RaisedError&) {
        }
    }
}

ras::RASEngine& DialRun::engine() { return **w_.objRASEng; }

std::shared_ptr<ras::PhoneEntry> DialRun::phoneEntry() {
    auto entry = engine().PhoneEntries(entryIndex_);
    if (!entry) throw ras::objectVariableNotSet();
    return entry;
}

void DialRun::readCredentials() {
    const auto entry = phoneEntry();
    userName_ = QString::fromStdString(entry->UserName());
    wipe(password_);
    password_ = entry->Password();
}

// The call request under its own error rule: a busy line moves on to the next number and asks
// again at once with the same credentials; any other error is shown and the outcome already
// in strResult is acted on. Each request is an attempt of the run, and the progress window
// learns its place in the run and what to do after a busy line or a drop.
DialRun::Requested DialRun::requestCall() {
    for (;;) {
        const QString number = listText(w_.lstNumbers);
        policy_.countAttempt(number.toStdString());
        const RedialSettings& redial = policy_.settings();
        RedialPlan plan;
        plan.pauseSeconds = policy_.pauseSeconds();
        plan.attempt = policy_.attempts();
        plan.attempts = redial.Attempts;
        plan.reconnect = redial.Reconnect;
        plan.askOnReject = redial.AskOnReject;
        plan.redial = policy_.attempts() > 1;
        plan.reason = reason_;
        setRedialPlan(plan);
        reason_.clear();
        // A yes to roaming holds for every call of the run.
        if (roamingAgreed_) ras::AllowRoamingOnce(selectedEntryName(w_.lstConnections));
        try {
            engine().Connections()->AddConnection(
                selectedEntryName(w_.lstConnections), number.toStdString(), std::string(),
                userName_.toStdString(), password_, std::string(), true);
            return Requested::Made;
        } catch (const ras::RaisedError& e) {
            if (errorNumber() == ERROR_LINE_BUSY) {
                if (policy_.next(dialplan::AttemptOutcome::Busy) == dialplan::NextStep::StopAtLimit)
                    return Requested::LimitReached;
                reason_ = wasBusy(trimSpaces(number));
                nextNumber();
                desktop::desktop().DoEvents();
                continue;
            }
            reportError(e);
            return Requested::Reported;
        }
    }
}

void DialRun::reportError(const ras::RaisedError& e) {
    desktop::desktop().setMousePointer(desktop::vbDefault);
    w_.fcnErrorHandler(e);
    w_.cmdDial->setEnabled(true);
}

std::int32_t DialRun::errorNumber() { return engine().RASError()->ErrorNumber(); }

void DialRun::nextNumber() {
    selectRow(w_.lstNumbers,
              dialplan::nextPosition(listIndex(w_.lstNumbers), w_.lstNumbers->count()));
}

void DialRun::endRun() {
    finish();
    w_.cmdDial->setEnabled(true);
    desktop::desktop().setMousePointer(desktop::vbDefault);
}

}  // namespace ui
