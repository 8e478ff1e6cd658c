// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dial/DialHost.h"

#include <QLabel>

#include "platform/desktop/Desktop.h"
#include "ras/UiHooks.h"
#include "ui/dial/frmAsyncDial.h"

namespace ui {

namespace {

// frmAsyncDial as the object model's progress window: every use goes to the loaded window,
// loading a fresh one after the last has unloaded.
class AsyncDialWindow final : public ras::ProgressWindow {
public:
    void setDialingCaption(const std::string& caption) override {
        frmAsyncDial().lblDialing->setText(QString::fromStdString(caption));
    }

    std::uintptr_t windowHandle() override {
        return static_cast<std::uintptr_t>(frmAsyncDial().winId());
    }

    void setTag(const std::string& tag) override {
        frmAsyncDial().Tag = QString::fromStdString(tag);
    }

    void showModal() override {
        FrmAsyncDial& form = frmAsyncDial();
        desktop::desktop().showModal(&form);
        // The show returns only once the window has unloaded, however the desktop ran it.
        if (frmAsyncDialLoaded() && &frmAsyncDial() == &form) form.Unload();
    }
};

class DialHost final : public ras::UiHost {
public:
    ras::ProgressWindow& progressWindow() override { return window_; }
    void setMousePointer(int pointer) override { desktop::desktop().setMousePointer(pointer); }
    void doEvents() override { desktop::desktop().DoEvents(); }

private:
    AsyncDialWindow window_;
};

}  // namespace

void installDialHost() {
    static DialHost host;
    ras::installUiHost(&host);
}

}  // namespace ui
