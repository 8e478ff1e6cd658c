// A redial (busy line, unreadable state) is a further run of the whole sequence. The runs
// replace each other in a loop instead of nesting, so a line busy for hours keeps the stack
// flat; what nesting would decide is kept: a nested run's errors before its call request are
// handled by the run that started it, and every run ends with the Dial button enabled and
// the default pointer, which the outermost one settles last.
#include "ui/dial/DialRun.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
#include "platform/win32/ErrorCodes.h"
#include "ras/RASEngine.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/TextRules.h"
#include "ui/dialogs/frmAbout.h"

namespace ui {

namespace {

constexpr int kFreeLineReads = 2000;
const QString kPasswordNotAvailable = QString::fromLatin1(ras::kPasswordNotAvailable);

void selectRow(QListWidget* list, int row) { list->setCurrentRow(row); }

}  // namespace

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
            if (!nested) return;
            break;
        }
        if (prepared == Prepared::ToEnd) break;

        const bool reported = !requestCall();

        // The progress window leaves "RETRY" when it cannot read the call's state, and the
        // refresh after it then fails for the same reason; that failure has been shown and
        // ends the run, or the retry would only fail and show it again.
        if (reported && strResult == QLatin1String("RETRY")) {
            strResult.clear();
            break;
        }
        if (strResult == QLatin1String("BUSY")) {
            strResult.clear();
            nextNumber();
            nested = true;
            continue;
        }
        if (strResult == QLatin1String("RETRY")) {
            strResult.clear();
            nested = true;
            continue;
        }
        if (strResult == QLatin1String("CONNECTED") && w_.mnuOptClose->isChecked()) {
            w_.Unload();
            return;
        }
        break;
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

    if (userName_.isEmpty() || password_.isEmpty() || password_ == kPasswordNotAvailable) {
        FrmAbout& dlg = frmAbout();
        dlg.setWindowTitle(QStringLiteral("User Name and/or Password missing"));
        dlg.Frame1->hide();
        dlg.Frame4->show();
        dlg.txtName->setText(userName_);
        if (password_ != kPasswordNotAvailable) {
            dlg.txtPassword->setText(password_);
            dlg.txtPassword2->setText(password_);
        }
        desktop::desktop().setMousePointer(desktop::vbDefault);
        const bool confirmed = showFrmAboutModal();
        if (!confirmed || strResult == QLatin1String("CANCEL")) return Prepared::ToEnd;

        desktop::desktop().setMousePointer(desktop::vbHourglass);
        const qsizetype cut = strResult.indexOf(kNamePasswordSeparator);
        const QString name = cut < 0 ? strResult : strResult.left(cut);
        const QString password = cut < 0 ? QString() : strResult.mid(cut + 1);
        const auto entry = phoneEntry();
        entry->setUserName(trimSpaces(name).toStdString());
        entry->setPassword(trimSpaces(password).toStdString());
        readCredentials();
    }
    return Prepared::Dial;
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
    password_ = QString::fromStdString(entry->Password());
}

// The call request under its own error rule: a busy line moves on to the next number and asks
// again at once with the same credentials; any other error is shown and the outcome already
// in strResult is acted on. False when an error was shown.
bool DialRun::requestCall() {
    for (;;) {
        try {
            engine().Connections()->AddConnection(selectedEntryName(w_.lstConnections),
                                                  listText(w_.lstNumbers).toStdString(),
                                                  std::string(), userName_.toStdString(),
                                                  password_.toStdString(), std::string(), true);
            return true;
        } catch (const ras::RaisedError& e) {
            if (errorNumber() == ERROR_LINE_BUSY) {
                nextNumber();
                desktop::desktop().DoEvents();
                continue;
            }
            reportError(e);
            return false;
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
    const int row = listIndex(w_.lstNumbers);
    selectRow(w_.lstNumbers, row + 1 == w_.lstNumbers->count() ? 0 : row + 1);
}

void DialRun::endRun() {
    w_.cmdDial->setEnabled(true);
    desktop::desktop().setMousePointer(desktop::vbDefault);
}

}  // namespace ui
