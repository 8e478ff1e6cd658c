// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of the entry dialog's Query Modem and Detect: each runs its probe
// (platform/modem/ModemProbe.h) on a thread of its own while the window shows that it works,
// and shows what the modems answered. Closing a window while its probe runs stops the probe,
// which lets every port go on-hook.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/modem/ModemProbe.h"

class QLabel;
class QPlainTextEdit;
class QObject;
class QPushButton;
class QTreeWidget;

namespace rasdlg {

// A probe run on a thread, and the window's clock that looks for its end.
class ProbeRun {
public:
    ~ProbeRun();
    // Runs `work` on the thread; once it has ended, `onDone` runs on `window`'s thread (a
    // clock of the window's own looks for the end).
    void start(QObject* window, std::function<void(const std::atomic<bool>& cancel)> work,
               std::function<void()> onDone);
    bool done() const { return done_.load(); }
    // Asks the probe to stop and waits for it (it looks every few milliseconds).
    void stop();

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
};

class QueryWindow : public QDialog {
    Q_OBJECT
public:
    QueryWindow(const std::string& device, std::uint32_t speed, const std::string& lockDir,
                QWidget* parent);
    ~QueryWindow() override;
    bool finished() const { return run_.done() && shown_; }
    // The answers as the window shows them.
    QString answers() const;

private:
    void showResult();

    std::string device_;
    modem::QueryResult result_;
    ProbeRun run_;
    bool shown_ = false;
    QLabel* lblStatus_;
    QPlainTextEdit* txtAnswers_;
    QPushButton* cmdClose_;
};

class DetectWindow : public QDialog {
    Q_OBJECT
public:
    struct Port {
        std::string device;
        std::string label;
    };
    DetectWindow(std::vector<Port> ports, const std::string& initString,
                 const std::string& lockDir, modem::DetectTiming timing, QWidget* parent);
    ~DetectWindow() override;
    bool finished() const { return run_.done() && shown_; }
    // The modem chosen with Use This Modem.
    const std::optional<modem::DetectResult>& chosen() const { return chosen_; }

private:
    void showResults();
    void use();

    std::vector<Port> ports_;
    std::vector<modem::DetectResult> results_;
    std::optional<modem::DetectResult> chosen_;
    ProbeRun run_;
    bool shown_ = false;
    QLabel* lblStatus_;
    QTreeWidget* lstResults_;
    QPushButton* cmdUse_;
    QPushButton* cmdClose_;
};

}  // namespace rasdlg
