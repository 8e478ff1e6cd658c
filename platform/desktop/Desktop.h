// SPDX-License-Identifier: GPL-3.0-or-later
// Every modal or global piece of the desktop that the program uses, behind one interface:
// message and input boxes, the mouse pointer, letting pending events run, showing a form
// modally, the screen size, the previous-instance test and starting a program. Production
// uses Qt (QtDesktop); tests install a scripted desktop that answers from a queue.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace desktop {

// Message box answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

// Message box button codes used by the program.
constexpr int vbOKOnly = 0;
constexpr int vbOKCritical = 16;               // OK, stop icon
constexpr int vbYesNoQuestion = 36;            // Yes/No, question icon, Yes default
constexpr int vbYesNoQuestionNoDefault = 292;  // Yes/No, question icon, No default
constexpr int vbYesNoCancelQuestion = 35;      // Yes/No/Cancel, question icon
constexpr int vbOKExclamation = 48;            // OK, exclamation icon

// Mouse pointers.
constexpr int vbDefault = 0;
constexpr int vbHourglass = 11;
constexpr int vbArrowHourglass = 13;
constexpr int vbCustom = 99;

// Twips per pixel on this platform.
constexpr int kTwipsPerPixel = 15;
constexpr int twipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

class Desktop {
public:
    virtual ~Desktop() = default;

    // Shows prompt (up to its first NUL) with the buttons and icon of `buttons`; an empty
    // title shows the application title. A detail (advice, a reason) shows apart from the
    // prompt, below it, so that the prompt stays the box's own text. Returns 1, 2, 6 or 7.
    virtual int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = {},
                       const QString& detail = {}) = 0;
    // Asks for a line of text; Cancel gives the empty text.
    virtual QString InputBox(const QString& prompt, const QString& title = {},
                             const QString& defaultText = {}) = 0;

    virtual void setMousePointer(int pointer) = 0;
    virtual int mousePointer() const = 0;

    // Lets pending window events run once.
    virtual void DoEvents() = 0;

    // Shows a form modally; returns once the form has closed.
    virtual void showModal(QWidget* form) = 0;

    // The screen's size in twips.
    virtual int screenWidthTwips() const = 0;
    virtual int screenHeightTwips() const = 0;

    // True when another instance of the program runs for this user.
    virtual bool prevInstance() = 0;
    // Asks the running instance to restore its window and come to the front.
    virtual bool activateRunningInstance(const QString& title) = 0;

    // Starts a program without a shell, in a normal window with the focus; gives a task id,
    // or 0 when nothing could be started.
    virtual qint64 Shell(const QString& program, const QStringList& arguments) = 0;
};

// The desktop in use; installDesktop(nullptr) brings back the Qt one.
Desktop& desktop();
void installDesktop(Desktop* d);

// The application title ("Telvane - Linkwright"), shown by boxes without a title of their own.
QString appTitle();
void setAppTitle(const QString& title);

}  // namespace desktop
