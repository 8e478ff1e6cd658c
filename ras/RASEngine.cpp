// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/RASEngine.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/kernel/Library.h"
#include "platform/kernel/Version.h"
#include "platform/win32/Ansi.h"
#include "ras/RaisedError.h"
#include "ras/SharedState.h"

namespace ras {

namespace {

constexpr const char* kEngineSource = "RAS.RASEngine";

// The minor version read as a decimal fraction: 0 gives .0, 10 gives .1, 51 gives .51. Read
// with from_chars, which knows no locale: a Qt program takes LC_NUMERIC from the environment,
// and under a decimal comma strtod would read ".51" as 0.
float versionNumber(std::uint32_t major, std::uint32_t minor) {
    const std::string fraction = "0." + std::to_string(minor);
    double value = 0.0;
    std::from_chars(fraction.data(), fraction.data() + fraction.size(), value);
    return static_cast<float>(static_cast<double>(major) + value);
}

}  // namespace

RASEngine::RASEngine() {
    objRASError = std::make_shared<ras::RASError>();
    ownError_ = objRASError;

    // Both collections are filled before the version is read, so these first fills use the
    // Windows 95 layouts on every platform.
    objPhoneEntries = std::make_shared<ras::PhoneEntries>();
    ownPhoneEntries_ = objPhoneEntries;
    objPhoneEntries->Count();
    objConnections = std::make_shared<ras::Connections>();
    ownConnections_ = objConnections;
    objConnections->Count();

    const std::int32_t loaded = LoadRasLibrary();
    if (loaded != 0)
        throw RaisedError(objectError(1911), kEngineSource,
                          "RAS Could Not Be Initialized. WIN32 Error: " + std::to_string(loaded));

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (GetVersionExA(&info) == 0) {
        const DWORD code = GetLastError();
        // The engine does not exist, so nothing else would ever unload the library.
        FreeLibrary(hRasLib);
        throw RaisedError(objectError(1912), kEngineSource,
                          "GetVersionEx Failed With WIN32 Error: " + std::to_string(code));
    }
    udtOSVersionInfo.dwMajorVersion = info.dwMajorVersion;
    udtOSVersionInfo.dwMinorVersion = info.dwMinorVersion;
    udtOSVersionInfo.dwBuildNumber = info.dwBuildNumber;
    udtOSVersionInfo.dwPlatformId = info.dwPlatformId;
    udtOSVersionInfo.szCSDVersion = win32::fieldBytes(info.szCSDVersion, sizeof info.szCSDVersion);

    lngPlatformId = static_cast<std::int32_t>(info.dwPlatformId);
    sngOSVersion = versionNumber(info.dwMajorVersion, info.dwMinorVersion);
}

RASEngine::~RASEngine() {
    try {
        End();
    } catch (...) {
        // 1913: the library stays loaded, and no one is left to tell.
    }
}

std::int32_t RASEngine::OSBuildNumber() const {
    return static_cast<std::int32_t>(udtOSVersionInfo.dwBuildNumber);
}

std::int32_t RASEngine::OSType() const {
    return static_cast<std::int32_t>(udtOSVersionInfo.dwPlatformId);
}

std::shared_ptr<ras::RASError> RASEngine::RASError() const { return objRASError; }

std::shared_ptr<ras::Connections> RASEngine::Connections() const { return objConnections; }

std::shared_ptr<Connection> RASEngine::Connections(std::int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= arrConnections.size())
        throw subscriptOutOfRange();
    return arrConnections[Index];
}

std::shared_ptr<ras::PhoneEntries> RASEngine::PhoneEntries() const { return objPhoneEntries; }

std::shared_ptr<PhoneEntry> RASEngine::PhoneEntries(std::int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= arrPhoneEntries.size())
        throw subscriptOutOfRange();
    return arrPhoneEntries[Index];
}

void RASEngine::End() {
    if (ended_) return;
    ended_ = true;

    // Every failure of hanging up is ignored. The handles are taken before the first hang-up:
    // a connection that leaves the enumeration at once moves the later ones to lower indexes.
    std::vector<HRASCONN> handles;
    try {
        if (objConnections && objConnections == ownConnections_.lock()) {
            const std::int16_t n = objConnections->Count();
            for (std::int16_t i = 0; i < n && static_cast<std::size_t>(i) < arrConnections.size();
                 ++i)
                if (arrConnections[i]) handles.push_back(arrConnections[i]->hRasConn());
        }
    } catch (const RaisedError&) {
    }
    for (const HRASCONN h : handles) {
        try {
            for (std::size_t i = 0; i < arrConnections.size(); ++i) {
                if (arrConnections[i] && arrConnections[i]->hRasConn() == h) {
                    objConnections->RemoveConnection(static_cast<std::int32_t>(i));
                    break;
                }
            }
        } catch (const RaisedError&) {
        }
    }

    if (objPhoneEntries == ownPhoneEntries_.lock()) objPhoneEntries.reset();
    if (objConnections == ownConnections_.lock()) objConnections.reset();
    if (objRASError == ownError_.lock()) objRASError.reset();

    const std::int32_t freed = FreeRasLibrary();
    if (freed != 0)
        throw RaisedError(
            objectError(1913), kEngineSource,
            "RAS was not properly uninitialized. WIN32 Error: " + std::to_string(freed));
}

std::int32_t RASEngine::LoadRasLibrary() {
    hRasLib = LoadLibraryA("RASAPI32.DLL");
    return hRasLib != 0 ? 0 : static_cast<std::int32_t>(GetLastError());
}

std::int32_t RASEngine::FreeRasLibrary() {
    return FreeLibrary(hRasLib) != 0 ? 0 : static_cast<std::int32_t>(GetLastError());
}

}  // namespace ras
