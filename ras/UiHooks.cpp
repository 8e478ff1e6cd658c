// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/UiHooks.h"

namespace ras {

namespace {

// Without a user interface there is no window to show and nothing to wait for.
class NoProgressWindow final : public ProgressWindow {
public:
    void setDialingCaption(const std::string&) override {}
    std::uintptr_t windowHandle() override { return 0; }
    void setTag(const std::string&) override {}
    void showModal() override {}
};

class NoUiHost final : public UiHost {
public:
    ProgressWindow& progressWindow() override { return window_; }
    void setMousePointer(int) override {}
    void doEvents() override {}

private:
    NoProgressWindow window_;
};

NoUiHost noHost;
UiHost* installed = nullptr;

}  // namespace

UiHost& uiHost() { return installed ? *installed : noHost; }

void installUiHost(UiHost* host) { installed = host; }

}  // namespace ras
