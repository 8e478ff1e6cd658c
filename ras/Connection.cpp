// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/Connection.h"

#include "platform/win32/RasConstants.h"
#include "ras/Layouts.h"
#include "ras/PhoneEntry.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

// Fills one connection's snapshot from RAS and reads its live details on demand. The setters call
// refuseUpdate() unless bInternalUpdate is set. Assigning the handle drives the rest: it is stored
// first because the status and projection queries both read hRasConn_, and their return values are
// dropped since each has already recorded its failures. Details() uses the same handle but leaves
// the snapshot alone, and it raises a failure as well as recording it.
void Connection::sethRasConn(HRASCONN value) {
    if (!bInternalUpdate) refuseUpdate();
    hRasConn_ = value;
    // Failures are recorded; the element keeps its placeholders and stays in the collection.
    ReadConnectStatus();
    ReadProjections();
}

ConnectionDetails Connection::Details() const {
    ConnectionDetails details;
    if (const DWORD r = ReadConnectionDetails(hRasConn_, details)) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "Connection Details Failed");
    }
    return details;
}

void Connection::setEntryName(const std::string& value) {
    if (!bInternalUpdate) refuseUpdate();
    EntryName_ = value;
}

void Connection::setIndex(std::int16_t value) {
    if (!bInternalUpdate) refuseUpdate();
    Index_ = value;
}

std::int32_t Connection::ReadConnectStatus() {
    const RasConnStatusLayout& l = layout::rasConnStatus();
    Block status(l.size, 0);
    writeDword(status.data(), l.dwSize, static_cast<std::uint32_t>(l.size));
    const DWORD r = rasApi().RasGetConnectStatusA(hRasConn_, status.data());
    // State_ keeps its earlier value on this path; only the device texts become placeholders.
    if (r != 0) {
        DeviceName_ = kNotAvailable;
        DeviceType_ = kNotAvailable;
        recordError(static_cast<std::int32_t>(r));
        return static_cast<std::int32_t>(r);
    }
    State_ = static_cast<std::int32_t>(readDword(status.data(), l.rasconnstate));
    DeviceName_ = readText(status.data(), l.szDeviceName);
    DeviceType_ = readText(status.data(), l.szDeviceType);
    return 0;
}

namespace {

// One projection query with a zero-filled structure whose dwSize and byte count are its size.
DWORD queryProjection(HRASCONN handle, DWORD projection, Block& info) {
    info.assign(info.size(), 0);
    // The projection structures queried here all begin with a four-byte dwSize, so one field
    // description serves them.
    writeDword(info.data(), Field{0, 4}, static_cast<std::uint32_t>(info.size()));
    DWORD cb = static_cast<DWORD>(info.size());
    return rasApi().RasGetProjectionInfoA(handle, projection, info.data(), &cb);
}

}  // namespace

// Each projection is asked for on its own, so one that fails gets its placeholder and the next is
// still tried.
std::int32_t Connection::ReadProjections() {
    using layout::RasAmb;
    using layout::RasPppIp;
    using layout::RasPppIpx;
    using layout::RasPppNbf;

    Block amb(RasAmb::size);
    DWORD r = queryProjection(hRasConn_, RASP_Amb, amb);
    if (r == 0) {
        LANA_ = readByte(amb.data(), RasAmb::bLana);
    } else {
        LANA_ = 0;
        recordError(static_cast<std::int32_t>(r));
    }

    // Writes the same LANA_ as the query above, so this later outcome stands: an AMB value of 3
    // followed by a failed NBF query leaves 0.
    Block nbf(RasPppNbf::size);
    r = queryProjection(hRasConn_, RASP_PppNbf, nbf);
    if (r == 0) {
        LANA_ = readByte(nbf.data(), RasPppNbf::bLana);
        WorkstationName_ = readText(nbf.data(), RasPppNbf::szWorkstationName);
    } else {
        LANA_ = 0;
        WorkstationName_ = kNotAvailable;
        recordError(static_cast<std::int32_t>(r));
    }

    Block ipx(RasPppIpx::size);
    r = queryProjection(hRasConn_, RASP_PppIpx, ipx);
    if (r == 0) {
        IPXAddress_ = readText(ipx.data(), RasPppIpx::szIpxAddress);
    } else {
        IPXAddress_ = kNotAvailable;
        recordError(static_cast<std::int32_t>(r));
    }

    Block ip(RasPppIp::size);
    r = queryProjection(hRasConn_, RASP_PppIp, ip);
    if (r == 0) {
        IPAddress_ = readText(ip.data(), RasPppIp::szIpAddress);
    } else {
        IPAddress_ = kNotAvailable;
        recordError(static_cast<std::int32_t>(r));
    }
    // The code of the IP query alone; failures of the three before it show only in what
    // recordError was given.
    return static_cast<std::int32_t>(r);
}

}  // namespace ras
