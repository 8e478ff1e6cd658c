// SPDX-License-Identifier: GPL-3.0-or-later
// frmStatus: one connection's details, read again every second: its state, device, the number
// dialled, since when and how long it is online, its speed, addresses and DNS servers, and
// the bytes sent and received; for a mobile-broadband call the operator and the signal, and
// whether the signal is read again while connected. A row shows only where the device gives
// its value. Hang Up
// ends the connection (through the object model, by the caller's command); Close leaves it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/win32/Win32Types.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace ras {
class Connection;
struct ConnectionDetails;
}  // namespace ras

namespace ui {

class FrmStatus : public QDialog {
    Q_OBJECT

public:
    struct Form {
        std::shared_ptr<ras::Connection> connection;  // the call shown: its handle and name
        // Hangs up the call through the object model; true when it is gone.
        std::function<bool(HRASCONN)> hangUp;
    };

    explicit FrmStatus(Form form, QWidget* parent = nullptr);

    // The values (object names as here); a row whose value is empty is hidden.
    QLabel* lblEntry = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblCause = nullptr;  // a real line's sentence for a failure
    QLabel* lblDevice = nullptr;
    QLabel* lblNumber = nullptr;
    QLabel* lblSince = nullptr;
    QLabel* lblOnline = nullptr;
    QLabel* lblSpeed = nullptr;
    QLabel* lblOperator = nullptr;  // a mobile-broadband call's network
    QLabel* lblSignal = nullptr;
    QLabel* lblLocalIp = nullptr;
    QLabel* lblRemoteIp = nullptr;
    QLabel* lblDns = nullptr;
    QLabel* lblSent = nullptr;
    QLabel* lblReceived = nullptr;
    QPushButton* cmdHangUp = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* tmrRefresh = nullptr;  // 1000 ms

    // Reads the call now and shows it.
    void tmrRefresh_Timer();
    void cmdHangUp_Click();

    // Whether the row of a value is shown.
    bool rowShown(const QLabel* value) const;

private:
    void present(const ras::ConnectionDetails& d);
    void showGone();
    void setRow(QLabel* value, const QString& text);

    Form form_;
    QFormLayout* rows_ = nullptr;
};

}  // namespace ui
