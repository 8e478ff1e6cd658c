// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial/CommandLine.h"

#include <QtGlobal>
#include <algorithm>
#include <cctype>

namespace dialcli {

namespace {

// Sorts the arguments into switches, options and plain ones in a single pass, then fits what was
// found to one request shape. The checks after the pass run in a fixed order, and the first one
// that fails fills in the problem text and returns, so a caller must look at that text before
// trusting the shape. Plain arguments are remembered by position and get their meaning as name,
// user and password only at the end.
std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // the bytes of non-ASCII text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The seconds of --timeout: whole, from 1 to kMaxTimeoutSeconds.
std::optional<int> timeoutSeconds(const std::string& text) {
    // Six digits give at most 999999, so the sum below can't overflow an int. Leading zeros count
    // towards the length: "000060" is 60, but "0000060" is refused.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > kMaxTimeoutSeconds) return std::nullopt;
    return seconds;
}

}  // namespace

Request readArguments(const std::vector<std::string>& args) {
    Request r;
    // The plain arguments by their index in `args`; nothing is copied before it is known
    // which one is the password.
    std::vector<std::size_t> plain;
    bool switches = true;
    bool disconnect = false;
    bool status = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (switches && a == "--") {
            switches = false;
            continue;
        }
        if (switches && (a == "--transcript" || a.rfind("--transcript=", 0) == 0)) {
            r.hasOptions = true;
            // Its value is no plain argument; Qt's parser says when it is missing.
            if (a.size() > 12) {
                r.transcript = a.substr(13);
            } else if (i + 1 < args.size()) {
                r.transcript = args[++i];
            }
            continue;
        }
        // A lone "-" fails the length test and ends up among the plain arguments.
        if (switches && a.size() > 1 && a[0] == '-') {
            r.hasOptions = true;
            // One dash or two, as Qt's parser reads long options; a value after '='.
            const std::string word = a.substr(a[1] == '-' ? 2 : 1);
            // For "--timeout=30" the '=' is at 7, which leaves "timeout"; without '=' find gives
            // npos and substr takes the whole word.
            const std::size_t equals = word.find('=');
            const std::string option = word.substr(0, equals);
            if (option == "status") {
                status = true;
            } else if (option == "terse" || option == "t") {
                r.terse = true;
            } else if (option == "timeout") {
                // The value is the next argument, whatever it looks like, as Qt takes it.
                std::string value;
                if (equals != std::string::npos) {
                    value = word.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                }
                // A missing value arrives here as empty text and is refused like any other bad
                // one.
                r.timeoutSeconds = timeoutSeconds(value);
                if (!r.timeoutSeconds) {
                    r.problem = QT_TRANSLATE_NOOP(
                        "telvane-dial",
                        "--timeout takes a whole number of seconds from 1 to 86400, not: %1");
                    r.problemArgument = value;
                    return r;
                }
            }
            continue;
        }
        if (switches && !a.empty() && a[0] == '/') {
            // The upper-case copy serves for matching only; the number is cut from the original,
            // so its letters keep their case.
            const std::string word = upper(a);
            if (word.rfind("/PHONE:", 0) == 0) {
                if (r.phone) {
                    r.problem = QT_TRANSLATE_NOOP("telvane-dial", "/PHONE: is given twice");
                    return r;
                }
                r.phone = a.substr(7);
                if (r.phone->empty()) {
                    r.problem = QT_TRANSLATE_NOOP("telvane-dial", "/PHONE: names no number");
                    return r;
                }
                continue;
            }
            if (word == "/DISCONNECT" || word == "/D") {
                disconnect = true;
                continue;
            }
        }
        // Unknown words behind '/' land here too, as does an empty argument, which still takes up
        // a position.
        plain.push_back(i);
    }

    if (status) {
        if (disconnect || r.phone) {
            r.problem = QT_TRANSLATE_NOOP("telvane-dial",
                                          "--status takes a connection's name alone");
            return r;
        }
        if (plain.size() > 1) {
            r.problem = QT_TRANSLATE_NOOP("telvane-dial", "too many arguments: %1");
            r.problemArgument = args[plain[1]];
            return r;
        }
    }
    // Must come before the return for an empty list below, or a timeout without a connection would
    // pass as a plain listing.
    if (r.timeoutSeconds && (status || disconnect || plain.empty())) {
        r.problem = QT_TRANSLATE_NOOP("telvane-dial", "--timeout is for a dial alone");
        return r;
    }
    if (plain.size() > 3) {
        r.problem = QT_TRANSLATE_NOOP("telvane-dial", "too many arguments: %1");
        r.problemArgument = args[plain[3]];
        return r;
    }
    if (plain.empty()) {
        if (disconnect || r.phone)
            r.problem = QT_TRANSLATE_NOOP("telvane-dial", "no connection is named");
        // With no name and no --status the shape keeps its default, List.
        if (status) r.shape = Request::Shape::Status;
        return r;
    }
    r.name = args[plain[0]];
    if (r.name.empty()) {
        r.problem = QT_TRANSLATE_NOOP("telvane-dial", "the connection's name is empty");
        return r;
    }
    if (status) {
        r.shape = Request::Shape::Status;
        return r;
    }
    if (disconnect) {
        if (plain.size() > 1 || r.phone) {
            r.problem =
                QT_TRANSLATE_NOOP("telvane-dial", "/DISCONNECT takes the connection's name alone");
            return r;
        }
        r.shape = Request::Shape::Disconnect;
        return r;
    }
    r.shape = Request::Shape::Dial;
    // An empty user given as "" is still set, which differs from no user at all.
    if (plain.size() > 1) r.user = args[plain[1]];
    if (plain.size() > 2) {
        if (args[plain[2]] == "*") {
            r.password = Request::Password::Ask;
        } else {
            r.password = Request::Password::Given;
            // The vector starts after argv[0], hence the 1: in NAME USER PASSWORD the password is
            // at 2 here and at 3 in argv.
            r.passwordIndex = static_cast<int>(plain[2]) + 1;
        }
    }
    return r;
}

int exitStatusFor(std::uint32_t code) {
    if (code == 0) return 0;
    // The range maps to 1 up to 254, so a RAS code can't be mistaken for success or for the
    // catch-all 255.
    if (code >= 601 && code <= 854) return static_cast<int>(code - 600);
    return 255;
}

}  // namespace dialcli
