// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS structures as blocks of bytes: the offset and width of every field, in the form of
// Windows NT 3.x (NT) and the form of Windows 95 and NT 4.0 (95), and the projection
// structures, which have one form. The stand-in's client functions, the object model and the
// tests all read these tables, so every size and offset is written down once.
// Numbers are little-endian DWORDs, bLana is one byte; a text field holds at most width-1
// bytes and a NUL.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/Ansi.h"
#include "platform/win32/Win32Types.h"

namespace win32 {

static_assert(std::endian::native == std::endian::little, "RAS blocks are little-endian");

struct Field {
    std::size_t offset;
    std::size_t width;  // 0: this form of the structure has no such field
};

// Every RAS structure begins with its own size.
inline constexpr Field kRasDwSize{0, 4};

struct RasEntryNameLayout {
    DWORD size;
    Field dwSize, szEntryName;
};

// szDeviceType and szDeviceName exist only in the 95 form (width 0 in the NT form).
struct RasConnLayout {
    DWORD size;
    Field dwSize, hrasconn, szEntryName, szDeviceType, szDeviceName;
};

struct RasConnStatusLayout {
    DWORD size;
    Field dwSize, rasconnstate, dwError, szDeviceType, szDeviceName;
};

struct RasDialParamsLayout {
    DWORD size;
    Field dwSize, szEntryName, szPhoneNumber, szCallbackNumber, szUserName, szPassword, szDomain;
};

inline constexpr RasEntryNameLayout kRasEntryNameNT{28, kRasDwSize, {4, 21}};
inline constexpr RasEntryNameLayout kRasEntryName95{264, kRasDwSize, {4, 257}};

inline constexpr RasConnLayout kRasConnNT{32, kRasDwSize, {4, 4}, {8, 21}, {29, 0}, {29, 0}};
inline constexpr RasConnLayout kRasConn95{412, kRasDwSize, {4, 4}, {8, 257}, {265, 17}, {282, 129}};

inline constexpr RasConnStatusLayout kRasConnStatusNT{64,     kRasDwSize, {4, 4},
                                                      {8, 4}, {12, 17},   {29, 33}};
inline constexpr RasConnStatusLayout kRasConnStatus95{160,    kRasDwSize, {4, 4},
                                                      {8, 4}, {12, 17},   {29, 129}};

inline constexpr RasDialParamsLayout kRasDialParamsNT{736,       kRasDwSize, {4, 21},    {25, 129},
                                                      {154, 49}, {203, 257}, {460, 257}, {717, 16}};
inline constexpr RasDialParamsLayout kRasDialParams95{
    1052, kRasDwSize, {4, 257}, {261, 129}, {390, 129}, {519, 257}, {776, 257}, {1033, 16}};

// The projection structures of RasGetProjectionInfoA.
struct RasAmbLayout {
    static constexpr DWORD size = 28;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szNetBiosError{8, 17}, bLana{25, 1};
};
struct RasPppNbfLayout {
    static constexpr DWORD size = 48;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, dwNetBiosError{8, 4},
        szNetBiosError{12, 17}, szWorkstationName{29, 17}, bLana{46, 1};
};
struct RasPppIpxLayout {
    static constexpr DWORD size = 32;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szIpxAddress{8, 22};
};
struct RasPppIpLayout {
    static constexpr DWORD size = 40;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szIpAddress{8, 16},
        szServerIpAddress{24, 16};
};

// Telvane's own structures, for what the eleven functions' structures have no room for (the
// Windows API has no call that gives these together). Their 64-bit fields are little-endian,
// a FILETIME counts 100-ns intervals since 1601-01-01 UTC, 0 when unknown.

// RasGetConnectDetailsA: the figures of one connection. A mobile-broadband call's (dwFlags
// RASCD_Mobile) also: the operator, the signal (AT+CSQ's rssi, 99 unknown), the radio (the
// <AcT> of +COPS), the PIN attempts the SIM has left and what a failed dial needs from the
// user (RASCN_*); INVALID_DWORD where unknown.
struct RasConnDetailsLayout {
    static constexpr DWORD size = 572;
    static constexpr Field dwSize{0, 4}, dwFlags{4, 4}, dwConnectSpeed{8, 4},
        dwConnectDuration{12, 4}, ftConnected{16, 8}, qwBytesXmited{24, 8}, qwBytesRcved{32, 8},
        szPhoneNumber{40, 129}, szIpAddress{169, 16}, szServerIpAddress{185, 16},
        szDnsAddress{201, 16}, szDnsAddress2{217, 16}, szFailureDetail{233, 256},
        szOperator{489, 65}, dwSignalQuality{554, 4}, dwAccessTech{558, 4},
        dwPinAttempts{562, 4}, dwNeeds{566, 4};
};
// RasGetEntryMobileA: the mobile-broadband side of a phonebook entry (RASEM_* flags).
struct RasEntryMobileLayout {
    static constexpr DWORD size = 112;
    static constexpr Field dwSize{0, 4}, dwFlags{4, 4}, szApn{8, 101};
};
// RasEnumCallsA: one attempt of the call history.
// szTranscriptId names the call's line transcript (RasGetTranscriptA); "" when it has none.
struct RasCallLayout {
    static constexpr DWORD size = 856;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, ftStarted{8, 8}, dwDuration{16, 4},
        szEntryName{20, 257}, szPhoneNumber{277, 129}, szDeviceName{406, 129},
        szFailureDetail{535, 256}, szTranscriptId{791, 64};
};

inline DWORD readDword(const void* block, Field f) {
    DWORD v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + f.offset, sizeof v);
    return v;
}
inline void writeDword(void* block, Field f, DWORD v) {
    std::memcpy(static_cast<unsigned char*>(block) + f.offset, &v, sizeof v);
}
inline std::uint64_t readQword(const void* block, Field f) {
    std::uint64_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + f.offset, sizeof v);
    return v;
}
inline void writeQword(void* block, Field f, std::uint64_t v) {
    std::memcpy(static_cast<unsigned char*>(block) + f.offset, &v, sizeof v);
}
// A FILETIME from Unix time in milliseconds and back (0 stays 0: unknown).
inline std::uint64_t fileTimeFromUnixMs(std::uint64_t ms) {
    return ms == 0 ? 0 : ms * 10000 + 116444736000000000ull;
}
inline std::uint64_t unixMsFromFileTime(std::uint64_t ft) {
    return ft <= 116444736000000000ull ? 0 : (ft - 116444736000000000ull) / 10000;
}
inline std::uint8_t readByte(const void* block, Field f) {
    return static_cast<const unsigned char*>(block)[f.offset];
}
inline void writeByte(void* block, Field f, std::uint8_t v) {
    static_cast<unsigned char*>(block)[f.offset] = v;
}
inline char* fieldPtr(void* block, Field f) { return static_cast<char*>(block) + f.offset; }
inline const char* fieldPtr(const void* block, Field f) {
    return static_cast<const char*>(block) + f.offset;
}
// The text before the field's first NUL (the whole field when it has none).
inline std::string readFieldText(const void* block, Field f) {
    return fieldText(fieldPtr(block, f), f.width);
}
// A bounded copy into the field (copyToField); a field of width 0 takes nothing.
inline void writeFieldText(void* block, Field f, std::string_view text) {
    copyToField(fieldPtr(block, f), f.width, text);
}

}  // namespace win32
