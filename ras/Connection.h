// SPDX-License-Identifier: GPL-3.0-or-later
// One active RAS connection: a snapshot of its status, its device and its negotiated
// protocols, taken when a refresh of the Connections collection filled it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Win32Types.h"
#include "ras/ConnectionDetails.h"

namespace ras {

class Connection {
public:
    // Write-protected: the lets are accepted only during a refresh (else error 1111).
    HRASCONN hRasConn() const { return hRasConn_; }
    // Stores the handle, then reads the status and the four projections (failures recorded).
    void sethRasConn(HRASCONN value);
    const std::string& EntryName() const { return EntryName_; }
    void setEntryName(const std::string& value);
    std::int16_t Index() const { return Index_; }
    void setIndex(std::int16_t value);

    std::int32_t State() const { return State_; }
    const std::string& DeviceType() const { return DeviceType_; }
    const std::string& DeviceName() const { return DeviceName_; }
    std::uint8_t LANA() const { return LANA_; }
    const std::string& WorkstationName() const { return WorkstationName_; }
    const std::string& IPXAddress() const { return IPXAddress_; }
    const std::string& IPAddress() const { return IPAddress_; }

    // The call's state and figures as they are now (the members above are the refresh's
    // snapshot). A failure is recorded and raised as 0x80040000 + code with the source
    // "Connection Details Failed"; 6 once the call has been hung up.
    ConnectionDetails Details() const;

private:
    std::int32_t ReadConnectStatus();
    std::int32_t ReadProjections();

    HRASCONN hRasConn_ = 0;
    std::string EntryName_;
    std::int16_t Index_ = 0;
    std::int32_t State_ = 0;
    std::string DeviceType_;
    std::string DeviceName_;
    std::uint8_t LANA_ = 0;
    std::string WorkstationName_;
    std::string IPXAddress_;
    std::string IPAddress_;
};

}  // namespace ras
