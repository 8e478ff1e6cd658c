// SPDX-License-Identifier: GPL-3.0-or-later
// RasDialA, RasHangUpA, RasEnumConnectionsA, RasGetConnectStatusA and RasGetProjectionInfoA:
// the caller's structures checked and filled here, the calls themselves kept by telvane-rasman.
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/modem/LineCheck.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/MobileDial.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/Platform.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "platform/win32/Wipe.h"
#include "platform/win32/SystemRoot.h"

using namespace rasapi;
using namespace win32;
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
// something are stored. The clear is a run of stores written out (the compiler pairs them):
// a library call costs more than the rest of a short read, and a clear or copy the compiler
// sees as one block becomes `rep stos` or `rep movs`, which cost more still.
template <std::size_t... I>
void storeZeros(unsigned char* p, std::index_sequence<I...>) {
    constexpr std::uint64_t zero = 0;
    (std::memcpy(p + 8 * I, &zero, 8), ...);
}

template <DWORD Size>
void clearAfterSize(void* block) {
    auto* p = static_cast<unsigned char*>(block) + 4;
    storeZeros(p, std::make_index_sequence<(Size - 4) / 8>());
    if constexpr ((Size - 4) % 8 != 0) {
        constexpr std::uint32_t zero = 0;
        std::memcpy(p + Size - 8, &zero, 4);
    }
}

// copyToField of the record's text `From` into the field `To` when it is longer than the
// field: cut on a character boundary, zeros after it.
template <Field To, RecordField From>
[[gnu::noinline]] void putLongText(void* block, const RecordReader& r) {
    constexpr std::size_t kFirst = From.offset / 8, kLast = (From.offset + From.width - 1) / 8;
    std::uint64_t words[kLast - kFirst + 1];
    for (std::size_t k = kFirst; k <= kLast; ++k) words[k - kFirst] = r.word(k);
    const char* text = reinterpret_cast<const char*>(words) + From.offset % 8;
    const void* nul = std::memchr(text, 0, From.width - 1);
    const std::string_view t(text, nul ? static_cast<const char*>(nul) - text : From.width - 1);
    // The words stored before the text was found too long are taken back after the cut.
    const std::size_t n = fitUtf8(t, To.width - 1);
    std::memcpy(fieldPtr(block, To), t.data(), n);
    std::memset(fieldPtr(block, To) + n, 0, To.width - n);
}

// copyToField of the record's text `From` into the cleared field `To`: word by word straight
// from the slot up to the word with the NUL, so a short text in a wide field costs a word or
// two; the zeros after it are there already.
template <Field To, RecordField From>
[[gnu::noinline]] void putTextWords(void* block, const RecordReader& r) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    constexpr std::size_t kFirst = From.offset / 8, kShift = 8 * (From.offset % 8);
    constexpr std::size_t kLimit = From.width - 1;  // the longest text the field holds
    static_assert(To.width > 0);
    auto* to = static_cast<unsigned char*>(block) + To.offset;
    std::uint64_t low = r.word(kFirst);
    for (std::size_t i = 0;; ++i) {
        // Bytes [8 * i, 8 * i + 8) of the text.
        std::uint64_t c = low;
        if constexpr (kShift != 0) {
            const std::uint64_t high = r.word(kFirst + i + 1);
            c = (low >> kShift) | (high << (64 - kShift));
            low = high;
        } else {
            low = r.word(kFirst + i + 1);
        }
        // The lowest flagged byte is the first zero byte (flags above it may be false).
        const std::uint64_t zero = (c - kOnes) & ~c & kHighs;
        if (zero == 0 && 8 * i + 8 < kLimit) {
            if (8 * i + 8 > To.width - 1) return putLongText<To, From>(block, r);
            std::memcpy(to + 8 * i, &c, 8);
            continue;
        }
        std::size_t n = 8 * i + (zero ? std::countr_zero(zero) / 8 : 8);
        if (n > kLimit) n = kLimit;
        if (n > To.width - 1) return putLongText<To, From>(block, r);
        if (n == 8 * i) return;
        if (n - 8 * i < 8) c &= (std::uint64_t(1) << (8 * (n - 8 * i))) - 1;
        if (8 * i + 8 <= To.width) {
            std::memcpy(to + 8 * i, &c, 8);
        } else {
            std::memcpy(to + 8 * i, &c, To.width % 8);
        }
        return;
    }
}

// putTextWords with the usual text, one of up to 15 bytes, inline.
template <Field To, RecordField From>
void putText(void* block, const RecordReader& r) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    constexpr std::size_t kFirst = From.offset / 8, kShift = 8 * (From.offset % 8);
    // Room for two whole words on both sides, so no cut can fall within them.
    static_assert(To.width >= 16 && From.width >= 16);
    auto chunk = [&r](std::size_t i) {
        if constexpr (kShift == 0) {
            return r.word(kFirst + i);
        } else {
            return (r.word(kFirst + i) >> kShift) | (r.word(kFirst + i + 1) << (64 - kShift));
        }
    };
    auto* to = static_cast<unsigned char*>(block) + To.offset;
    for (std::size_t i = 0; i < 2; ++i) {
        std::uint64_t c = chunk(i);
        // The lowest flagged byte is the first zero byte (flags above it may be false).
        if (const std::uint64_t zero = (c - kOnes) & ~c & kHighs) {
            c &= (zero ^ (zero - 1)) >> 8;  // the bytes before the zero byte
            std::memcpy(to + 8 * i, &c, 8);
            return;
        }
        std::memcpy(to + 8 * i, &c, 8);
    }
    putTextWords<To, From>(block, r);
}

