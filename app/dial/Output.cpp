// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial/Output.h"

#include <poll.h>

namespace dialcli {

std::string terseField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == ':') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string terseLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) line += ':';
        first = false;
        line += terseField(field);
    }
    return line;
}

std::string clockDuration(std::uint64_t seconds) {
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::uint64_t rest = seconds % 60;
    return std::to_string(seconds / 3600) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes) +
           (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

bool readerGone(int fd) {
    // No events asked for: a write end's readiness means nothing here, only its error (a pipe
    // without readers) or its hang-up (a socket or terminal) is reported.
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace dialcli
