// What Traylark tells the user of its own accord: a connection that came up, one that dropped
// and a call that failed, each named. It compares what one refresh of the connections found
// with what the ones before found; a call that ended between two refreshes is looked up in
// the call history, so that a failure that was hung up at once is not missed, while a
// connection the user hung up says nothing.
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

// How an ended attempt is recorded in the call history.
struct EndedCall {
    std::uint64_t startedAtMs = 0;
    std::uint32_t code = 0;  // 0: connected and hung up
    std::uint32_t durationSeconds = 0;
};

class NotificationWatch {
public:
    // The newest history entry of a connection, or nullopt (no history, or none for it).
    using HistoryLookup = std::function<std::optional<EndedCall>(const std::string& entryName)>;
    // The text of a RAS code.
    using ErrorText = std::function<std::string(std::uint32_t code)>;

    NotificationWatch(HistoryLookup lookup, ErrorText errorText);

    // What to tell after a refresh that found `connections` at `nowMs` (Unix time). The
    // first call only learns what is up already and tells nothing.
    std::vector<Notification> update(const std::vector<ActiveConnection>& connections,
                                     std::uint64_t nowMs);

private:
    struct Seen {
        std::string entryName;
        std::uint64_t firstSeenMs = 0;
        bool before = false;  // up when Traylark started
        bool connected = false;
        bool told = false;  // its end has been told (or needs no telling)
    };
    Notification ended(const Seen& s, std::uint32_t code, bool dropped) const;

    HistoryLookup lookup_;
    ErrorText errorText_;
    std::map<HRASCONN, Seen> seen_;
    bool first_ = true;
    // History entries already used, so that one is never told twice.
    std::map<std::string, std::uint64_t> usedStart_;
};

}  // namespace traylark
