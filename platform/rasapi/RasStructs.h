// Byte layouts of the RAS structures as the client functions read and write them: offsets and
// widths of every field in both the Windows NT 3.x and the Windows 95 forms. Structures travel
// as blocks of bytes; numbers are little-endian DWORDs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/win32/Win32Types.h"

namespace rasapi {

// readDword() and writeDword() copy the bytes as they lie, without swapping, so the host's order
// must be the blocks' order.
static_assert(std::endian::native == std::endian::little, "RAS blocks are little-endian");

// A run of characters inside a block, counted in bytes from the block's start. The width includes
// the terminating NUL.
struct Field {
    std::size_t offset;
    std::size_t width;  // 0: the layout has no such field
};

struct EntryNameLayout {
    DWORD size;
    Field entryName;
};
// The size is the end of the last field rounded up to a multiple of four: 4 + 21 = 25 gives 28,
// and 4 + 257 = 261 gives 264.
inline constexpr EntryNameLayout kEntryNameNT{28, {4, 21}};
inline constexpr EntryNameLayout kEntryName95{264, {4, 257}};

struct ConnLayout {
    DWORD size;
    std::size_t hrasconn;
    Field entryName;
    Field deviceType;
    Field deviceName;
};
// The NT form ends after the entry name (8 + 21 = 29, rounded to 32), so both device fields have
// width 0.
inline constexpr ConnLayout kConnNT{32, 4, {8, 21}, {0, 0}, {0, 0}};
inline constexpr ConnLayout kConn95{412, 4, {8, 257}, {265, 17}, {282, 129}};

struct ConnStatusLayout {
    DWORD size;
    std::size_t rasconnstate;
    std::size_t dwError;
    Field deviceType;
    Field deviceName;
};
inline constexpr ConnStatusLayout kConnStatusNT{64, 4, 8, {12, 17}, {29, 33}};
inline constexpr ConnStatusLayout kConnStatus95{160, 4, 8, {12, 17}, {29, 129}};

struct DialParamsLayout {
    DWORD size;
    Field entryName;
    Field phoneNumber;
    Field callbackNumber;
    Field userName;
    Field password;
    Field domain;
};
// Fields follow each other without gaps, so a changed width moves every later offset: 4 + 21 = 25,
// 25 + 129 = 154, and so on to 717 + 16 = 733, rounded to 736.
inline constexpr DialParamsLayout kDialParamsNT{736,        {4, 21},    {25, 129}, {154, 49},
                                                {203, 257}, {460, 257}, {717, 16}};
inline constexpr DialParamsLayout kDialParams95{1052,       {4, 257},   {261, 129}, {390, 129},
                                                {519, 257}, {776, 257}, {1033, 16}};

// Projection structures: one layout each.
struct AmbLayout {
    DWORD size = 28;
    std::size_t dwError = 4;
    Field netBiosError{8, 17};
    // A single byte directly after the text (8 + 17 = 25), not a DWORD; readDword() here would run
    // past the 28 bytes.
    std::size_t bLana = 25;
};
struct PppNbfLayout {
    DWORD size = 48;
    std::size_t dwError = 4;
    std::size_t dwNetBiosError = 8;
    Field netBiosError{12, 17};
    Field workstationName{29, 17};
    std::size_t bLana = 46;
};
struct PppIpxLayout {
    DWORD size = 32;
    std::size_t dwError = 4;
    Field ipxAddress{8, 22};
};
struct PppIpLayout {
    DWORD size = 40;
    std::size_t dwError = 4;
    Field ipAddress{8, 16};
    Field serverIpAddress{24, 16};
};
inline constexpr AmbLayout kAmb{};
inline constexpr PppNbfLayout kPppNbf{};
inline constexpr PppIpxLayout kPppIpx{};
inline constexpr PppIpLayout kPppIp{};

// memcpy because a caller's block need not be aligned for a DWORD. The block must hold four bytes
// from `offset`; nothing is checked.
inline DWORD readDword(const void* block, std::size_t offset) {
    DWORD v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}
inline void writeDword(void* block, std::size_t offset, DWORD v) {
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}
// Test the width first: for an absent field such as kConnNT.deviceType the offset is 0, and the
// pointer would lead to the block's size.
inline char* fieldPtr(void* block, Field f) { return static_cast<char*>(block) + f.offset; }
inline const char* fieldPtr(const void* block, Field f) {
    return static_cast<const char*>(block) + f.offset;
}

}  // namespace rasapi
