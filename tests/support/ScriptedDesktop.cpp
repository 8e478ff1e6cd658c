// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace testing_support {

namespace {

// The answer of a box's first button, for boxes nobody expected.
int firstButton(int buttons) {
    // The low four bits hold the button set, the higher ones the icon and default button: 36
    // (Yes/No with a question icon) & 15 = 4, which answers Yes.
    switch (buttons & 0x0F) {
        case 2:
            return 3;  // Abort
        case 3:
        case 4:
            return desktop::vbYes;
        case 5:
            return 4;  // Retry
        default:
            return desktop::vbOK;  // OK, OK/Cancel
    }
}

QStringList visibleTopLevels() {
    QStringList names;
    // Without an application object there are no widgets to list.
    if (!qApp) return names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) names << w->objectName();
    }
    return names;
}

}  // namespace

std::string describe(const ScriptedDesktop::Box& box) {
    const char* kind = box.kind == ScriptedDesktop::BoxKind::Message ? "message" : "input";
    std::string said = std::string(kind) + " box \"" + box.prompt.toStdString() + "\"";
    if (!box.detail.isEmpty()) said += " with detail \"" + box.detail.toStdString() + "\"";
    return said + " (buttons " + std::to_string(box.buttons) + ", title \"" +
           box.shownTitle.toStdString() + "\")";
}

ScriptedDesktop::ScriptedDesktop() { desktop::installDesktop(this); }

ScriptedDesktop::~ScriptedDesktop() {
    // Done before the leftovers are checked, and also when unused answers are allowed, so the
    // program never keeps a pointer to a destroyed desktop.
    desktop::installDesktop(nullptr);
    if (allowUnused_) return;
    if (!msgAnswers_.empty())
        ADD_FAILURE() << msgAnswers_.size() << " message box answer(s) never used";
    if (!inputAnswers_.empty())
        ADD_FAILURE() << inputAnswers_.size() << " input box answer(s) never used";
    if (!modalScripts_.empty())
        ADD_FAILURE() << modalScripts_.size() << " modal form script(s) never run";
}

void ScriptedDesktop::answerMsgBox(int answer) { msgAnswers_.push_back(answer); }
void ScriptedDesktop::answerInputBox(const QString& text) { inputAnswers_.push_back(text); }
void ScriptedDesktop::onModal(std::function<void(QWidget*)> script) {
    modalScripts_.push_back(std::move(script));
}
void ScriptedDesktop::onEveryBox(std::function<void(const Box&)> observer) {
    observer_ = std::move(observer);
}

void ScriptedDesktop::setScreenPixels(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

// Fills what both kinds of box share and notes the visible windows at the moment the box opens.
// The callers add the detail or default text before the observer sees the box.
ScriptedDesktop::Box ScriptedDesktop::startBox(BoxKind kind, const QString& prompt, int buttons,
                                               const QString& title) {
    Box box;
    box.kind = kind;
    box.prompt = prompt;
    box.buttons = buttons;
    box.title = title;
    box.shownTitle = title.isEmpty() ? desktop::appTitle() : title;
    box.visibleWindows = visibleTopLevels();
    return box;
}

int ScriptedDesktop::MsgBox(const QString& prompt, int buttons, const QString& title,
                            const QString& detail) {
    Box box = startBox(BoxKind::Message, prompt, buttons, title);
    box.detail = detail;
    // The observer runs before the queue is looked at, so it can still queue the answer for this
    // very box. The box it sees has no answer yet and is not in boxes().
    if (observer_) observer_(box);
    if (msgAnswers_.empty()) {
        ADD_FAILURE() << "unexpected " << describe(box);
        box.answer = firstButton(buttons);
    } else {
        box.answer = msgAnswers_.front();
        msgAnswers_.pop_front();
    }
    boxes_.push_back(box);
    return box.answer;
}

QString ScriptedDesktop::InputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) {
    Box box = startBox(BoxKind::Input, prompt, 0, title);
    box.defaultText = defaultText;
    if (observer_) observer_(box);
    if (inputAnswers_.empty()) {
        // The answer text stays empty here, which the program reads as Cancel.
        ADD_FAILURE() << "unexpected " << describe(box);
    } else {
        box.answerText = inputAnswers_.front();
        inputAnswers_.pop_front();
    }
    boxes_.push_back(box);
    return box.answerText;
}

void ScriptedDesktop::setMousePointer(int pointer) {
    pointer_ = pointer;
    // Each call is recorded, even one that sets the pointer already shown.
    pointers_.push_back(pointer);
}

void ScriptedDesktop::DoEvents() {
    ++doEventsCalls_;
    // Events are run only if there is an application object; the call is counted either way.
    if (doEventsRuns_ && QCoreApplication::instance()) QCoreApplication::processEvents();
}

void ScriptedDesktop::showModal(QWidget* form) {
    if (!form) return;
    // The script may delete the form; the guard then turns null and the closing step below is
    // skipped.
    QPointer<QWidget> guard(form);
    modalForms_ << form->objectName();
    // show() returns at once, unlike a dialog's exec(), so the script runs right here and
    // showModal() returns when it is done.
    form->show();
    if (modalScripts_.empty()) {
        ADD_FAILURE() << "unexpected modal form " << form->objectName().toStdString();
    } else {
        // Taken off the queue before it runs, so that a second modal form opened from within the
        // script gets the next script and not this one again.
        auto script = std::move(modalScripts_.front());
        modalScripts_.pop_front();
        script(form);
    }
    if (guard && guard->isVisible()) guard->close();
}

bool ScriptedDesktop::prevInstance() {
    ++prevInstanceCalls_;
    return prevInstance_;
}

bool ScriptedDesktop::activateRunningInstance(const QString& title) {
    activations_ << title;
    return activateResult_;
}

qint64 ScriptedDesktop::Shell(const QString& program, const QStringList& arguments) {
    // Nothing is started; the request is recorded and the task id set by the test is returned.
    shellStarts_.push_back({program, arguments});
    return shellTaskId_;
}

}  // namespace testing_support
