// SPDX-License-Identifier: GPL-3.0-or-later
// A window host for the dial-sequence tests: its progress window "closes" at once, leaving
// the outcome the test chose in strResult, and records what the object model did with it.
#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ras/UiHooks.h"
#include "ui/common/Globals.h"

namespace uitest {

class ScriptedProgress : public ras::UiHost, public ras::ProgressWindow {
public:
    ScriptedProgress() { ras::installUiHost(this); }
    ~ScriptedProgress() override { ras::installUiHost(nullptr); }
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;

    // The outcome of each show, in order; when none is queued, `fallback` decides (default:
    // no outcome, as after Hang Up).
    std::deque<QString> outcomes;
    std::function<QString(int show)> fallback = [](int) { return QString(); };
    // Runs during each show before the outcome is left (to look at the program then).
    std::function<void(int show)> during;

    std::vector<std::string> captions;
    std::vector<std::string> tags;
    int shows = 0;
    int doEventsCalls = 0;
    std::vector<int> pointers;
    // The address of a local of each show, to see how deep the stack is at that moment.
    std::vector<std::uintptr_t> stackMarks;

    ras::ProgressWindow& progressWindow() override { return *this; }
    void setMousePointer(int pointer) override { pointers.push_back(pointer); }
    void doEvents() override { ++doEventsCalls; }

    void setDialingCaption(const std::string& caption) override { captions.push_back(caption); }
    std::uintptr_t windowHandle() override { return 0x5150; }
    void setTag(const std::string& tag) override { tags.push_back(tag); }

    void showModal() override {
        volatile int mark = 0;
        stackMarks.push_back(reinterpret_cast<std::uintptr_t>(&mark));
        const int show = shows++;
        if (during) during(show);
        if (!outcomes.empty()) {
            ui::strResult = outcomes.front();
            outcomes.pop_front();
        } else {
            const QString outcome = fallback(show);
            if (!outcome.isNull()) ui::strResult = outcome;
        }
    }
};

}  // namespace uitest