template <const RasConnLayout& L>
void putConnection(unsigned char* e, const RecordReader& r) {
    clearAfterSize<L.size>(e);
    writeDword(e, L.dwSize, L.size);
    writeDword(e, L.hrasconn, r.handle());
    putText<L.szEntryName, rasman::kEntryName>(e, r);
    if constexpr (L.szDeviceType.width != 0) putText<L.szDeviceType, rasman::kDeviceType>(e, r);
    if constexpr (L.szDeviceName.width != 0) putText<L.szDeviceName, rasman::kDeviceName>(e, r);
}

template <const RasConnStatusLayout& L>
void putStatus(void* status, const RecordReader& r) {
    clearAfterSize<L.size>(status);
    writeDword(status, L.rasconnstate, r.state());
    writeDword(status, L.dwError, r.error());
    putText<L.szDeviceType, rasman::kDeviceType>(status, r);
    putText<L.szDeviceName, rasman::kDeviceName>(status, r);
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

    win32::clearFailureDetail();
    std::shared_ptr<const Phonebook> pb;
    if (const DWORD r = Phonebook::current(pb)) return r;
    // A call on a serial line needs the machine set up for it: what is missing is said
    // before the modem dials, with what to do about it, instead of a bare 633 later.
    if (const auto entry = pb->entry(readFieldText(dialParams, layout.szEntryName));
        entry && modem::isSerialLine(entry->device)) {
        const auto problem =
            modem::checkLine(entry->device, modem::readPppSettings(systemPath("system.ini")));
        if (problem) {
            win32::setFailureDetail(problem->message);
            return ERROR_PORT_NOT_AVAILABLE;
        }
    }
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
        for (const auto& [key, field] : wire::modemSettings(request))
            *field = entry->modemValue(key);
        takeMobileDial(*entry, request);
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
    wire::wipeSecrets(request);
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
    // Written while the record is read; a torn read writes it again.
    const bool nt = size == kRasConnStatusNT.size;
    return fetch(handle, [status, nt](const RecordReader& r) {
        if (nt) {
            putStatus<kRasConnStatusNT>(status, r);
        } else {
            putStatus<kRasConnStatus95>(status, r);
        }
    });
}

namespace {

// One projection structure of `Size` bytes for the protocol `bit`: `put` writes it from the
// record once the projection is there to give.
template <DWORD Size, class Put>
DWORD getProjection(HRASCONN handle, std::uint32_t bit, void* info, DWORD* cb, Put put) {
    if (readDword(info, kRasDwSize) != Size) return ERROR_INVALID_SIZE;
    if (*cb < Size) {
        *cb = Size;
        return ERROR_BUFFER_TOO_SMALL;
    }
    const DWORD got = fetch(handle, [info, bit, put](const RecordReader& r) -> DWORD {
        if (!r.projected()) return ERROR_PROJECTION_NOT_COMPLETE;
        if ((r.protocols() & bit) == 0) return ERROR_PROTOCOL_NOT_CONFIGURED;
        clearAfterSize<Size>(info);
        put(info, r);
        return ERROR_SUCCESS;
    });
    if (got == ERROR_SUCCESS) *cb = Size;
    return got;
}

}  // namespace

DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info, DWORD* cb) {
    if (info == nullptr || cb == nullptr) return ERROR_INVALID_PARAMETER;
    switch (projection) {
        case RASP_Amb:
            return getProjection<RasAmbLayout::size>(
                handle, rasman::kProtoAmb, info, cb, [](void* to, const RecordReader& r) {
                    writeByte(to, RasAmbLayout::bLana, BYTE(r.lana()));
                });
        case RASP_PppNbf:
            return getProjection<RasPppNbfLayout::size>(
                handle, rasman::kProtoNbf, info, cb, [](void* to, const RecordReader& r) {
                    putText<RasPppNbfLayout::szWorkstationName, rasman::kWorkstationName>(to, r);
                    writeByte(to, RasPppNbfLayout::bLana, BYTE(r.lana()));
                });
        case RASP_PppIpx:
            return getProjection<RasPppIpxLayout::size>(
                handle, rasman::kProtoIpx, info, cb, [](void* to, const RecordReader& r) {
                    putText<RasPppIpxLayout::szIpxAddress, rasman::kIpxAddress>(to, r);
                });
        case RASP_PppIp:
            return getProjection<RasPppIpLayout::size>(
                handle, rasman::kProtoIp, info, cb, [](void* to, const RecordReader& r) {
                    putText<RasPppIpLayout::szIpAddress, rasman::kIpAddress>(to, r);
                    putText<RasPppIpLayout::szServerIpAddress, rasman::kServerIpAddress>(to, r);
                });
        default:
            return ERROR_INVALID_PARAMETER;
    }
}
