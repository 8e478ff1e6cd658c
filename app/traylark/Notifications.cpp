// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/Notifications.h"

#include "app/traylark/Texts.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"

namespace traylark {

namespace {

// Compares each reading of the connections and of the call history with the previous one and turns
// the differences into notifications. update() handles the connections first: one that newly
// stands is announced, and one that stood and ended is counted by entry name in stoodAndEnded_.
// The new history entries come second, because those counts help tell a dropped call from one that
// never got through. The first update() announces nothing and only records what is already there.
bool standing(const ActiveConnection& c) {
    return c.statusRead && (c.error == 0 || c.error == PENDING) && c.state == RASCS_Connected;
}

// Codes an attempt ends on when nothing went wrong with it: hung up by its user.
bool endedByUser(std::uint32_t code) { return code == 0 || code == ERROR_USER_DISCONNECTION; }

}  // namespace

NotificationWatch::NotificationWatch(ErrorText errorText) : errorText_(std::move(errorText)) {}

// Example for a rotation: five entries were seen, then the two oldest went and one was added. The
// size is now 4, the last seen entry is found at index 2, and only index 3 is returned.
std::vector<EndedCall> NotificationWatch::newEntries(const std::vector<EndedCall>& history) const {
    if (!historyKnown_) return {};
    // Where the last entry looked at stands now: in its place, or earlier after a rotation.
    std::size_t from = history.size();
    if (historySize_ > 0 && historySize_ <= history.size() &&
        history[historySize_ - 1] == lastEntry_) {
        from = historySize_;
    } else if (historySize_ == 0) {
        from = 0;
    } else {
        for (std::size_t i = history.size(); i-- > 0;) {
            if (history[i] == lastEntry_) {
                from = i + 1;
                break;
            }
        }
        // Cleared or rotated away: what began after it is new.
        if (from == history.size()) {
            // Relies on the history being in order of start time. The last seen entry also leads
            // here when it was found at the very end; the final step then moves past it, so it is
            // not reported twice.
            from = 0;
            while (from < history.size() && history[from].startedAtMs < lastEntry_.startedAtMs)
                ++from;
            if (from < history.size() && history[from] == lastEntry_) ++from;
        }
    }
    return std::vector<EndedCall>(history.begin() + static_cast<std::ptrdiff_t>(from),
                                  history.end());
}

std::vector<Notification> NotificationWatch::update(
    const std::vector<ActiveConnection>& connections,
    const std::optional<std::vector<EndedCall>>& history) {
    std::vector<Notification> out;
    const bool first = first_;
    first_ = false;

    std::map<HRASCONN, Seen> now;
    for (const ActiveConnection& c : connections) {
        const auto before = seen_.find(c.handle);
        // A known handle carries its stood flag over, so a standing connection is announced once
        // and not at each update.
        Seen s = before != seen_.end() ? before->second : Seen{c.entryName, false};
        if (standing(c)) {
            if (!s.stood && !first) {
                out.push_back(
                    {Notification::Kind::Connected, c.entryName,
                     said(QT_TRANSLATE_NOOP("traylark", "Connected to %1."), {c.entryName})});
            }
            // Set on the first update too, though nothing is announced then, so that a later end
            // of this connection is still noticed.
            s.stood = true;
        } else if (s.stood) {
            // Listed with an error now: it ended, and counts once.
            ++stoodAndEnded_[s.entryName];
            s.stood = false;
        }
        now[c.handle] = s;
    }
    // Connections that vanished from the list without being seen in error; those counted above
    // have stood cleared and are not counted again.
    for (const auto& [handle, s] : seen_) {
        if (s.stood && !now.count(handle)) ++stoodAndEnded_[s.entryName];
    }
    seen_ = std::move(now);

    // Without a history the counts stay in stoodAndEnded_ until an update that brings one.
    if (!history) return out;
    for (const EndedCall& call : newEntries(*history)) {
        // An entry of a connection seen standing uses up its count, however it ended.
        bool stood = call.durationSeconds > 0;
        if (call.code != ERROR_USER_DISCONNECTION) {
            const auto ended = stoodAndEnded_.find(call.entryName);
            if (ended != stoodAndEnded_.end() && ended->second > 0) {
                stood = true;
                if (--ended->second == 0) stoodAndEnded_.erase(ended);
            }
        }
        // Skipped only after the count was taken down, so a call that ended with code 0 uses up
        // its count silently.
        if (first || endedByUser(call.code)) continue;
        const std::string why = errorText_ ? errorText_(call.code) : std::string();
        Notification n;
        n.entryName = call.entryName;
        if (stood) {
            n.kind = Notification::Kind::Dropped;
            n.text =
                why.empty()
                    ? said(QT_TRANSLATE_NOOP("traylark", "%1 dropped."), {call.entryName})
                    : said(QT_TRANSLATE_NOOP("traylark", "%1 dropped: %2"), {call.entryName, why});
        } else {
            n.kind = Notification::Kind::Failed;
            n.text = why.empty() ? said(QT_TRANSLATE_NOOP("traylark", "The call to %1 failed."),
                                        {call.entryName})
                                 : said(QT_TRANSLATE_NOOP("traylark", "The call to %1 failed: %2"),
                                        {call.entryName, why});
        }
        out.push_back(std::move(n));
    }
    historyKnown_ = true;
    historySize_ = history->size();
    // After an empty history the old lastEntry_ remains, but historySize_ 0 makes newEntries()
    // ignore it and take everything as new.
    if (!history->empty()) lastEntry_ = history->back();
    return out;
}

}  // namespace traylark
