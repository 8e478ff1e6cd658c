// SPDX-License-Identifier: GPL-3.0-or-later
// A window host for object-model tests: records the mouse pointer, the pending-event runs and
// what the progress window was given, and runs a script of the test's own when the window is
// shown modally (the progress window's own polling, in the program).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ras/UiHooks.h"

namespace rastest {

class ScriptedProgressWindow : public ras::ProgressWindow {
public:
    std::vector<std::string> captions;
    std::vector<std::string> tags;
    std::uintptr_t handle = 0x5A17;
    int shown = 0;
    std::function<void()> onShowModal;
    // Every step in order: "caption", "handle", "tag", "show" (shared with the host's log).
    std::vector<std::string>* log = nullptr;

    void setDialingCaption(const std::string& caption) override {
        captions.push_back(caption);
        note("caption");
    }
    std::uintptr_t windowHandle() override {
        note("handle");
        return handle;
    }
    void setTag(const std::string& tag) override {
        tags.push_back(tag);
        note("tag");
    }
    void showModal() override {
        ++shown;
        note("show");
        if (onShowModal) onShowModal();
    }

private:
    void note(const char* step) {
        if (log) log->push_back(step);
    }
};

class ScriptedUiHost : public ras::UiHost {
public:
    ScriptedUiHost() { window.log = &log; }
    ScriptedProgressWindow window;
    std::vector<int> pointers;
    int doEventsRuns = 0;
    std::vector<std::string> log;
    // Runs at each doEvents (a handler of another event).
    std::function<void()> onDoEvents;

    ras::ProgressWindow& progressWindow() override { return window; }
    void setMousePointer(int pointer) override {
        pointers.push_back(pointer);
        log.push_back("pointer " + std::to_string(pointer));
    }
    void doEvents() override {
        ++doEventsRuns;
        log.push_back("doEvents");
        if (onDoEvents) onDoEvents();
    }
};

// Installs a host for the life of the object.
class ScopedUiHost {
public:
    explicit ScopedUiHost(ras::UiHost& host) { ras::installUiHost(&host); }
    ~ScopedUiHost() { ras::installUiHost(nullptr); }
    ScopedUiHost(const ScopedUiHost&) = delete;
    ScopedUiHost& operator=(const ScopedUiHost&) = delete;
};

}  // namespace rastest
