// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/frmStatus.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/CallHistory.h"
#include "ras/Connection.h"
#include "ras/ConnectionDetails.h"
#include "ras/StateText.h"
#include "ui/common/EntryName.h"
#include "ui/dialogs/Figures.h"

namespace ui {

namespace {

// Shows the details of one connection and reads them again every second. tmrRefresh_Timer does the
// reading, for the constructor, the timer and a hang-up that did not succeed, and passes the
// result to present or showGone. Both write through setRow, which hides a row that has no text, so
// the form shows just what is known. Once the connection's handle is no longer valid the timer
// stops and the last state stays on screen. The helper here makes a value label whose text can be
// selected and copied.
QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

FrmStatus::FrmStatus(Form form, QWidget* parent) : QDialog(parent), form_(std::move(form)) {
    setObjectName(QStringLiteral("frmStatus"));
    const QString name = displayEntryName(form_.connection->EntryName());
    setWindowTitle(tr("Status: %1").arg(name));

    auto* layout = new QVBoxLayout(this);
    rows_ = new QFormLayout;
    rows_->setLabelAlignment(Qt::AlignLeft);
    layout->addLayout(rows_);
    // QT_TR_NOOP only marks a caption for the translators; the lookup happens here, in
    // tr(caption).
    const auto row = [this](const char* caption, const char* object) {
        QLabel* value = valueLabel(this, object);
        rows_->addRow(tr(caption), value);
        return value;
    };
    lblEntry = row(QT_TR_NOOP("Connection:"), "lblEntry");
    lblState = row(QT_TR_NOOP("Status:"), "lblState");
    lblCause = row(QT_TR_NOOP("Cause:"), "lblCause");
    lblCause->setWordWrap(true);
    lblDevice = row(QT_TR_NOOP("Device:"), "lblDevice");
    lblNumber = row(QT_TR_NOOP("Number dialled:"), "lblNumber");
    lblSince = row(QT_TR_NOOP("Connected since:"), "lblSince");
    lblOnline = row(QT_TR_NOOP("Time online:"), "lblOnline");
    lblSpeed = row(QT_TR_NOOP("Connect speed:"), "lblSpeed");
    lblOperator = row(QT_TR_NOOP("Network:"), "lblOperator");
    lblSignal = row(QT_TR_NOOP("Signal:"), "lblSignal");
    lblSignal->setWordWrap(true);
    lblLocalIp = row(QT_TR_NOOP("Local IP address:"), "lblLocalIp");
    lblRemoteIp = row(QT_TR_NOOP("Remote IP address:"), "lblRemoteIp");
    lblDns = row(QT_TR_NOOP("DNS servers:"), "lblDns");
    lblSent = row(QT_TR_NOOP("Bytes sent:"), "lblSent");
    lblReceived = row(QT_TR_NOOP("Bytes received:"), "lblReceived");
    lblEntry->setText(name);

    auto* buttons = new QDialogButtonBox(this);
    cmdHangUp = buttons->addButton(tr("&Hang Up"), QDialogButtonBox::ActionRole);
    cmdHangUp->setObjectName(QStringLiteral("cmdHangUp"));
    cmdClose = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    layout->addWidget(buttons);
    connect(cmdHangUp, &QPushButton::clicked, this, [this] { cmdHangUp_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setInterval(1000);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefresh_Timer(); });
    // Called by hand so that the rows are filled before the dialog appears, not a second later.
    tmrRefresh_Timer();
    tmrRefresh->start();
    setMinimumWidth(360);
}

// isVisibleTo answers as if the dialog were on screen, so a row counts as shown even before the
// dialog is.
bool FrmStatus::rowShown(const QLabel* value) const { return value->isVisibleTo(this); }

// An unchanged value is not set again, so the refresh each second leaves alone what the user may
// be selecting in it. An empty text hides the whole row, caption included.
void FrmStatus::setRow(QLabel* value, const QString& text) {
    if (value->text() != text) value->setText(text);
    rows_->setRowVisible(value, !text.isEmpty());
}

void FrmStatus::tmrRefresh_Timer() {
    ras::ConnectionDetails d;
    const DWORD r = ras::ReadConnectionDetails(form_.connection->hRasConn(), d);
    // An invalid handle means the connection is gone for good, so the refresh ends there.
    if (r == ERROR_INVALID_HANDLE) {
        showGone();
        return;
    }
    if (r != 0) {
        // Any other error changes just the status row: the remaining rows keep their last values
        // and the timer runs on, so the next successful read replaces the message.
        setRow(lblState, QString::fromStdString(ras::CallOutcomeText(r)));
        return;
    }
    present(d);
}

void FrmStatus::present(const ras::ConnectionDetails& d) {
    // PENDING counts as a call still under way, not as a failure, so its row shows the state text.
    const bool failed = d.ErrorCode != 0 && d.ErrorCode != PENDING;
    const bool up = !failed && d.State == RASCS_Connected;
    setRow(lblState, QString::fromStdString(failed ? ras::CallOutcomeText(d.ErrorCode)
                                                   : std::string(ras::connectStateText(d.State))));
    // A call that ended at a limit of its own failed nothing, but says why it ended.
    const bool ended = d.State == RASCS_Disconnected;
    // Code 0 with RASCS_Disconnected is not a failure, yet its detail is shown; a connected call
    // without an error shows no cause.
    setRow(lblCause, failed || ended ? QString::fromStdString(d.FailureDetail) : QString());
    setRow(lblDevice, QString::fromStdString(d.DeviceName));
    setRow(lblNumber, QString::fromStdString(d.PhoneNumber));
    setRow(lblSince, d.ConnectedAtMs ? localMoment(d.ConnectedAtMs, true) : QString());
    // Counts only while the connection is up, whereas the start time above stays after a failure.
    // The duration comes in milliseconds: 125000 is passed on as 125 seconds.
    setRow(lblOnline,
           up && d.ConnectedAtMs ? clockDuration(d.ConnectDurationMs / 1000) : QString());
    // The simulated modem's figures are made up, and say so.
    setRow(lblSpeed, d.ConnectSpeed ? simulatedFigure(tr("%1 bps").arg(groupedNumber(d.ConnectSpeed)),
                                                      d.Simulated)
                                    : QString());
    setRow(lblOperator, d.Mobile ? mobileOperator(d) : QString());
    QString signal = d.Mobile ? mobileSignal(d) : QString();
    // Where the modem has no second port the signal is the one read before the dial.
    if (!signal.isEmpty() && up && !d.SignalLive)
        signal += d.StatusPortFailed
                      ? tr(", read before dialling: the modem's second port could not be used")
                      : tr(", read before dialling: the modem's one port carries the connection");
    setRow(lblSignal, signal);
    setRow(lblLocalIp, QString::fromStdString(d.IPAddress));
    setRow(lblRemoteIp, QString::fromStdString(d.ServerIPAddress));
    QString dns = QString::fromStdString(d.DNSAddress);
    // The comma appears only between two addresses; a second server without a first stands alone.
    if (!d.DNSAddress2.empty())
        dns += (dns.isEmpty() ? QString() : QStringLiteral(", ")) +
               QString::fromStdString(d.DNSAddress2);
    setRow(lblDns, dns);
    // BytesKnown tells a count of zero, which is shown, from a count that is not available, which
    // hides the row.
    setRow(lblSent,
           d.BytesKnown ? simulatedFigure(groupedNumber(d.BytesSent), d.Simulated) : QString());
    setRow(lblReceived,
           d.BytesKnown ? simulatedFigure(groupedNumber(d.BytesReceived), d.Simulated) : QString());
    cmdHangUp->setEnabled(true);
}

// Clears every value but the connection's name, so old figures are not taken for current ones.
// Hang Up is disabled, as there is nothing left to end, and the dialog stays open until the user
// closes it.
void FrmStatus::showGone() {
    setRow(lblState, tr("Not connected."));
    for (QLabel* value : {lblCause, lblDevice, lblNumber, lblSince, lblOnline, lblSpeed,
                          lblOperator, lblSignal, lblLocalIp, lblRemoteIp, lblDns, lblSent,
                          lblReceived})
        setRow(value, QString());
    cmdHangUp->setEnabled(false);
    tmrRefresh->stop();
}

void FrmStatus::cmdHangUp_Click() {
    // An unset hangUp counts as a failed one. Success closes the dialog; otherwise the details are
    // read again at once, so if the connection has gone in the meantime the rows say so.
    if (form_.hangUp && form_.hangUp(form_.connection->hRasConn())) {
        accept();
        return;
    }
    tmrRefresh_Timer();
}

}  // namespace ui
