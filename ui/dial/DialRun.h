// SPDX-License-Identifier: GPL-3.0-or-later
// The dial sequence behind cmdDial, Picture1 and the double-clicks of both lists: wait for
// free lines, make sure of the credentials, dial asynchronously and act on the outcome that
// the progress window leaves in strResult. One DialRun is one press of Dial; what follows
// each outcome is the redial policy of the dialling core (dialplan/RedialPolicy.h) under the
// [Redial] options of Telvane.ini, read when the run starts. A mobile-broadband entry's dial
// that waits for the SIM's PIN or a yes to roaming asks for it and dials the same number.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialplan/RedialPolicy.h"
#include "ras/RaisedError.h"

class QAction;
class QListWidget;
class QPushButton;

namespace ras {
class RASEngine;
class PhoneEntry;
}  // namespace ras

namespace ui {

class DialRun {
public:
    // What the sequence needs of the main window.
    struct Form {
        QListWidget* lstConnections = nullptr;  // item data (Qt::UserRole): the entry index
        QListWidget* lstNumbers = nullptr;
        QPushButton* cmdDial = nullptr;
        QAction* mnuOptClose = nullptr;
        const std::shared_ptr<ras::RASEngine>* objRASEng = nullptr;  // read at each use
        std::function<void(const ras::RaisedError&)> fcnErrorHandler;
        std::function<void()> Unload;  // ends the program, leaving the connection up
    };

    explicit DialRun(Form form) : w_(std::move(form)) {}
    ~DialRun();
    DialRun(const DialRun&) = delete;
    DialRun& operator=(const DialRun&) = delete;

    void run();

private:
    enum class Prepared { Ended, ToEnd, Dial };
    enum class Requested { Made, Reported, LimitReached };

    void runAll();
    Prepared prepare();
    // The answer of the Name and Password dialog in strResult, stored in the entry; the
    // answer is wiped from strResult.
    void storeCredentials();
    // After a 691 and Close: false when the user cancelled.
    bool askAgainForCredentials();
    // After a mobile-broadband dial that waits for the SIM's PIN or a yes to roaming: false
    // when the user cancelled or said no.
    bool askForSimPin();
    bool askToRoam();
    void showLimitMessage();
    // Wipes the kept password and brings back the progress window's default plan.
    void finish();
    void hangUpWhatIsUp(int up);
    ras::RASEngine& engine();
    std::shared_ptr<ras::PhoneEntry> phoneEntry();
    void readCredentials();
    Requested requestCall();
    void reportError(const ras::RaisedError& e);
    std::int32_t errorNumber();
    void nextNumber();
    void endRun();

    Form w_;
    std::int16_t entryIndex_ = 0;
    QString userName_;
    // The one copy of the password kept for the redials of this run, wiped when it ends.
    std::string password_;
    dialplan::RedialPolicy policy_{RedialSettings()};  // the attempts and numbers of this run
    QString reason_;  // why the next call's window comes ("555-0101 was busy.")
    // A mobile-broadband entry: no account is asked for before the dial (many operators take
    // none); the user agreed to roam for this run; the last PIN was given for one dial only.
    bool mobile_ = false;
    bool roamingAgreed_ = false;
    bool pinGivenOnce_ = false;
};

}  // namespace ui
