// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/EntrySettings.h"

#include <cctype>
#include <initializer_list>

#include "platform/modem/SerialPort.h"

namespace modem {

namespace {

// Turns the text values of a phonebook entry into typed modem settings and copies those into the
// settings of a call. Small helpers trim, fold case and check numbers or words; the parse
// functions build on them and answer with an empty optional for text they refuse. Reading starts
// from the defaults and overwrites a field only when its parser accepts the text.
// applyEntrySettings then fills the port, dial and ppp parts, taking the modem commands and pppd
// options from initStrings and pppOptions.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // The view still points into the caller's text and must not outlive it, so parsers that keep
    // text return a std::string.
    return s;
}

std::string folded(std::string_view s) {
    std::string out(trimmed(s));
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
    // have; hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::uint32_t> number(std::string_view value, std::uint32_t least,
                                    std::uint32_t most) {
    const std::string_view s = trimmed(value);
    // Nine characters at most, so the sum below cannot overflow: 999999999 fits in 32 bits, ten
    // digits might not.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v < least || v > most) return std::nullopt;
    return v;
}

// True for one of `yes`, false for one of `no` (in any letter case), else nothing.
std::optional<bool> either(std::string_view value, std::initializer_list<std::string_view> yes,
                           std::initializer_list<std::string_view> no) {
    // Only the value is folded, so the words passed in must be lower case to match.
    const std::string f = folded(value);
    for (std::string_view w : yes)
        if (f == w) return true;
    for (std::string_view w : no)
        if (f == w) return false;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> parseSpeed(std::string_view value) {
    const auto v = number(value, 300, 4000000);
    if (!v || !speedConstant(*v)) return std::nullopt;
    return v;
}

std::optional<bool> parseFlowControl(std::string_view value) {
    return either(value, {"hardware", "rts/cts"}, {"none"});
}

std::optional<bool> parseDialMode(std::string_view value) {
    return either(value, {"pulse"}, {"tone"});
}

std::optional<std::string> parseCommand(std::string_view value) {
    const std::string_view s = trimmed(value);
    // The length is taken after trimming and counts the AT; two characters at least make s[0] and
    // s[1] valid below.
    if (s.size() < 2 || s.size() > kMaxCommandLength) return std::nullopt;
    if (std::toupper(static_cast<unsigned char>(s[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(s[1])) != 'T')
        return std::nullopt;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // This refuses the carriage return that ends a command line, so one value cannot carry a
        // second line.
        if (u < 0x20 || u >= 0x7F) return std::nullopt;
    }
    // The commands after AT, one by one: a basic D among them would dial. Extended commands
    // (+CGDCONT=...) run to a semicolon; &D2, \N3 and S7=60 carry their letters as arguments.
    const auto upperAt = [&s](std::size_t i) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    };
    std::size_t i = 2;
    // In AT&F E0 the scan goes from 2 to 4 over &F, to 5 over the blank and to 7, the end, over
    // E0. In ATX4D it passes X4, meets D at index 4 and refuses the command.
    while (i < s.size()) {
        const char c = upperAt(i);
        if (c == ' ' || c == ';') {
            // The semicolon that ends an extended command is stepped over here, and what follows
            // is scanned as basic commands again.
            ++i;
        } else if (c == '+' || c == '$' || c == '^' || c == '#') {
            while (i < s.size() && s[i] != ';') ++i;
        } else if (c == '&' || c == '\\' || c == '%' || c == '*' || c == '-' || c == ')') {
            // Skips the prefix and its letter together. When the prefix is the last character, i
            // passes the end, but the loops test i against the size before they read.
            i += 2;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        } else if (c == 'S') {
            ++i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) ||
                                    s[i] == '=' || s[i] == '?'))
                ++i;
        } else if (c == 'D') {
            return std::nullopt;
        } else {
            ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
    }
    return std::string(s);
}

std::optional<std::uint32_t> parseResponseSeconds(std::string_view value) {
    return number(value, 1, kMaxResponseSeconds);
}

std::optional<bool> parseOnOff(std::string_view value) {
    return either(value, {"on", "yes", "1", "true"}, {"off", "no", "0", "false"});
}

std::optional<Volume> parseVolume(std::string_view value) {
    const std::string f = folded(value);
    if (f == "low") return Volume::Low;
    if (f == "medium") return Volume::Medium;
    if (f == "high") return Volume::High;
    return std::nullopt;
}

std::optional<std::uint32_t> parseMinutes(std::string_view value) {
    return number(value, 0, kMaxCallMinutes);
}

std::optional<bool> parseTranscriptScope(std::string_view value) {
    return either(value, {"all"}, {"failed"});
}

std::optional<std::string> parseApn(std::string_view value) {
    const std::string_view s = trimmed(value);
    if (s.size() > kMaxApnLength) return std::nullopt;
    // Empty is an accepted value, not a refusal; returning here also keeps front() and back()
    // below off an empty view.
    if (s.empty()) return std::string();
    // No label is empty: no dot at either end, none after another.
    if (s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos)
        return std::nullopt;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_' && c != '.') return std::nullopt;
    }
    return std::string(s);
}

