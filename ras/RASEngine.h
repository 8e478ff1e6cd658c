// SPDX-License-Identifier: GPL-3.0-or-later
// The root of the object model: creating it creates the error object and both collections
// (filling them), checks that RAS is present and reads the Windows version. There is one
// engine at a time; the program keeps it for its whole run.
//
// The methods RASError(), Connections() and PhoneEntries() share their names with classes of
// this namespace; inside the engine those names mean the methods, so their return types are
// spelled ras::RASError, ras::Connections and ras::PhoneEntries.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/Win32Types.h"
#include "ras/Connection.h"
#include "ras/Connections.h"
#include "ras/PhoneEntries.h"
#include "ras/PhoneEntry.h"
#include "ras/RASError.h"

namespace ras {

class RASEngine {
public:
    // May raise: a collection's Count error, an entry's "EntryName Set Failed", 1911 (RAS
    // library missing) or 1912 (GetVersionExA failed). Objects created before the failure
    // stay in the shared state.
    RASEngine();
    // Releasing the engine runs its end (End) unless that ran already. A 1913 there is
    // dropped, as a destructor cannot raise: a caller that must know calls End() first.
    ~RASEngine();
    RASEngine(const RASEngine&) = delete;
    RASEngine& operator=(const RASEngine&) = delete;

    float OSVersion() const { return sngOSVersion; }
    std::int32_t OSBuildNumber() const;
    // 1 Windows 95, 2 Windows NT.
    std::int32_t OSType() const;

    std::shared_ptr<ras::RASError> RASError() const;
    // Without an index the collection; with one the element the last refresh left there
    // (null for a slot a failed refresh left empty). Neither refreshes. An index outside the
    // array raises run-time error 9.
    std::shared_ptr<ras::Connections> Connections() const;
    std::shared_ptr<Connection> Connections(std::int32_t Index) const;
    std::shared_ptr<ras::PhoneEntries> PhoneEntries() const;
    std::shared_ptr<PhoneEntry> PhoneEntries(std::int32_t Index) const;

    // The engine's end: hangs up every connection listed when it starts (failures ignored),
    // releases the three shared objects and frees the RAS library. Raises only 1913. Runs at
    // most once. An engine whose shared objects were replaced by a later engine's leaves
    // those and their connections alone and only frees its own load of the library.
    void End();

private:
    std::int32_t LoadRasLibrary();
    std::int32_t FreeRasLibrary();

    struct OsVersionRecord {
        std::uint32_t dwMajorVersion = 0;
        std::uint32_t dwMinorVersion = 0;
        std::uint32_t dwBuildNumber = 0;
        std::uint32_t dwPlatformId = 0;
        std::string szCSDVersion;
    };
    OsVersionRecord udtOSVersionInfo;
    float sngOSVersion = 0.0f;
    HMODULE hRasLib = 0;
    bool ended_ = false;
    // What this engine put into the shared state, to tell it from a later engine's.
    std::weak_ptr<ras::RASError> ownError_;
    std::weak_ptr<ras::PhoneEntries> ownPhoneEntries_;
    std::weak_ptr<ras::Connections> ownConnections_;
};

}  // namespace ras
