// The dial sequence behind cmdDial, Picture1 and the double-clicks of both lists: wait for
// free lines, make sure of the credentials, dial asynchronously and act on the outcome that
// the progress window leaves in strResult. One DialRun is one press of Dial.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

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

    void run();

private:
    enum class Prepared { Ended, ToEnd, Dial };

    void runAll();
    Prepared prepare();
    void hangUpWhatIsUp(int up);
    ras::RASEngine& engine();
    std::shared_ptr<ras::PhoneEntry> phoneEntry();
    void readCredentials();
    bool requestCall();
    void reportError(const ras::RaisedError& e);
    std::int32_t errorNumber();
    void nextNumber();
    void endRun();

    Form w_;
    std::int16_t entryIndex_ = 0;
    QString userName_;
    QString password_;
};

}  // namespace ui
