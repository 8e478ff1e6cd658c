// RasDialA, RasHangUpA, RasEnumConnectionsA, RasGetConnectStatusA and RasGetProjectionInfoA:
// the caller's structures checked and filled here, the calls themselves kept by telvane-rasman.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/Platform.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"

using namespace rasapi;
using namespace win32;
using rasman::ConnectionRecord;
namespace wire = rasman::wire;

namespace {

DWORD fetchRecord(HRASCONN handle, ConnectionRecord& out) {
    if (handle == 0) return ERROR_INVALID_HANDLE;
    return ServiceClient::instance().readRecord(handle, out);
}

DWORD fetchAll(std::vector<ConnectionRecord>& out) {
    return ServiceClient::instance().readAll(out);
}

bool settled(const ConnectionRecord& r) { return r.error != 0 || r.state == RASCS_Connected; }

}  // namespace

DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams, DWORD notifierType,
               void* notifier, HRASCONN* handle) {
    (void)dialExtensions;  // no extensions are honoured by the simulated modem
    if (dialParams == nullptr || handle == nullptr) return ERROR_INVALID_PARAMETER;
    if (phonebook != nullptr && *phonebook != 0) return ERROR_CANNOT_OPEN_PHONEBOOK;
    // Progress is never posted: a window notifier only makes the call asynchronous. Callback
    // notifiers would never be called, so they are refused rather than silently ignored.
    if (notifier != nullptr && notifierType != RASNOTIFIER_HWND) return ERROR_INVALID_PARAMETER;
    const DWORD size = readDword(dialParams, kRasDwSize);
    if (!sizeAccepted(size, kRasDialParamsNT.size, kRasDialParams95.size)) {
        return ERROR_INVALID_SIZE;
    }
    const RasDialParamsLayout& layout =
        size == kRasDialParamsNT.size ? kRasDialParamsNT : kRasDialParams95;

    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    // Built in the message itself: a Dial passed as a Request would be copied, password and
    // all, into a temporary that nobody wipes.
    wire::Request message{std::in_place_type<wire::Dial>};
    wire::Dial& request = std::get<wire::Dial>(message);
    const std::string name = readFieldText(dialParams, layout.szEntryName);
    const auto entry = pb->entry(name);
    if (!entry) {
        request.entryName = name;
        request.entryMissing = 1;
    } else {
        request.entryName = entry->name;
        request.deviceName = entry->device;
        request.device = entry->device;
        request.speed = entry->speed;
        request.flowControl = entry->flowControl;
        request.initString = entry->initString;
        request.dialMode = entry->dialMode;
        request.protocols = protocolMask(entry->protocols);
        request.phoneNumber = readFieldText(dialParams, layout.szPhoneNumber);
        if (request.phoneNumber.empty()) request.phoneNumber = entry->phoneNumber;
        request.userName = readFieldText(dialParams, layout.szUserName);
        request.password = readFieldText(dialParams, layout.szPassword);
        request.domain = readFieldText(dialParams, layout.szDomain);
        request.callbackNumber = readFieldText(dialParams, layout.szCallbackNumber);
        if (request.userName.empty() && request.password.empty()) {
            // No account given: the entry's kept one, as the system dialler does.
            std::shared_ptr<const CredentialStore> store;
            if (CredentialStore::current(store) == ERROR_SUCCESS) {
                if (auto kept = store->get(entry->name)) {
                    request.userName = kept->userName;
                    if (kept->passwordKept) request.password = kept->password;
                    if (request.domain.empty()) request.domain = kept->domain;
                    kept->wipe();
                }
            }
        }
    }

    wire::Reply reply;
    const DWORD sent = ServiceClient::instance().call(message, reply);
    wire::wipe(request.password);
    if (sent) return sent;
    const auto* dialled = std::get_if<wire::DialReply>(&reply);
    if (!dialled) return ERROR_RASMAN_CANNOT_INITIALIZE;
    *handle = dialled->handle;
    if (dialled->code != ERROR_SUCCESS || notifier != nullptr) return dialled->code;

    // No stage of the exchange lasts longer than a minute; a call that stands still for
    // longer belongs to a service that no longer moves it.
    constexpr auto kStalled = std::chrono::seconds(70);
    DWORD lastState = INVALID_DWORD;
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        ConnectionRecord r;
        const DWORD got = fetchRecord(*handle, r);
        if (got == ERROR_INVALID_HANDLE) return ERROR_USER_DISCONNECTION;  // hung up meanwhile
        if (got != ERROR_SUCCESS) return got;
        if (settled(r)) return r.error;
        const auto now = std::chrono::steady_clock::now();
        if (r.state != lastState) {
            lastState = r.state;
            lastChange = now;
        } else if (now - lastChange > kStalled) {
            return ERROR_REQUEST_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DWORD RasHangUpA(HRASCONN handle) {
    if (handle == 0) return ERROR_INVALID_HANDLE;
    wire::Reply reply;
    if (const DWORD r = ServiceClient::instance().call(wire::HangUp{handle}, reply)) return r;
    const auto* done = std::get_if<wire::HangUpReply>(&reply);
    return done ? done->code : ERROR_RASMAN_CANNOT_INITIALIZE;
}

DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) {
    if (connections == nullptr || cb == nullptr || connectionCount == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const DWORD size = readDword(connections, kRasDwSize);
    if (!sizeAccepted(size, kRasConnNT.size, kRasConn95.size)) return ERROR_INVALID_SIZE;
    const RasConnLayout& layout = size == kRasConnNT.size ? kRasConnNT : kRasConn95;

    std::vector<ConnectionRecord> records;
    if (const DWORD r = fetchAll(records)) return r;
    const DWORD needed = static_cast<DWORD>(records.size()) * size;
    if (*cb < needed) {
        *cb = needed;
        *connectionCount = static_cast<DWORD>(records.size());
        return ERROR_BUFFER_TOO_SMALL;
    }
    auto* base = static_cast<unsigned char*>(connections);
    for (std::size_t i = 0; i < records.size(); ++i) {
        unsigned char* e = base + i * size;
        std::memset(e, 0, size);
        writeDword(e, layout.dwSize, size);
        writeDword(e, layout.hrasconn, records[i].handle);
        writeFieldText(e, layout.szEntryName, records[i].entryName);
        writeFieldText(e, layout.szDeviceType, records[i].deviceType);
        writeFieldText(e, layout.szDeviceName, records[i].deviceName);
    }
    *cb = needed;
    *connectionCount = static_cast<DWORD>(records.size());
    return ERROR_SUCCESS;
}

DWORD RasGetConnectStatusA(HRASCONN handle, void* status) {
    if (status == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD size = readDword(status, kRasDwSize);
    if (!sizeAccepted(size, kRasConnStatusNT.size, kRasConnStatus95.size)) {
        return ERROR_INVALID_SIZE;
    }
    const RasConnStatusLayout& layout =
        size == kRasConnStatusNT.size ? kRasConnStatusNT : kRasConnStatus95;
    ConnectionRecord r;
    if (const DWORD got = fetchRecord(handle, r)) return got;
    std::memset(static_cast<unsigned char*>(status) + 4, 0, size - 4);
    writeDword(status, layout.rasconnstate, r.state);
    writeDword(status, layout.dwError, r.error);
    writeFieldText(status, layout.szDeviceType, r.deviceType);
    writeFieldText(status, layout.szDeviceName, r.deviceName);
    return ERROR_SUCCESS;
}

DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info, DWORD* cb) {
    if (info == nullptr || cb == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD expected = 0;
    std::uint32_t bit = 0;
    switch (projection) {
        case RASP_Amb:
            expected = RasAmbLayout::size;
            bit = rasman::kProtoAmb;
            break;
        case RASP_PppNbf:
            expected = RasPppNbfLayout::size;
            bit = rasman::kProtoNbf;
            break;
        case RASP_PppIpx:
            expected = RasPppIpxLayout::size;
            bit = rasman::kProtoIpx;
            break;
        case RASP_PppIp:
            expected = RasPppIpLayout::size;
            bit = rasman::kProtoIp;
            break;
        default:
            return ERROR_INVALID_PARAMETER;
    }
    if (readDword(info, kRasDwSize) != expected) return ERROR_INVALID_SIZE;
    if (*cb < expected) {
        *cb = expected;
        return ERROR_BUFFER_TOO_SMALL;
    }
    ConnectionRecord r;
    if (const DWORD got = fetchRecord(handle, r)) return got;
    if (!r.projected) return ERROR_PROJECTION_NOT_COMPLETE;
    if ((r.protocols & bit) == 0) return ERROR_PROTOCOL_NOT_CONFIGURED;

    std::memset(static_cast<unsigned char*>(info) + 4, 0, expected - 4);
    switch (projection) {
        case RASP_Amb:
            writeByte(info, RasAmbLayout::bLana, BYTE(r.lana));
            break;
        case RASP_PppNbf:
            writeFieldText(info, RasPppNbfLayout::szWorkstationName, r.workstationName);
            writeByte(info, RasPppNbfLayout::bLana, BYTE(r.lana));
            break;
        case RASP_PppIpx:
            writeFieldText(info, RasPppIpxLayout::szIpxAddress, r.ipxAddress);
            break;
        case RASP_PppIp:
            writeFieldText(info, RasPppIpLayout::szIpAddress, r.ipAddress);
            writeFieldText(info, RasPppIpLayout::szServerIpAddress, r.serverIpAddress);
            break;
    }
    *cb = expected;
    return ERROR_SUCCESS;
}
