// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ClientLine.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/ErrorCodes.h"

namespace rasman {

namespace {
// A long answer (an enumeration of many calls) keeps no larger buffer behind it.
constexpr std::size_t kKeptBuffer = 64 * 1024;
}  // namespace

ClientLine::ClientLine(int fd, pid_t peer, std::int64_t acceptedMs)
    : fd_(fd), peer_(peer), acceptedMs_(acceptedMs) {}

ClientLine::~ClientLine() {
    if (fd_ >= 0) ::close(fd_);
}

// A frame too long to accept counts as complete here, so the next turn comes round to refuse it
// instead of waiting for more bytes.
bool ClientLine::hasCompleteFrame() const {
    const wire::FrameView f = wire::decodeFrame(in_.data(), in_.size(), wire::kMaxRequestPayload);
    return f.status != wire::FrameView::Incomplete;
}

void ClientLine::serve(bool readable, const Answerer& answer, std::int64_t nowMs) {
    if (dropped_) return;
    // One budget covers both passes: if 20 frames were already waiting, at most 12 of those
    // completed by the read are handled in this turn.
    int budget = kFramesPerTurn;
    handleFrames(budget, answer);
    // Nothing more is read while frames wait: what a line buffers stays within one block.
    if (readable && budget > 0 && !dropped_ && !closeAfterFlush_ && in_.room() > 0) {
        ssize_t n;
        do {
            n = ::read(fd_, in_.end(), in_.room());
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop();
            return;
        }
        if (n > 0) in_.grew(static_cast<std::size_t>(n));
        handleFrames(budget, answer);
    }
    if (dropped_) return;
    // Answers are sent before the close flag is set, so the output may already be empty here;
    // flush() then finds nothing left and drops the line. Otherwise later flushes finish the job.
    if (closeAfterFlush_) {
        in_.clear();
        flush();
        return;
    }
    // The stall clock starts at the first turn that ends inside a frame. Further bytes that still
    // leave it incomplete do not restart it, so a slow trickle cannot put off the deadline.
    if (hasCompleteFrame() || in_.size() == 0) {
        partialSinceMs_ = 0;
    } else if (partialSinceMs_ == 0) {
        partialSinceMs_ = nowMs;
    }
}

void ClientLine::handleFrames(int& budget, const Answerer& answer) {
    std::size_t offset = 0;
    while (budget > 0 && !closeAfterFlush_ && !dropped_) {
        const wire::FrameView f =
            wire::decodeFrame(in_.data() + offset, in_.size() - offset, wire::kMaxRequestPayload);
        if (f.status == wire::FrameView::Incomplete) break;
        if (f.status == wire::FrameView::TooLong) {
            // No request is this long, and the stream cannot be followed past it.
            send(wire::ErrorReply{ERROR_INVALID_PARAMETER});
            closeAfterFlush_ = true;
            break;
        }
        --budget;
        // The payload points into the input buffer, so the frame is wiped only after it has been
        // answered, and the buffer is moved up once, after the loop.
        const Answer a = answer(greeted_, f.payload, f.payloadSize);
        in_.wipe(offset, f.consumed);
        offset += f.consumed;
        send(a.reply);
        if (a.close) closeAfterFlush_ = true;
    }
    // A send that failed has dropped the line and emptied the buffer, so `offset` no longer
    // describes anything in it.
    if (!dropped_) in_.consume(offset);
}

void ClientLine::send(const wire::Reply& reply) {
    if (dropped_) return;
    const std::vector<std::uint8_t> payload = wire::encode(reply);
    wire::appendFrame(out_, payload);
    // Only unsent bytes count; the part already sent stays at the front of the buffer until
    // everything has gone.
    if (out_.size() - outSent_ > kMaxPendingOutput) {
        // A client that does not read its answers is not followed further: nothing more is
        // read from it, and what it left unread is let go at once.
        drop();
        return;
    }
    flush();
}

void ClientLine::flush() {
    if (dropped_) return;
    while (outSent_ < out_.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the service; MSG_DONTWAIT keeps one slow reader from blocking the loop.
        const ssize_t n = ::send(fd_, out_.data() + outSent_, out_.size() - outSent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            drop();
            return;
        }
        outSent_ += static_cast<std::size_t>(n);
    }
    if (outSent_ == out_.size()) {
        if (out_.capacity() > kKeptBuffer) {
            // Swapping with an empty vector gives the memory back, while clear() would keep the
            // capacity.
            std::vector<std::uint8_t>().swap(out_);
        } else {
            out_.clear();
        }
        outSent_ = 0;
        if (closeAfterFlush_) drop();
    }
}

// The descriptor stays open until the destructor, so its number cannot be reused while the owner
// still holds the line.
void ClientLine::drop() {
    if (dropped_) return;
    dropped_ = true;
    std::vector<std::uint8_t>().swap(out_);
    outSent_ = 0;
    in_.clear();
}

std::optional<std::int64_t> ClientLine::deadline() const {
    if (dropped_) return std::nullopt;
    // Dropped once more than the allowed time has passed.
    std::optional<std::int64_t> d;
    // Accepted at 1000, a silent line is still held at 4000 and expires at 4001. A frame stalled
    // since 2000 would give 7001, so the earlier greeting limit wins.
    if (!greeted_) d = acceptedMs_ + kGreetingMs + 1;
    if (partialSinceMs_ != 0) {
        const std::int64_t stall = partialSinceMs_ + kStalledFrameMs + 1;
        d = d ? std::min(*d, stall) : stall;
    }
    return d;
}

void ClientLine::expire(std::int64_t nowMs) {
    if (const auto d = deadline(); d && nowMs >= *d) drop();
}

bool LineQuota::admit(pid_t peer) {
    auto it = std::find_if(byPeer_.begin(), byPeer_.end(),
                           [peer](const auto& e) { return e.first == peer; });
    const std::size_t lines = it == byPeer_.end() ? 0 : it->second;
    // With 448 lines held, a process that has one is refused and a process that has none is
    // admitted; at 512 nobody is.
    const bool room = total_ < kMaxClients - kReservedLines || (lines == 0 && total_ < kMaxClients);
    if (!room || lines >= kLinesPerProcess) return false;
    if (it == byPeer_.end()) {
        byPeer_.emplace_back(peer, 1);
    } else {
        ++it->second;
    }
    ++total_;
    return true;
}

void LineQuota::release(pid_t peer) {
    auto it = std::find_if(byPeer_.begin(), byPeer_.end(),
                           [peer](const auto& e) { return e.first == peer; });
    if (it == byPeer_.end()) return;
    --total_;
    // Erasing the entry at zero lets the process count as a newcomer again for the reserved lines.
    if (--it->second == 0) byPeer_.erase(it);
}

}  // namespace rasman
