// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop of the running program, made of Qt: message and input boxes with the button
// codes of the program, the override cursor as the screen's mouse pointer, the primary
// screen, the instance channel, and program starts through the shell stand-in.
#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/desktop/InstanceChannel.h"

namespace desktop {

class QtDesktop : public Desktop {
public:
    int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = {},
               const QString& detail = {}) override;
    QString InputBox(const QString& prompt, const QString& title = {},
                     const QString& defaultText = {}) override;
    void setMousePointer(int pointer) override;
    int mousePointer() const override { return pointer_; }
    void DoEvents() override;
    void showModal(QWidget* form) override;
    int screenWidthTwips() const override;
    int screenHeightTwips() const override;
    bool prevInstance() override;
    bool activateRunningInstance(const QString& title) override;
    qint64 Shell(const QString& program, const QStringList& arguments) override;

private:
    int pointer_ = vbDefault;
    bool cursorOverridden_ = false;
    InstanceChannel channel_;
};

// The text a box shows: up to the first NUL, with CR LF as one line break.
QString boxText(const QString& text);

}  // namespace desktop
