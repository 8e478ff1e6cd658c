// SPDX-License-Identifier: GPL-3.0-or-later
// What the object model needs of a window, declared here and implemented by the user
// interface, which installs it at start-up: the dial progress window shown during an
// asynchronous call, the screen's mouse pointer and letting pending window events run.
// Without an installed host these do nothing and the progress window is never shown.
#pragma once

#include <cstdint>
#include <string>

namespace ras {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Sets the caption of lblDialing; loads the window when it is not loaded.
    virtual void setDialingCaption(const std::string& caption) = 0;
    // The window handle passed to RasDialA as notifier (non-zero once loaded).
    virtual std::uintptr_t windowHandle() = 0;
    // Sets the window's Tag text (the call's handle in hex).
    virtual void setTag(const std::string& tag) = 0;
    // Shows the window modally; returns once it has unloaded.
    virtual void showModal() = 0;
};

class UiHost {
public:
    virtual ~UiHost() = default;
    virtual ProgressWindow& progressWindow() = 0;
    // 0 default, 11 hourglass, 13 arrow and hourglass.
    virtual void setMousePointer(int pointer) = 0;
    // Lets pending window events run once.
    virtual void doEvents() = 0;
};

UiHost& uiHost();
// Installs the user interface's host; nullptr brings back the one that does nothing.
void installUiHost(UiHost* host);

}  // namespace ras
