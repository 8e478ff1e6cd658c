#include "app/traylark/Notifications.h"

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"

namespace traylark {

namespace {

bool failed(const ActiveConnection& c) {
    return c.statusRead && c.error != 0 && c.error != PENDING;
}

// Codes an attempt ends on when nothing went wrong with it: hung up by its user.
bool endedByUser(std::uint32_t code) { return code == 0 || code == ERROR_USER_DISCONNECTION; }

// How far the history entry's start may lie from the moment the call was first seen.
constexpr std::uint64_t kStartSlackMs = 120000;

}  // namespace

NotificationWatch::NotificationWatch(HistoryLookup lookup, ErrorText errorText)
    : lookup_(std::move(lookup)), errorText_(std::move(errorText)) {}

Notification NotificationWatch::ended(const Seen& s, std::uint32_t code, bool dropped) const {
    Notification n;
    n.entryName = s.entryName;
    const std::string why = errorText_ ? errorText_(code) : std::string();
    if (dropped) {
        n.kind = Notification::Kind::Dropped;
        n.text = s.entryName + " dropped" + (why.empty() ? "." : ": " + why);
    } else {
        n.kind = Notification::Kind::Failed;
        n.text = "The call to " + s.entryName + " failed" + (why.empty() ? "." : ": " + why);
    }
    return n;
}

std::vector<Notification> NotificationWatch::update(
    const std::vector<ActiveConnection>& connections, std::uint64_t nowMs) {
    std::vector<Notification> out;
    const bool first = first_;
    first_ = false;
    std::map<HRASCONN, bool> present;
    for (const ActiveConnection& c : connections) {
        present[c.handle] = true;
        auto [it, isNew] = seen_.try_emplace(c.handle);
        Seen& s = it->second;
        if (isNew) {
            s.entryName = c.entryName;
            s.firstSeenMs = nowMs;
            s.before = first;
        }
        const bool up = c.statusRead && !failed(c) && c.state == RASCS_Connected;
        if (up && !s.connected) {
            s.connected = true;
            if (!first) {
                out.push_back({Notification::Kind::Connected, s.entryName,
                               "Connected to " + s.entryName + "."});
            }
        }
        if (failed(c) && !s.told) {
            s.told = true;
            // Already failed when Traylark started: not news.
            if (!first) out.push_back(ended(s, c.error, s.connected));
        }
    }
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        const Seen& s = it->second;
        if (!s.told && lookup_) {
            if (const auto call = lookup_(s.entryName)) {
                const bool fits = call->startedAtMs <= s.firstSeenMs + kStartSlackMs &&
                                  (s.before || call->startedAtMs + kStartSlackMs >= s.firstSeenMs);
                const auto used = usedStart_.find(s.entryName);
                const bool fresh = used == usedStart_.end() || used->second != call->startedAtMs;
                if (fits && fresh) {
                    usedStart_[s.entryName] = call->startedAtMs;
                    if (!endedByUser(call->code))
                        out.push_back(ended(s, call->code, s.connected || call->durationSeconds > 0));
                }
            }
        }
        it = seen_.erase(it);
    }
    return out;
}

}  // namespace traylark