std::optional<std::uint32_t> parseRegistrationSeconds(std::string_view value) {
    return number(value, 1, kMaxRegistrationSeconds);
}

std::optional<std::string> parsePortPath(std::string_view value) {
    const std::string_view s = trimmed(value);
    if (s.empty()) return std::string();
    if (s.front() != '/' || s.size() > 255) return std::nullopt;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7F) return std::nullopt;
    }
    return std::string(s);
}

bool validPin(std::string_view pin) {
    // Nothing is trimmed here, unlike in the parsers: a PIN with a blank beside it is invalid.
    if (pin.size() < kMinPinLength || pin.size() > kMaxPinLength) return false;
    return pin.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string volumeWord(Volume v) {
    switch (v) {
        case Volume::Low:
            return "low";
        case Volume::High:
            return "high";
        default:
            return "medium";
    }
}

std::vector<std::string> EntryModemSettings::initStrings() const {
    // The order matters: ATZ and the &F of the default init string reset the modem's settings, so
    // a speaker command sent before them would be undone.
    std::vector<std::string> out = {resetString, initString};
    if (speakerOn) {
        // The enum's numbers go straight into the L command: Volume::High gives ATM1 L3, so
        // renumbering the enum changes what the modem is told.
        out.push_back(*speakerOn ? "ATM1 L" + std::to_string(static_cast<int>(volume)) : "ATM0");
    }
    return out;
}

std::vector<std::string> EntryModemSettings::pppOptions() const {
    std::vector<std::string> out;
    // Off takes back what a peers file may give (Telvane's does).
    out.push_back(allTraffic ? "replacedefaultroute" : "noreplacedefaultroute");
    // pppd counts these limits in seconds: 15 minutes become idle 900. The option and its number
    // are separate list entries.
    if (idleMinutes > 0) out.insert(out.end(), {"idle", std::to_string(idleMinutes * 60)});
    if (maxMinutes > 0) out.insert(out.end(), {"maxconnect", std::to_string(maxMinutes * 60)});
    return out;
}

EntryModemSettings readEntryModemSettings(
    const std::function<std::string(std::string_view key)>& value) {
    EntryModemSettings s;
    const auto read = [&](const char* key, auto parse, auto& field) {
        const std::string text = value(key);
        if (text.empty()) return;
        // This tests whether there is a value, not the value itself: FlowControl=none yields an
        // optional holding false, which is stored.
        if (const auto v = parse(text)) field = *v;
    };
    read(keys::Speed, parseSpeed, s.speed);
    read(keys::FlowControl, parseFlowControl, s.hardwareFlow);
    read(keys::DialMode, parseDialMode, s.pulse);
    read(keys::ResetString, parseCommand, s.resetString);
    read(keys::InitString, parseCommand, s.initString);
    read(keys::ResponseTimeout, parseResponseSeconds, s.responseSeconds);
    // An absent key gives empty text, which is in neither word list, so speakerOn stays unset and
    // initStrings sends neither a speaker nor a volume command.
    if (const auto on = parseOnOff(value(keys::Speaker))) s.speakerOn = *on;
    read(keys::SpeakerVolume, parseVolume, s.volume);
    read(keys::IdleDisconnect, parseMinutes, s.idleMinutes);
    read(keys::MaxConnectTime, parseMinutes, s.maxMinutes);
    read(keys::AllTraffic, parseOnOff, s.allTraffic);
    read(keys::Transcript, parseTranscriptScope, s.transcriptOfEveryCall);
    read(keys::MobileBroadband, parseOnOff, s.mobile);
    read(keys::Apn, parseApn, s.apn);
    read(keys::AllowRoaming, parseOnOff, s.allowRoaming);
    read(keys::StatusPort, parsePortPath, s.statusPort);
    read(keys::RegistrationTimeout, parseRegistrationSeconds, s.registrationSeconds);
    return s;
}

void applyEntrySettings(const EntryModemSettings& entry, ModemCallSettings& call) {
    call.port.speed = entry.speed;
    // The port and pppd work on the same line, so both get the same flow control.
    call.port.hardwareFlow = entry.hardwareFlow;
    call.ppp.hardwareFlow = entry.hardwareFlow;
    call.dial.initStrings = entry.initStrings();
    call.dial.pulse = entry.pulse;
    call.dial.replyTimeoutMs = std::int64_t(entry.responseSeconds) * 1000;
    const std::vector<std::string> options = entry.pppOptions();
    call.ppp.entryOptions = options;
    call.keepEveryTranscript = entry.transcriptOfEveryCall;
    MobilePlan& m = call.dial.mobile;
    m.enabled = entry.mobile;
    // Without mobile broadband the fields below keep what the call already held, the status port
    // included.
    if (!entry.mobile) return;
    m.apn = entry.apn;
    m.allowRoaming = entry.allowRoaming;
    m.registrationTimeoutMs = std::int64_t(entry.registrationSeconds) * 1000;
    call.statusPort = entry.statusPort;
}

}  // namespace modem
