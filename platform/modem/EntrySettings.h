// SPDX-License-Identifier: GPL-3.0-or-later
// The modem keys of a phonebook entry, read into the settings of a call. Each may be left
// out; a value that is missing or not understood keeps its default:
//   Speed=            the line's speed in bit/s (115200)
//   FlowControl=      hardware | none (hardware)
//   DialMode=         tone | pulse (tone)
//   ResetString=      the first command, answered OK (ATZ)
//   InitString=       sent after it, answered OK (AT&F E0 V1 Q0 X4)
//   ResponseTimeout=  seconds to wait for each answer before the dial (5)
//   Speaker=          on | off (the modem's own setting when left out)
//   SpeakerVolume=    low | medium | high (medium)
//   IdleDisconnect=   minutes without traffic before pppd ends the call; 0 never (0)
//   MaxConnectTime=   minutes a call may last; 0 no limit (0)
//   AllTraffic=       yes | no: the call takes the default route from any other (yes)
//   Transcript=       failed | all: which calls keep their line transcript (failed)
// and for a mobile-broadband modem (a 3G/4G USB stick):
//   MobileBroadband=  yes | no: the SIM, the packet context and the network come first (no)
//   Apn=              the access point name of the packet context ("": the modem's own)
//   AllowRoaming=     yes | no: dial on a network abroad without asking (no)
//   StatusPort=       the modem's second AT port, which reads the signal while the call
//                     stands ("": none, the signal is read before the dial only)
//   RegistrationTimeout= seconds to wait for the network (60)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/EntryKeys.h"
#include "platform/modem/ModemCall.h"

namespace modem {

inline constexpr const char* kDefaultResetString = "ATZ";
inline constexpr const char* kDefaultInitString = "AT&F E0 V1 Q0 X4";
inline constexpr std::uint32_t kDefaultSpeed = 115200;
inline constexpr std::uint32_t kDefaultResponseSeconds = 5;
inline constexpr std::uint32_t kMaxResponseSeconds = 60;
inline constexpr std::uint32_t kMaxCallMinutes = 9999;
inline constexpr std::size_t kMaxCommandLength = 80;
inline constexpr std::uint32_t kDefaultRegistrationSeconds = 60;
inline constexpr std::uint32_t kMaxRegistrationSeconds = 600;
inline constexpr std::size_t kMaxApnLength = 100;
inline constexpr std::size_t kMinPinLength = 4;
inline constexpr std::size_t kMaxPinLength = 8;
// The number a mobile-broadband modem dials for a packet call.
inline constexpr const char* kMobileNumber = "*99#";

enum class Volume { Low = 1, Medium = 2, High = 3 };

struct EntryModemSettings {
    std::uint32_t speed = kDefaultSpeed;
    bool hardwareFlow = true;
    bool pulse = false;
    std::string resetString = kDefaultResetString;
    std::string initString = kDefaultInitString;
    std::uint32_t responseSeconds = kDefaultResponseSeconds;
    std::optional<bool> speakerOn;  // nothing: the modem's own setting
    Volume volume = Volume::Medium;
    std::uint32_t idleMinutes = 0;
    std::uint32_t maxMinutes = 0;
    bool allTraffic = true;
    bool transcriptOfEveryCall = false;
    bool mobile = false;
    std::string apn;
    bool allowRoaming = false;
    std::string statusPort;
    std::uint32_t registrationSeconds = kDefaultRegistrationSeconds;

    // The commands before the dial: the reset, the init string, the speaker's.
    std::vector<std::string> initStrings() const;
    // pppd's options for the limits and the route.
    std::vector<std::string> pppOptions() const;
};

// Each value as the key's rules read it; nothing for a value they cannot use. The text is
// taken without the blanks around it and without regard to letter case, where case does not
// matter.
std::optional<std::uint32_t> parseSpeed(std::string_view value);
std::optional<bool> parseFlowControl(std::string_view value);  // true: hardware
std::optional<bool> parseDialMode(std::string_view value);     // true: pulse
// A command line for the modem: "AT" and up to kMaxCommandLength printable characters in
// all, without a dial command (D) that would lift the line.
std::optional<std::string> parseCommand(std::string_view value);
std::optional<std::uint32_t> parseResponseSeconds(std::string_view value);  // 1 to 60
std::optional<bool> parseOnOff(std::string_view value);                      // on/off, yes/no
std::optional<Volume> parseVolume(std::string_view value);
std::optional<std::uint32_t> parseMinutes(std::string_view value);  // 0 to kMaxCallMinutes
std::optional<bool> parseTranscriptScope(std::string_view value);   // true: all, false: failed
// An access point name as an operator gives it: labels of letters, digits, '-' and '_'
// between dots, at most kMaxApnLength characters ("" is none: the modem's own context).
std::optional<std::string> parseApn(std::string_view value);
std::optional<std::uint32_t> parseRegistrationSeconds(std::string_view value);  // 1 to 600
// A port the way Device= names one: a path from the root ("" is none).
std::optional<std::string> parsePortPath(std::string_view value);
// A SIM PIN: 4 to 8 digits, nothing else.
bool validPin(std::string_view pin);

// The words the phonebook stores for a value.
std::string volumeWord(Volume v);

// `value(key)` gives the entry's value of a key, "" when it has none.
EntryModemSettings readEntryModemSettings(
    const std::function<std::string(std::string_view key)>& value);

// Puts them into a call's settings.
void applyEntrySettings(const EntryModemSettings& entry, ModemCallSettings& call);

}  // namespace modem
