// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/LineReaper.h"

#include <signal.h>
#include <sys/epoll.h>

namespace modem {

namespace {
// The pppd belongs to a service that is gone, so it is not a child of this process and its end
// cannot be waited for. Its /proc entry is looked at again after this many milliseconds instead.
constexpr std::int64_t kCheckMs = 20;
}

LineReaper::LineReaper(std::string runtimeDir, HangUpTiming timing, std::int64_t termWaitMs)
    : runtimeDir_(std::move(runtimeDir)), timing_(timing), termWaitMs_(termWaitMs) {}

// Members are destroyed in reverse order of declaration, so lines_ and its ports go before
// events_. The watches are dropped first, while the descriptors are still open.
LineReaper::~LineReaper() { events_.assign({}); }

// True also when every line was finished within this call, so the caller asks done() before it
// waits.
bool LineReaper::start(std::int64_t nowMs) {
    for (LineRecord& r : readLineRecords(runtimeDir_)) {
        auto line = std::make_unique<Line>();
        line->record = std::move(r);
        // An index, not a pointer: outcomes_ grows with each record and may move its elements.
        line->outcome = outcomes_.size();
        outcomes_.push_back(Outcome{line->record.device});
        Outcome& o = outcomes_.back();
        // Only the very process the record names is signalled: a pid reused since belongs to
        // someone else.
        if (line->record.ppp > 0 &&
            stillRuns(line->record.ppp, line->record.pppStart, line->record.pppName) &&
            ::kill(line->record.ppp, SIGTERM) == 0) {
            o.pppSignalled = true;
            // With the default wait of 3000, a SIGTERM at 10000 gives SIGKILL at 13000, and at
            // 16000 the line is opened whatever pppd does.
            line->killAt = nowMs + termWaitMs_;
            line->nextCheck = nowMs + kCheckMs;
        } else {
            // Reached when the record names no pppd, when that pppd has gone, or when the signal
            // could not be sent.
            openLine(*line, nowMs);
        }
        lines_.push_back(std::move(line));
    }
    syncWatches();
    return !lines_.empty();
}

void LineReaper::openLine(Line& line, std::int64_t nowMs) {
    line.step = Line::Step::HangUp;
    PortSettings settings;
    settings.speed = line.record.speed;
    settings.hardwareFlow = line.record.hardwareFlow;
    settings.lockDir = line.record.lockDir;
    line.port = std::make_unique<SerialPort>();
    if (line.port->open(line.record.device, settings)) {
        // Gone, or another program holds it now: it is no longer ours to hang up.
        finish(line);
        return;
    }
    line.hangUp = std::make_unique<HangUpSequence>(timing_);
    line.hangUp->start(*line.port, nowMs);
    outcomes_[line.outcome].lineHungUp = true;
    // A sequence that is over as soon as it starts is closed here, or done() would stay false
    // until the next dispatch.
    if (line.hangUp->done()) finish(line);
}

void LineReaper::finish(Line& line) {
    if (line.port) {
        // The watch goes before the descriptor is closed, because the kernel may give the same
        // number to the next file opened.
        events_.forget(line.port->fd());
        if (line.hangUp) outcomes_[line.outcome].escaped = line.hangUp->escaped();
        line.port->close();
    }
    // A line that could not be opened again may still carry the lock of the dead owner or
    // of its pppd.
    removeStaleLock(line.record.lockDir, line.record.device, line.record.owner);
    removeStaleLock(line.record.lockDir, line.record.device, line.record.ppp);
    // The record goes after the hang-up and the locks: a service killed before this point leaves
    // it for the next one to work through again.
    removeLineRecord(runtimeDir_, line.record.device);
    line.step = Line::Step::Done;
}

void LineReaper::advanceLine(Line& line, std::int64_t nowMs) {
    if (line.step == Line::Step::StopPpp) {
        // dispatch() runs for events on other lines too; this keeps the /proc reads to one per
        // kCheckMs.
        if (nowMs < line.nextCheck) return;
        line.nextCheck = nowMs + kCheckMs;
        // Asked before any SIGKILL, so that a pid that changed hands during the wait is not
        // signalled.
        if (!stillRuns(line.record.ppp, line.record.pppStart, line.record.pppName)) {
            openLine(line, nowMs);
        } else if (line.killed && nowMs >= line.killAt + termWaitMs_) {
            openLine(line, nowMs);  // past even SIGKILL (a process stuck in the kernel)
        } else if (!line.killed && nowMs >= line.killAt) {
            ::kill(line.record.ppp, SIGKILL);
            line.killed = true;
            outcomes_[line.outcome].pppKilled = true;
        }
        return;
    }
    if (line.step == Line::Step::HangUp) {
        line.hangUp->advance(*line.port, nowMs);
        if (line.hangUp->done()) finish(line);
    }
}

void LineReaper::dispatch(std::int64_t nowMs) {
    for (const auto& [fd, ev] : events_.ready()) {
        for (auto& line : lines_) {
            // The step is tested first: port is null while pppd is still being stopped.
            if (line->step != Line::Step::HangUp || line->port->fd() != fd) continue;
            if (ev & EPOLLOUT) line->hangUp->writable(*line->port, nowMs);
            if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) line->hangUp->readable(*line->port, nowMs);
        }
    }
    for (auto& line : lines_) advanceLine(*line, nowMs);
    syncWatches();
}

std::optional<std::int64_t> LineReaper::nextDeadline() const {
    std::optional<std::int64_t> d;
    for (const auto& line : lines_) {
        if (line->step == Line::Step::StopPpp) d = earliest(d, line->nextCheck);
        if (line->step == Line::Step::HangUp) d = earliest(d, line->hangUp->deadline());
    }
    return d;
}

// Also true when no record was found.
bool LineReaper::done() const {
    for (const auto& line : lines_) {
        if (line->step != Line::Step::Done) return false;
    }
    return true;
}

void LineReaper::syncWatches() {
    std::vector<std::pair<int, std::uint32_t>> wanted;
    for (const auto& line : lines_) {
        if (line->step != Line::Step::HangUp) continue;
        std::uint32_t ev = 0;
        if (line->hangUp->waitsForReplies()) ev |= EPOLLIN;
        if (line->hangUp->wantsWrite()) ev |= EPOLLOUT;
        // A line that neither reads nor writes just now is not watched; its deadline moves it on.
        if (ev) wanted.emplace_back(line->port->fd(), ev);
    }
    events_.assign(wanted);
}

}  // namespace modem
