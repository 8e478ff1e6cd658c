// SPDX-License-Identifier: GPL-3.0-or-later
// The wire contract between the RAS client functions and telvane-rasman: length-prefixed
// frames of bounded size, each holding one message. Pure functions, no I/O, so both sides and
// a fuzzer share exactly the same decoder.
//
// A frame is a little-endian u32 payload length followed by the payload; the payload starts
// with a u16 message type. Strings are a u16 length and that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/rasman/ConnectionRecord.h"

namespace rasman::wire {

inline constexpr std::uint32_t kVersion = 6;
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kMaxPayload = 1u << 20;
inline constexpr std::size_t kMaxString = 1024;
// The modem settings of a Dial are short by nature: a device path and an init string, and
// single words.
inline constexpr std::size_t kMaxSettingString = 255;
inline constexpr std::size_t kMaxSettingWord = 32;
// A reset string is one short command line (the modem takes 80 characters at most).
inline constexpr std::size_t kMaxSettingCommand = 96;
// The longest request (a Dial with every text at its longest) is under 12 KiB; the service
// reads no longer frame, so a client cannot make it hold a megabyte per line.
inline constexpr std::size_t kMaxRequestPayload = 12 * 1024;
// More connections than this in one enumeration reply would not fit a frame.
inline constexpr std::size_t kMaxRecords = 1024;
// A line transcript in a reply (platform/modem/Transcript.h bounds what one holds).
inline constexpr std::size_t kMaxTranscript = 512 * 1024;

enum class Type : std::uint16_t {
    Hello = 1,
    Dial = 2,
    HangUp = 3,
    Info = 4,
    Enum = 5,
    Transcript = 6,
    HelloReply = 0x81,
    DialReply = 0x82,
    HangUpReply = 0x83,
    InfoReply = 0x84,
    EnumReply = 0x85,
    TranscriptReply = 0x86,
    ErrorReply = 0xFF,
};

struct FrameView {
    enum Status { Incomplete, Complete, TooLong } status = Incomplete;
    std::size_t consumed = 0;  // bytes of the whole frame, when Complete
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;
};

// Looks for one frame at the start of `data`; TooLong once its announced length passes
// `maxPayload`.
FrameView decodeFrame(const std::uint8_t* data, std::size_t size,
                      std::size_t maxPayload = kMaxPayload);
// Appends the frame of `payload` to `out` (into room reserved at once when `out` is empty,
// so no buffer released by growth keeps a copy); false (nothing appended) when too long.
bool appendFrame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& payload);

struct Hello {
    std::uint32_t version = kVersion;
};
struct Dial {
    std::string entryName;
    std::string phoneNumber;
    std::string deviceName;
    std::string userName;
    std::string password;
    std::string domain;
    std::string callbackNumber;
    std::uint32_t protocols = 0;
    std::uint32_t entryMissing = 0;
    // The entry's Device= ("modem", or a serial line under /dev/) and its modem settings as
    // the phonebook writes them (platform/modem/EntrySettings.h); the service reads them with
    // their defaults. The device and the init string have at most kMaxSettingString bytes,
    // the reset string kMaxSettingCommand, the others kMaxSettingWord.
    std::string device;
    std::string speed;
    std::string flowControl;
    std::string initString;
    std::string resetString;
    std::string responseTimeout;
    std::string speaker;
    std::string speakerVolume;
    std::string idleDisconnect;
    std::string maxConnectTime;
    std::string allTraffic;
    std::string dialMode;
    std::string transcript;
    // A mobile-broadband entry's keys: the APN and the second port have at most
    // kMaxSettingString bytes, the others kMaxSettingWord.
    std::string mobileBroadband;
    std::string apn;
    std::string allowRoaming;
    std::string statusPort;
    std::string registrationTimeout;
    // The SIM PIN (kMaxSettingWord bytes at most), a secret as the password is; whether the
    // user typed it for this dial, and whether the user agreed to dial while roaming.
    std::string simPin;
    std::uint32_t pinFresh = 0;
    std::uint32_t roamingAgreed = 0;
};
// Overwrites the secrets a Dial holds (the password and the SIM PIN).
void wipeSecrets(Dial& d);
// The modem settings of a Dial by the phonebook's names of their keys
// (platform/modem/EntryKeys.h).
std::vector<std::pair<const char*, std::string*>> modemSettings(Dial& d);

struct HangUp {
    std::uint32_t handle = 0;
};
struct Info {
    std::uint32_t handle = 0;
};
struct Enum {};
// The line transcript of the call `handle` is or was (while the service runs).
struct Transcript {
    std::uint32_t handle = 0;
};

struct HelloReply {
    std::uint32_t version = kVersion;
    std::uint32_t pid = 0;
    std::string tablePath;  // the published connection table, or empty
};
struct DialReply {
    std::uint32_t code = 0;
    std::uint32_t handle = 0;
};
struct HangUpReply {
    std::uint32_t code = 0;
};
struct InfoReply {
    std::uint32_t code = 0;
    ConnectionRecord record;
};
struct EnumReply {
    std::uint32_t code = 0;
    std::vector<ConnectionRecord> records;
};
// 0 with the transcript so far (`final` once the call's line is let go); 6 for a handle
// that never was, 2 for a call that has none (a simulated one, or one not kept).
struct TranscriptReply {
    std::uint32_t code = 0;
    std::uint32_t final = 0;
    std::string text;
};
struct ErrorReply {
    std::uint32_t code = 0;
};

using Request = std::variant<Hello, Dial, HangUp, Info, Enum, Transcript>;
using Reply = std::variant<HelloReply, DialReply, HangUpReply, InfoReply, EnumReply, ErrorReply,
                           TranscriptReply>;

// Each encodes into a buffer reserved at its exact size: a Dial's password is never left in
// a buffer that growth released.
std::vector<std::uint8_t> encode(const Request& r);
std::vector<std::uint8_t> encode(const Reply& r);
// nullopt for a payload that is not exactly one well-formed message of its kind. A Dial is
// decoded in place, so its password exists once (and is wiped when the payload is refused).
std::optional<Request> decodeRequest(const std::uint8_t* payload, std::size_t size);
std::optional<Reply> decodeReply(const std::uint8_t* payload, std::size_t size);

// Overwrites a buffer or string that held a secret before it is released.

}  // namespace rasman::wire
