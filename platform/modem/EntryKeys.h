// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a phonebook entry's modem keys (EntrySettings.h reads them), as the phonebook
// writes them and in the order the entry dialog shows them. Names only: the phonebook and
// the wire contract take them without the modem's code.
#pragma once

#include <array>

namespace modem::keys {

inline constexpr const char* Speed = "Speed";
inline constexpr const char* FlowControl = "FlowControl";
inline constexpr const char* DialMode = "DialMode";
inline constexpr const char* ResetString = "ResetString";
inline constexpr const char* InitString = "InitString";
inline constexpr const char* ResponseTimeout = "ResponseTimeout";
inline constexpr const char* Speaker = "Speaker";
inline constexpr const char* SpeakerVolume = "SpeakerVolume";
inline constexpr const char* IdleDisconnect = "IdleDisconnect";
inline constexpr const char* MaxConnectTime = "MaxConnectTime";
inline constexpr const char* AllTraffic = "AllTraffic";
inline constexpr const char* Transcript = "Transcript";
// A mobile-broadband entry (a 3G/4G modem): the SIM, the packet context and the network come
// before the dial.
inline constexpr const char* MobileBroadband = "MobileBroadband";
inline constexpr const char* Apn = "Apn";
inline constexpr const char* AllowRoaming = "AllowRoaming";
inline constexpr const char* StatusPort = "StatusPort";
inline constexpr const char* RegistrationTimeout = "RegistrationTimeout";

inline constexpr std::array<const char*, 17> kAll = {
    Speed,           FlowControl,     DialMode,      ResetString,    InitString,
    ResponseTimeout, Speaker,         SpeakerVolume, IdleDisconnect, MaxConnectTime,
    AllTraffic,      Transcript,      MobileBroadband, Apn,          AllowRoaming,
    StatusPort,      RegistrationTimeout};

}  // namespace modem::keys
