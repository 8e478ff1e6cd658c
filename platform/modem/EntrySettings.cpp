// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/EntrySettings.h"

#include <cctype>

#include "platform/modem/SerialPort.h"

namespace modem {

namespace {

std::string folded(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

EntryModemSettings readEntryModemSettings(
    const std::function<std::string(std::string_view key)>& value) {
    EntryModemSettings s;
    const std::string speed = folded(value("Speed"));
    if (!speed.empty() && speed.size() <= 7 &&
        speed.find_first_not_of("0123456789") == std::string::npos) {
        const auto bps = static_cast<std::uint32_t>(std::stoul(speed));
        if (speedConstant(bps)) s.speed = bps;
    }
    const std::string flow = folded(value("FlowControl"));
    if (flow == "none") s.hardwareFlow = false;
    s.initStrings = initStringsFor(value("InitString"));
    s.pulse = folded(value("DialMode")) == "pulse";
    return s;
}

void applyEntrySettings(const EntryModemSettings& entry, ModemCallSettings& call) {
    call.port.speed = entry.speed;
    call.port.hardwareFlow = entry.hardwareFlow;
    call.ppp.hardwareFlow = entry.hardwareFlow;
    call.dial.initStrings = entry.initStrings;
    call.dial.pulse = entry.pulse;
}

}  // namespace modem
