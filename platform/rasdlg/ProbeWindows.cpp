// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasdlg/ProbeWindows.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace rasdlg {

namespace {

// Runs modem probes on a worker thread and shows their outcome in two dialogs, one for a single
// device and one for a list of ports. Each constructor builds its widgets and then starts a
// ProbeRun, whose worker stores the outcome in a member of the window and sets an atomic flag. A
// timer on the window's thread polls that flag and then calls the method that fills the widgets.
// The results need no lock because the window reads them only after the flag is set. Each
// destructor stops the probe and joins its thread while those members still exist.
constexpr int kLookMs = 30;

QString text(const std::string& s) { return QString::fromStdString(s); }

// ERROR and OK stay untranslated as the modem's own result words, while the other two describe
// what happened and are translated. The default branch serves Ok, which showResult passes for a
// command answered without any lines.
QString statusWord(modem::AtExchange::Status s) {
    switch (s) {
        case modem::AtExchange::Status::Error:
            return QStringLiteral("ERROR");
        case modem::AtExchange::Status::Garbled:
            return QCoreApplication::translate("rasdlg::QueryWindow",
                                               "(unreadable: another speed?)");
        case modem::AtExchange::Status::NoAnswer:
            return QCoreApplication::translate("rasdlg::QueryWindow", "(no answer)");
        default:
            return QStringLiteral("OK");
    }
}

}  // namespace

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// even if the owner never called stop().
ProbeRun::~ProbeRun() { stop(); }

// Meant for one call per object: cancel_ and done_ are never reset, and assigning over a thread
// that is still joinable would end the program.
void ProbeRun::start(QObject* window, std::function<void(const std::atomic<bool>& cancel)> work,
                     std::function<void()> onDone) {
    thread_ = std::thread([this, work = std::move(work)] {
        work(cancel_);
        // Set last, so whoever sees done_ as true also sees everything the work has written.
        done_ = true;
    });
    auto* timer = new QTimer(window);
    // With the window as context object, the lambda runs on the window's thread, where widgets may
    // be touched, and the connection ends with the window.
    QObject::connect(timer, &QTimer::timeout, window, [this, timer, onDone = std::move(onDone)] {
        if (!done()) return;
        // Stopped before onDone, so that the results are shown once and not again at every tick.
        timer->stop();
        onDone();
    });
    timer->start(kLookMs);
}

