// SPDX-License-Identifier: GPL-3.0-or-later
// The collection of the machine's active RAS connections (elements in arrConnections). It
// enumerates them at every read of Count, hangs one up, and dials a phonebook entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ras {

class Connection;

class Connections {
public:
    // Fills the collection once; a failure is recorded, not raised.
    Connections();

    // Refreshes, then the number of connections found by the last successful refresh.
    // A failed enumeration raises 0x80040000 + code, source "Connections.Count Failure".
    std::int16_t Count();

    // Dials the entry with these dial parameters (empty ones leave their fields empty).
    // Synchronous: blocks with the hourglass until the call stands or fails. Asynchronous:
    // starts the call and shows the dial progress window modally until it closes. Then
    // refreshes and returns the element of the new call, or null when it is not active.
    std::shared_ptr<Connection> AddConnection(const std::string& strNewEntryName,
                                              const std::string& strNewPhoneNumber,
                                              const std::string& strNewCallbackNumber,
                                              const std::string& strNewUsername,
                                              const std::string& strNewPassword,
                                              const std::string& strNewDomain, bool boolAsync);

    // Hangs up element lngIndexToRem (run-time error 9 outside the array), then refreshes.
    void RemoveConnection(std::int32_t lngIndexToRem);

private:
    std::int32_t RefreshConnections();

    std::int16_t count_ = 0;
};

}  // namespace ras
