// SPDX-License-Identifier: GPL-3.0-or-later
// What Traylark tells the user of its own accord: a connection that came up, one that dropped
// and a call that failed, each named. A connection coming up shows in the connections a
// refresh finds; how a call ended is read from the call history, which holds every attempt
// once, so that an attempt that began and failed between two refreshes is told too, and a
// connection its user hung up says nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/traylark/ConnectionModel.h"

namespace traylark {

struct Notification {
    enum class Kind { Connected, Dropped, Failed };
    Kind kind = Kind::Connected;
    std::string entryName;
    std::string text;  // the sentence shown, naming the connection

    bool operator==(const Notification&) const = default;
};

// An ended attempt, as the call history has it.
struct EndedCall {
    std::uint64_t startedAtMs = 0;
    std::string entryName;
    std::string phoneNumber;
    std::uint32_t code = 0;  // 0: connected and hung up
    std::uint32_t durationSeconds = 0;

    bool operator==(const EndedCall&) const = default;
};

class NotificationWatch {
public:
    using ErrorText = std::function<std::string(std::uint32_t code)>;
    explicit NotificationWatch(ErrorText errorText);

    // What to tell after a refresh that found `connections`. `history`, the whole call
    // history oldest first, is given when the connections may have changed since the last
    // refresh (nullopt: unchanged, or it could not be read). The first call only learns what
    // is there already and tells nothing.
    std::vector<Notification> update(const std::vector<ActiveConnection>& connections,
                                     const std::optional<std::vector<EndedCall>>& history);

private:
    // The history entries after the last one already looked at.
    std::vector<EndedCall> newEntries(const std::vector<EndedCall>& history) const;

    ErrorText errorText_;
    bool first_ = true;
    struct Seen {
        std::string entryName;
        bool stood = false;  // seen connected
    };
    std::map<HRASCONN, Seen> seen_;
    // Per name, the connections seen standing that have ended since (gone, or listed with an
    // error) and whose history entry has not come yet: their failure is a drop.
    std::map<std::string, int> stoodAndEnded_;
    bool historyKnown_ = false;
    std::size_t historySize_ = 0;
    EndedCall lastEntry_;
};

}  // namespace traylark
