// SPDX-License-Identifier: GPL-3.0-or-later
// One client's line to the service, and the bounds that keep a client from taking the service
// over: what it sent waits in one fixed block (InputBuffer), frames are handled a bounded
// number per turn, a frame longer than any request closes the line at its header, the
// answers it leaves unread are capped, and a line that does not greet in time or stalls
// inside a frame is dropped at its deadline. Dropping a line never ends a call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/rasman/Dispatch.h"
#include "platform/rasman/InputBuffer.h"

namespace rasman {

// Frames one line gets handled per turn of the loop, so others are answered meanwhile.
inline constexpr int kFramesPerTurn = 32;
inline constexpr std::int64_t kGreetingMs = 3000;
inline constexpr std::int64_t kStalledFrameMs = 5000;
// Answers a line may leave unread before it is dropped.
inline constexpr std::size_t kMaxPendingOutput = 8u << 20;

class ClientLine {
public:
    // The answer to one frame (see Dispatch::answer).
    using Answerer = std::function<Answer(bool& greeted, const std::uint8_t*, std::size_t)>;

    // Takes over `fd`, a non-blocking socket of the process `peer`.
    ClientLine(int fd, pid_t peer, std::int64_t acceptedMs);
    ~ClientLine();
    ClientLine(const ClientLine&) = delete;
    ClientLine& operator=(const ClientLine&) = delete;

    int fd() const { return fd_; }
    pid_t peer() const { return peer_; }
    bool valid() const { return in_.valid(); }

    // One turn: the frames already waiting, then (when `readable`) one read and the frames it
    // completed, at most kFramesPerTurn in all. A frame longer than any request is answered
    // with 87 and the line closed once that has gone; so is a line whose peer hung up.
    void serve(bool readable, const Answerer& answer, std::int64_t nowMs);
    // A complete frame is waiting for the next turn.
    bool hasCompleteFrame() const;
    // Sends what the socket takes now.
    void flush();
    // Drops the line at once (what it sent and what waits for it are let go).
    void drop();
    // Drops the line when its deadline has passed.
    void expire(std::int64_t nowMs);
    // When the line is dropped unless it greets or completes its frame first.
    std::optional<std::int64_t> deadline() const;

    bool dropped() const { return dropped_; }
    bool greeted() const { return greeted_; }
    // Answers wait for the socket to take them.
    bool wantsWrite() const { return outSent_ < out_.size(); }
    const InputBuffer& input() const { return in_; }

private:
    void handleFrames(int& budget, const Answerer& answer);
    void send(const wire::Reply& reply);

    int fd_;
    pid_t peer_;
    InputBuffer in_;
    std::vector<std::uint8_t> out_;
    std::size_t outSent_ = 0;
    std::int64_t acceptedMs_;
    std::int64_t partialSinceMs_ = 0;  // a frame begun and not complete since then; 0: none
    bool greeted_ = false;
    bool closeAfterFlush_ = false;
    bool dropped_ = false;  // handled no further; closed by its owner
};

// How many lines the service holds, and for which process: at most kMaxClients in all, 64 a
// process, and the last 64 only for processes that hold none yet, so that hundreds of silent
// lines of one process lock no other process out.
class LineQuota {
public:
    static constexpr std::size_t kMaxClients = 512;
    static constexpr std::size_t kLinesPerProcess = 64;
    static constexpr std::size_t kReservedLines = 64;

    // True (and counted) when `peer` may have one more line.
    bool admit(pid_t peer);
    void release(pid_t peer);
    std::size_t total() const { return total_; }

private:
    std::vector<std::pair<pid_t, std::size_t>> byPeer_;
    std::size_t total_ = 0;
};

}  // namespace rasman
