// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop for tests that answers from queues the test fills and records everything the
// program does with it. Creating one installs it; destroying it brings back the Qt desktop.
//
//   ScriptedDesktop d;                       // installed until the end of the scope
//   d.answerMsgBox(desktop::vbYes);          // the next message box answers Yes
//   d.answerInputBox("0123 456");            // the next input box answers this text
//   d.onModal([](QWidget* form) { ... });    // the next modal form runs this script
//   ... run the code under test ...
//   d.boxes()                                // every box shown, in order (kind, prompt,
//                                            // buttons, title, detail, default text)
//
// A box with no queued answer, or a modal form with no queued script, fails the test
// (ADD_FAILURE with the box's text) and is answered safely: the first button of the box,
// the empty text of an input box, a form closed without its OK. Answers and scripts still
// queued when the desktop is destroyed fail the test too, unless allowUnused() was called.
//
// Modal forms are real widgets: the form is shown, the script fills its fields and clicks
// (typically its cmdOK), and a form still visible after the script is closed.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/desktop/Desktop.h"

class QWidget;

namespace testing_support {

class ScriptedDesktop : public desktop::Desktop {
public:
    enum class BoxKind { Message, Input };

    struct Box {
        BoxKind kind = BoxKind::Message;
        QString prompt;              // as the program passed it (NULs, CR LF and all)
        int buttons = 0;             // message boxes: the button code
        QString title;               // as passed; empty means the application title
        QString detail;              // message boxes: the detail shown below the prompt
        QString defaultText;         // input boxes
        QString shownTitle;          // the title the box shows (the application title when empty)
        QStringList visibleWindows;  // object names of the top-level widgets visible then
        int answer = 0;              // message boxes: the answer given
        QString answerText;          // input boxes: the answer given
    };

    struct ShellStart {
        QString program;
        QStringList arguments;
    };

    ScriptedDesktop();
    ~ScriptedDesktop() override;
    ScriptedDesktop(const ScriptedDesktop&) = delete;
    ScriptedDesktop& operator=(const ScriptedDesktop&) = delete;

    // Queues the answer (1, 2, 6 or 7) of the next message box.
    void answerMsgBox(int answer);
    // Queues the answer of the next input box ("" stands for Cancel).
    void answerInputBox(const QString& text);
    // Queues the script run on the next form shown modally.
    void onModal(std::function<void(QWidget* form)> script);
    // Called for every box before it is answered (to look at the program's state then).
    void onEveryBox(std::function<void(const Box&)> observer);
    // Leftover answers and scripts at the end are fine.
    void allowUnused() { allowUnused_ = true; }

    // Answers of the platform queries.
    void setPrevInstance(bool running) { prevInstance_ = running; }
    void setActivateResult(bool activated) { activateResult_ = activated; }
    void setShellTaskId(qint64 id) { shellTaskId_ = id; }  // default 1; 0 means "not started"
    void setScreenPixels(int width, int height);           // default 1024 x 768
    // DoEvents runs the pending events by default; false only counts the calls.
    void setDoEventsRuns(bool runs) { doEventsRuns_ = runs; }

    // What happened.
    const std::vector<Box>& boxes() const { return boxes_; }
    const std::vector<int>& pointerChanges() const { return pointers_; }
    int doEventsCalls() const { return doEventsCalls_; }
    const std::vector<ShellStart>& shellStarts() const { return shellStarts_; }
    const QStringList& activations() const { return activations_; }  // titles asked for
    const QStringList& modalForms() const { return modalForms_; }    // object names
    int prevInstanceCalls() const { return prevInstanceCalls_; }

    // desktop::Desktop
    int MsgBox(const QString& prompt, int buttons = desktop::vbOKOnly, const QString& title = {},
               const QString& detail = {}) override;
    QString InputBox(const QString& prompt, const QString& title = {},
                     const QString& defaultText = {}) override;
    void setMousePointer(int pointer) override;
    int mousePointer() const override { return pointer_; }
    void DoEvents() override;
    void showModal(QWidget* form) override;
    int screenWidthTwips() const override { return desktop::pixelsToTwips(screenWidth_); }
    int screenHeightTwips() const override { return desktop::pixelsToTwips(screenHeight_); }
    bool prevInstance() override;
    bool activateRunningInstance(const QString& title) override;
    qint64 Shell(const QString& program, const QStringList& arguments) override;

private:
    Box startBox(BoxKind kind, const QString& prompt, int buttons, const QString& title);

    std::deque<int> msgAnswers_;
    std::deque<QString> inputAnswers_;
    std::deque<std::function<void(QWidget*)>> modalScripts_;
    std::function<void(const Box&)> observer_;
    bool allowUnused_ = false;

    bool prevInstance_ = false;
    bool activateResult_ = true;
    qint64 shellTaskId_ = 1;
    int screenWidth_ = 1024;
    int screenHeight_ = 768;
    bool doEventsRuns_ = true;

    std::vector<Box> boxes_;
    std::vector<int> pointers_;
    int pointer_ = desktop::vbDefault;
    int doEventsCalls_ = 0;
    std::vector<ShellStart> shellStarts_;
    QStringList activations_;
    QStringList modalForms_;
    int prevInstanceCalls_ = 0;
};

// Describes a box in one line, for failure messages.
std::string describe(const ScriptedDesktop::Box& box);

}  // namespace testing_support
