// SPDX-License-Identifier: GPL-3.0-or-later
// frmAsyncDial: the small modal window open while an asynchronous call is set up. It polls
// the call's state once a second, shows it in words, offers to hang up or try the next
// number, and closes itself with the outcome ("BUSY", "RETRY", "CONNECTED") in strResult.
// With the redial options it also waits out the pause before the next attempt, counting down
// on the same tick, says why a redial's window came, and leaves the redial's own outcomes
// ("RECONNECT", "REJECTED"). A mobile-broadband dial that waits for the user (the SIM's PIN,
// a yes to roaming: 703) closes it with "SIMPIN" or "ROAMING" and what it asks.
// attemptOutcome() turns what it left into the dialling core's terms.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <optional>

#include "dialplan/RedialPolicy.h"
#include "platform/win32/Win32Types.h"
#include "ras/MobileEntry.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ui {

// What the dial run tells the window of its next call request. The default is a run without
// redial options: a busy line closes the window at once, a drop stays on screen in red.
struct RedialPlan {
    int pauseSeconds = 0;      // ticks to wait after a busy line or a drop before the next try
    int attempt = 1;           // this call request's place in the run, from 1
    int attempts = 0;          // the run's limit; 0 is none
    bool reconnect = false;    // a connected line that drops (629, 619) is dialled again
    bool askOnReject = false;  // Close after a 691 leaves "REJECTED"
    bool redial = false;       // not the run's first call: no focus taken while Telvane is idle
    // Why this window comes ("... was busy."): shown beside the countdown, never in the status
    // box, and only where a pause gives the window that line.
    QString reason;
};

class FrmAsyncDial : public QDialog {
    Q_OBJECT

public:
    explicit FrmAsyncDial(QWidget* parent = nullptr);

    QLabel* lblCallStatus = nullptr;
    QLabel* lblDialing = nullptr;
    QLineEdit* txtCallStatus = nullptr;
    QPushButton* cmdHangUp = nullptr;
    QPushButton* cmdTryNext = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblRedial = nullptr;  // why the window came, then the countdown of a pause
    // Why a call on a real line failed or ended, in the device's words (hidden without one).
    QLabel* lblCause = nullptr;
    QTimer* tmrGetConnStatus = nullptr;

    // The call's RAS handle in hex digits, written by the caller before the show.
    QString Tag;

    // Event handlers. Activate runs when the window is shown and whenever it becomes the
    // active window again after another window of the program had taken over.
    void Form_Activate();
    void cmdHangUp_Click();
    void cmdTryNext_Click();
    void cmdClose_Click();
    // One status poll, or one second of a pause; the timer calls it once per interval.
    void tmrGetConnStatus_Timer();

    // Unloads the window (every way out ends here): polling stops, the pointer goes back.
    void Unload();
    // True while the window waits out the pause before the next attempt.
    bool isPausing() const { return pause_ != Pause::None; }
    // The plan of the next call request, taken while the window has not been shown yet.
    void takePlan(const RedialPlan& plan);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // A new font (or style) lays the controls out again.
    void changeEvent(QEvent* e) override;
    // Escape has no meaning here: the window has no Cancel button.
    void reject() override {}

private:
    enum class Pause { None, Busy, Drop };

    void Form_Load();
    // The redial line as the plan gives it: shown only where a pause may come.
    void showPlan();
    void layOutControls();
    void showFailure();
    // Shows the sentence the device gave for the call's failure or end, if it gave one.
    void showCause();
    bool anotherAttemptAllowed() const;
    // The busy line or the drop of a connected call under the redial plan; false when the
    // plan leaves it to the window's usual failure handling.
    bool redialAfter(DWORD state, DWORD dwError);
    void showCountdown();

    RedialPlan plan_;
    Pause pause_ = Pause::None;
    int secondsLeft_ = 0;
    bool sawConnected_ = false;
    DWORD shownFailure_ = 0;
    QPoint placedAt_;
    bool unloaded_ = false;
    bool activated_ = false;
    bool lostToOwnWindow_ = false;
};

// The progress window, loaded in its design state when it is not loaded.
FrmAsyncDial& frmAsyncDial();
bool frmAsyncDialLoaded();
// Unloads the window if it is loaded; the next use loads a fresh one.
void unloadFrmAsyncDial();

// The Close on Connection option that a window seeing the call up obeys, read at that tick:
// the main window gives its menu item when it is made. Without one the window stays open.
void setCloseOnConnectionOption(const QAction* option);

// The outcome a window left in strResult, as the dial run acts on it: "BUSY", "RETRY" and
// "CONNECTED", the redial's "RECONNECT" and "REJECTED"; anything else ended the attempt.
dialplan::AttemptOutcome attemptOutcome(const QString& result);

// The plan the next windows load with, until the next call. The dial run sets it before each
// call request and brings back the default when it ends.
void setRedialPlan(const RedialPlan& plan);
// True when the last window unloaded had seen the line busy (676), so a Try Next Number
// during dialling is told from a busy line.
bool lastWindowSawBusyLine();
// What the last window's mobile-broadband dial asked of the user ("SIMPIN", "ROAMING"),
// read before its call was hung up.
const ras::MobileQuestion& lastWindowQuestion();

// The window's tick, for its polls and the seconds of a pause: 1000 ms. Tests shorten it, so
// that a pause of N seconds lasts N short ticks; 0 or less brings back 1000.
void setTickInterval(int milliseconds);
// Where the user last moved a progress window in this session; a new window opens there.
std::optional<QPoint> progressWindowPlace();
// The next window is centred again, as before any move.
void forgetProgressWindowPlace();

}  // namespace ui
