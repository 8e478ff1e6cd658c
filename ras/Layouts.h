// The RAS structures as blocks of bytes: every field as an offset and a width, in the NT layout
// (the sizes of Windows NT 3.x) and the Windows 95 layout (Windows 95 and NT 4.0), and the rule
// that picks one from lngPlatformId. Numbers are little-endian DWORDs, bLana one byte; a text
// field is read whole and cut at its first NUL, and written with a copy bounded by its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ras {

struct Field {
    std::size_t offset;
    std::size_t width;
};

struct RasEntryNameLayout {
    std::size_t size;
    Field dwSize, szEntryName;
};

// szDeviceType and szDeviceName exist only in the Windows 95 layout (width 0 in the NT one);
// the object model does not read them.
struct RasConnLayout {
    std::size_t size;
    Field dwSize, hrasconn, szEntryName, szDeviceType, szDeviceName;
};

struct RasConnStatusLayout {
    std::size_t size;
    Field dwSize, rasconnstate, dwError, szDeviceType, szDeviceName;
};

struct RasDialParamsLayout {
    std::size_t size;
    Field dwSize, szEntryName, szPhoneNumber, szCallbackNumber, szUserName, szPassword, szDomain;
};

namespace layout {

constexpr RasEntryNameLayout kRasEntryNameNT{28, {0, 4}, {4, 21}};
constexpr RasEntryNameLayout kRasEntryName95{264, {0, 4}, {4, 257}};

constexpr RasConnLayout kRasConnNT{32, {0, 4}, {4, 4}, {8, 21}, {29, 0}, {29, 0}};
constexpr RasConnLayout kRasConn95{412, {0, 4}, {4, 4}, {8, 257}, {265, 17}, {282, 129}};

constexpr RasConnStatusLayout kRasConnStatusNT{64, {0, 4}, {4, 4}, {8, 4}, {12, 17}, {29, 33}};
constexpr RasConnStatusLayout kRasConnStatus95{160, {0, 4}, {4, 4}, {8, 4}, {12, 17}, {29, 129}};

constexpr RasDialParamsLayout kRasDialParamsNT{736,       {0, 4},     {4, 21},    {25, 129},
                                               {154, 49}, {203, 257}, {460, 257}, {717, 16}};
constexpr RasDialParamsLayout kRasDialParams95{1052,       {0, 4},     {4, 257},   {261, 129},
                                               {390, 129}, {519, 257}, {776, 257}, {1033, 16}};

// Projection structures: one layout each, on every platform.
struct RasAmb {
    static constexpr std::size_t size = 28;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szNetBiosError{8, 17}, bLana{25, 1};
};
struct RasPppNbf {
    static constexpr std::size_t size = 48;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, dwNetBiosError{8, 4},
        szNetBiosError{12, 17}, szWorkstationName{29, 17}, bLana{46, 1};
};
struct RasPppIpx {
    static constexpr std::size_t size = 32;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szIpxAddress{8, 22};
};
struct RasPppIp {
    static constexpr std::size_t size = 40;
    static constexpr Field dwSize{0, 4}, dwError{4, 4}, szIpAddress{8, 16},
        szServerIpAddress{24, 16};
};

// OSVERSIONINFO: one layout.
struct OsVersionInfo {
    static constexpr std::size_t size = 148;
    static constexpr Field dwOSVersionInfoSize{0, 4}, dwMajorVersion{4, 4}, dwMinorVersion{8, 4},
        dwBuildNumber{12, 4}, dwPlatformId{16, 4}, szCSDVersion{20, 128};
};

// The layout rule: the NT layout when lngPlatformId is 2, the Windows 95 layout for any other
// value, 0 included (the value before the engine has read the version).
bool useNtLayout();
const RasEntryNameLayout& rasEntryName();
const RasConnLayout& rasConn();
const RasConnStatusLayout& rasConnStatus();
const RasDialParamsLayout& rasDialParams();
// The exception to the rule: a phonebook entry's own dial parameters are always 1052 bytes.
constexpr const RasDialParamsLayout& entryDialParams() { return kRasDialParams95; }

}  // namespace layout

// A zero-filled structure (or array of structures) handed to the API.
using Block = std::vector<unsigned char>;

std::uint32_t readDword(const unsigned char* block, Field field);
void writeDword(unsigned char* block, Field field, std::uint32_t value);
std::uint8_t readByte(const unsigned char* block, Field field);
// All bytes of the field, cut with TrimAtNul.
std::string readText(const unsigned char* block, Field field);
// Bounded copy: at most width-1 bytes, cut on a character boundary, then a NUL.
void writeText(unsigned char* block, Field field, std::string_view text);
// Clears a block that held a password before it is freed.
void wipe(Block& block);

}  // namespace ras