void ProbeRun::stop() {
    // The flag has to be set before the join, or the caller would block until the probe ran to its
    // natural end. A second call does no harm, as the thread is no longer joinable.
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

QueryWindow::QueryWindow(const std::string& device, std::uint32_t speed,
                         const std::string& lockDir, QWidget* parent)
    : QDialog(parent), device_(device) {
    setObjectName(QStringLiteral("frmQueryModem"));
    setWindowTitle(tr("Query Modem"));
    setModal(true);
    lblStatus_ = new QLabel(tr("Asking the modem on %1…").arg(text(device)), this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    txtAnswers_ = new QPlainTextEdit(this);
    txtAnswers_->setObjectName(QStringLiteral("txtAnswers"));
    txtAnswers_->setReadOnly(true);
    txtAnswers_->setAccessibleName(tr("The modem's answers"));
    txtAnswers_->setMinimumSize(420, 200);
    cmdClose_ = new QPushButton(tr("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setDefault(true);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus_);
    layout->addWidget(txtAnswers_);
    layout->addLayout(buttons);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);

    // Started last, when the widgets that showResult fills exist. Device, speed and lock folder
    // are captured by value because the constructor's references may be gone while the thread
    // still runs.
    run_.start(
        this,
        [this, device, speed, lockDir](const std::atomic<bool>& cancel) {
            result_ = modem::queryModem(device, speed, lockDir, 2000, &cancel);
        },
        [this] { showResult(); });
}

QueryWindow::~QueryWindow() { run_.stop(); }

void QueryWindow::showResult() {
    // Set before the failure branch returns, so finished() becomes true for a failed query too.
    shown_ = true;
    if (result_.failure) {
        // Both values go into a single arg() call, so a "%1" inside the device name or the detail
        // is not taken for a place marker.
        lblStatus_->setText(tr("The modem on %1 could not be asked: %2.")
                                .arg(text(device_), text(result_.failure.detail)));
        return;
    }
    // An ERROR still proves that a modem is listening at this speed; garbled or missing answers do
    // not count.
    const bool anyAnswer = std::any_of(result_.answers.begin(), result_.answers.end(), [](auto& a) {
        return a.status == modem::AtExchange::Status::Ok ||
               a.status == modem::AtExchange::Status::Error;
    });
    lblStatus_->setText(anyAnswer ? tr("The modem on %1 answered:").arg(text(device_))
                                  : tr("No modem answered on %1. Check that it is switched on, "
                                       "and try Detect.")
                                        .arg(text(device_)));
    QString out;
    for (const modem::CommandAnswer& a : result_.answers) {
        out += text(a.command) + QLatin1Char('\n');
        for (const std::string& line : a.lines) out += QStringLiteral("    ") + text(line) + '\n';
        // The status word is added unless the command succeeded and returned lines. Ok with one
        // line prints just that line, Ok without lines prints "OK", and Error with one line prints
        // the line and then "ERROR".
        if (a.status != modem::AtExchange::Status::Ok || a.lines.empty())
            out += QStringLiteral("    ") + statusWord(a.status) + '\n';
    }
    txtAnswers_->setPlainText(out);
}

QString QueryWindow::answers() const { return txtAnswers_->toPlainText(); }

DetectWindow::DetectWindow(std::vector<Port> ports, const std::string& initString,
                           const std::string& lockDir, modem::DetectTiming timing,
                           QWidget* parent)
    : QDialog(parent), ports_(std::move(ports)) {
    setObjectName(QStringLiteral("frmDetect"));
    setWindowTitle(tr("Detect Modem"));
    setModal(true);
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    lstResults_ = new QTreeWidget(this);
    lstResults_->setObjectName(QStringLiteral("lstResults"));
    lstResults_->setAccessibleName(tr("Ports"));
    lstResults_->setRootIsDecorated(false);
    lstResults_->setHeaderLabels(
        {tr("Port"), tr("What answered"), tr("Speed"), tr("Reset"), tr("Init string")});
    lstResults_->setMinimumSize(820, 160);
    for (int column : {0, 2, 3, 4})
        lstResults_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    lstResults_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows are added in the order of ports_, and row i later takes results_[i], so the list must
    // not be sorted or filtered.
    for (const Port& p : ports_) {
        auto* item = new QTreeWidgetItem(lstResults_, {text(p.label), tr("Probing…")});
        // Leaving out the selectable flag keeps a row from being chosen until showResults finds a
        // modem on it.
        item->setFlags(Qt::ItemIsEnabled);
    }
    cmdUse_ = new QPushButton(tr("&Use This Modem"), this);
    cmdUse_->setObjectName(QStringLiteral("cmdUse"));
    cmdUse_->setEnabled(false);
    cmdUse_->setDefault(true);
    cmdClose_ = new QPushButton(tr("Cancel"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdUse_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus_);
    layout->addWidget(lstResults_);
    layout->addLayout(buttons);
    connect(cmdUse_, &QPushButton::clicked, this, &DetectWindow::use);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstResults_, &QTreeWidget::itemSelectionChanged, this, [this] {
        cmdUse_->setEnabled(!lstResults_->selectedItems().isEmpty());
    });
    connect(lstResults_, &QTreeWidget::itemDoubleClicked, this, [this] { use(); });

    if (ports_.empty()) {
        lblStatus_->setText(tr("This computer has no serial port. Plug the modem in, then try "
                               "again."));
        shown_ = true;
        // The empty job still sets done_, which finished() needs besides shown_.
        run_.start(this, [](const std::atomic<bool>&) {}, [] {});
        return;
    }
    lblStatus_->setText(tr("Asking every port at once, at every speed…"));
    std::vector<std::string> devices;
    // The worker gets its own copy of the device paths, in row order, and so never touches ports_.
    for (const Port& p : ports_) devices.push_back(p.device);
    run_.start(
        this,
        [this, devices, initString, lockDir, timing](const std::atomic<bool>& cancel) {
            results_ = modem::detectModems(devices, initString, lockDir, timing, &cancel);
        },
        [this] { showResults(); });
}

DetectWindow::~DetectWindow() { run_.stop(); }

void DetectWindow::showResults() {
    shown_ = true;
    int found = 0;
    for (std::size_t i = 0; i < results_.size() && i < ports_.size(); ++i) {
        const modem::DetectResult& r = results_[i];
        QTreeWidgetItem* item = lstResults_->topLevelItem(static_cast<int>(i));
        QString what;
        if (r.failure) {
            what = tr("Not probed: %1").arg(text(r.failure.detail));
        } else if (!r.found) {
            what = tr("No modem answered");
        } else {
            what = r.identity.empty() ? tr("A modem") : text(r.identity);
            item->setText(2, tr("%1 bit/s").arg(r.speed));
            item->setText(3, text(r.resetString));
            // The placeholder is only for display; results_ keeps the empty string, and use()
            // hands that on.
            item->setText(4, r.initString.empty() ? tr("(none it takes)") : text(r.initString));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The first modem found is preselected, which also enables the Use button through the
            // selection signal. The selectable flag has to be set before this, or the row would
            // become current without being selected.
            if (found++ == 0) lstResults_->setCurrentItem(item);
        }
        item->setText(1, what);
        item->setToolTip(1, what);
    }
    lblStatus_->setText(found > 0 ? tr("Choose the modem for this connection.")
                                  : tr("No modem answered on any port. Check that the modem is "
                                       "plugged in and switched on."));
}

void DetectWindow::use() {
    QTreeWidgetItem* item = lstResults_->currentItem();
    // In Qt the current row need not be a selected one. Requiring the selection also keeps a
    // double-click during the probe from reading results_ while the worker may still write it,
    // since no row is selectable then.
    if (!item || !item->isSelected()) return;
    const int row = lstResults_->indexOfTopLevelItem(item);
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) return;
    // Stored before accept() closes the window, so chosen() is filled by the time the caller sees
    // the dialog accepted; after Cancel it stays empty.
    chosen_ = results_[static_cast<std::size_t>(row)];
    accept();
}

}  // namespace rasdlg
