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
using rasman::FieldText;
using rasman::RecordField;
using rasman::RecordReader;
namespace wire = rasman::wire;

namespace {

// The fields `fn` reads of one connection (see ServiceClient::readConnection).
template <class Fn>
DWORD fetch(HRASCONN handle, Fn&& fn) {
    if (handle == 0) return ERROR_INVALID_HANDLE;
    return ServiceClient::instance().readConnection(handle, fn);
}

// The caller's structures are cleared after their dwSize, then only the fields that hold
// something are stored.
template <DWORD Size>
void clearAfterSize(void* block) {
    auto* p = static_cast<unsigned char*>(block) + 4;
    if constexpr (Size <= 64) {
        std::memset(p, 0, Size - 4);  // a few stores
    } else {
        // Through the C library: a clear of known size above 64 bytes becomes `rep stos`,
        // which alone costs more than the rest of a status read.
        static volatile std::size_t size = Size;
        std::memset(p, 0, size - 4);
    }
}

// copyToField into a cleared field: the text's words, and the zeros are there already.
template <Field To, RecordField From>
void putText(void* block, const FieldText<From>& t) {
    std::size_t n = t.size();
    if constexpr (From.width > To.width) {
        if (n >= To.width) {
            char bytes[From.width];
            n = fitUtf8(t.copyTo(bytes), To.width - 1);
        }
    }
    auto* p = static_cast<unsigned char*>(block) + To.offset;
    std::size_t i = 0;
    for (; 8 * i + 8 <= n; ++i) {
        const std::uint64_t v = t.chunk(i);
        std::memcpy(p + 8 * i, &v, 8);
    }
    if (const std::size_t rest = n - 8 * i) {
        // The last bytes, and zeros after them to the end of the word where the field has it.
        const std::uint64_t v = t.chunk(i) & ((std::uint64_t(1) << (8 * rest)) - 1);
        if (8 * i + 8 <= To.width) {
            std::memcpy(p + 8 * i, &v, 8);
        } else {
            std::memcpy(p + 8 * i, &v, To.width % 8);
        }
    }
}

template <const RasConnLayout& L>
void putConnection(unsigned char* e, const RecordReader& r) {
    clearAfterSize<L.size>(e);
    writeDword(e, L.dwSize, L.size);
    writeDword(e, L.hrasconn, r.handle());
    FieldText<rasman::kEntryName> name;
    r.text(name);
    putText<L.szEntryName>(e, name);
    if constexpr (L.szDeviceType.width != 0) {
        FieldText<rasman::kDeviceType> type;
        r.text(type);
        putText<L.szDeviceType>(e, type);
    }
    if constexpr (L.szDeviceName.width != 0) {
        FieldText<rasman::kDeviceName> device;
        r.text(device);
        putText<L.szDeviceName>(e, device);
    }
}

template <const RasConnStatusLayout& L>
void putStatus(void* status, DWORD state, DWORD error, const FieldText<rasman::kDeviceType>& type,
               const FieldText<rasman::kDeviceName>& name) {
    clearAfterSize<L.size>(status);
    writeDword(status, L.rasconnstate, state);
    writeDword(status, L.dwError, error);
    putText<L.szDeviceType>(status, type);
    putText<L.szDeviceName>(status, name);
}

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
        DWORD state = 0, error = 0;
        const DWORD got = fetch(*handle, [&](const RecordReader& r) {
            state = r.state();
            error = r.error();
        });
        if (got == ERROR_INVALID_HANDLE) return ERROR_USER_DISCONNECTION;  // hung up meanwhile
        if (got != ERROR_SUCCESS) return got;
        if (error != 0 || state == RASCS_Connected) return error;
        const auto now = std::chrono::steady_clock::now();
        if (state != lastState) {
            lastState = state;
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

    // Straight into the caller's array, which holds `limit` entries.
    auto* base = static_cast<unsigned char*>(connections);
    const bool nt = size == kRasConnNT.size;
    std::uint32_t count = 0;
    const DWORD got = ServiceClient::instance().readConnections(
        *cb / size, count, [&](std::uint32_t i, const RecordReader& r) {
            if (nt) {
                putConnection<kRasConnNT>(base + std::size_t(i) * size, r);
            } else {
                putConnection<kRasConn95>(base + std::size_t(i) * size, r);
            }
        });
    if (got) return got;
    const DWORD needed = count * size;
    const DWORD result = *cb < needed ? ERROR_BUFFER_TOO_SMALL : ERROR_SUCCESS;
    *cb = needed;
    *connectionCount = count;
    return result;
}

DWORD RasGetConnectStatusA(HRASCONN handle, void* status) {
    if (status == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD size = readDword(status, kRasDwSize);
    if (!sizeAccepted(size, kRasConnStatusNT.size, kRasConnStatus95.size)) {
        return ERROR_INVALID_SIZE;
    }
    DWORD state = 0, error = 0;
    FieldText<rasman::kDeviceType> type;
    FieldText<rasman::kDeviceName> name;
    const DWORD got = fetch(handle, [&](const RecordReader& r) {
        state = r.state();
        error = r.error();
        r.text(type);
        r.text(name);
    });
    if (got) return got;
    if (size == kRasConnStatusNT.size) {
        putStatus<kRasConnStatusNT>(status, state, error, type, name);
    } else {
        putStatus<kRasConnStatus95>(status, state, error, type, name);
    }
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
    std::uint32_t projected = 0, protocols = 0, lana = 0;
    FieldText<rasman::kWorkstationName> workstation;
    FieldText<rasman::kIpxAddress> ipx;
    FieldText<rasman::kIpAddress> ip;
    FieldText<rasman::kServerIpAddress> server;
    const DWORD got = fetch(handle, [&](const RecordReader& r) {
        projected = r.projected();
        protocols = r.protocols();
        lana = r.lana();
        if (!projected || (protocols & bit) == 0) return;  // no text is wanted
        switch (projection) {
            case RASP_PppNbf:
                r.text(workstation);
                break;
            case RASP_PppIpx:
                r.text(ipx);
                break;
            case RASP_PppIp:
                r.text(ip);
                r.text(server);
                break;
        }
    });
    if (got) return got;
    if (!projected) return ERROR_PROJECTION_NOT_COMPLETE;
    if ((protocols & bit) == 0) return ERROR_PROTOCOL_NOT_CONFIGURED;

    switch (projection) {
        case RASP_Amb:
            clearAfterSize<RasAmbLayout::size>(info);
            writeByte(info, RasAmbLayout::bLana, BYTE(lana));
            break;
        case RASP_PppNbf:
            clearAfterSize<RasPppNbfLayout::size>(info);
            putText<RasPppNbfLayout::szWorkstationName>(info, workstation);
            writeByte(info, RasPppNbfLayout::bLana, BYTE(lana));
            break;
        case RASP_PppIpx:
            clearAfterSize<RasPppIpxLayout::size>(info);
            putText<RasPppIpxLayout::szIpxAddress>(info, ipx);
            break;
        case RASP_PppIp:
            clearAfterSize<RasPppIpLayout::size>(info);
            putText<RasPppIpLayout::szIpAddress>(info, ip);
            putText<RasPppIpLayout::szServerIpAddress>(info, server);
            break;
    }
    *cb = expected;
    return ERROR_SUCCESS;
}
