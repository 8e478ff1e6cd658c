// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/ModemProbe.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/modem/AtDialogue.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace modem {

namespace {

// Characters past this length are dropped, but the cut line is still processed at its end.
constexpr std::size_t kMaxLine = 256;
// Further text lines are dropped, while the final OK or error is still recognised.
constexpr std::size_t kMaxLines = 32;
// How long the poll sleeps at most, so that a cancel is seen at once.
constexpr std::int64_t kCancelLookMs = 50;

// Strips spaces only. The result points into the caller's buffer, so it is valid only as long as
// that buffer is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Starts a new exchange and drops what the last one gathered, so its status and lines must be read
// before this call. The bytes only go to output_, for takeOutput() to collect. command_ keeps a
// copy, because line() needs it to tell the echo and the command's own answer from other lines.
void AtExchange::send(std::string command, std::int64_t nowMs, std::int64_t waitMs) {
    win32::wipe(command_);
    command_ = std::move(command);
    output_ += command_;
    output_ += '\r';
    partial_.clear();
    noise_ = false;
    lines_.clear();
    final_.clear();
    status_ = Status::Waiting;
    deadline_ = nowMs + waitMs;
}

void AtExchange::wipe() {
    win32::wipe(command_);
    win32::wipe(output_);
    win32::wipe(partial_);
}

namespace {

// Whether `line` is the answer to `command` itself, though it looks like a line a modem
// sends of its own accord: "+CREG: 0,1" to AT+CREG?, "^CPIN: ..." to AT^CPIN?.
bool answersCommand(std::string_view line, std::string_view command) {
    // The shortest command that can match has four characters: AT, a sign and one letter.
    if (command.size() < 4) return false;
    std::string_view name = command.substr(2);
    // Cuts the name at the query or assignment sign: "AT+CREG?" gives "+CREG". With neither sign,
    // find_first_of() returns npos and substr() keeps the whole rest.
    const std::size_t end = name.find_first_of("?=");
    name = name.substr(0, end);
    if (name.empty() || (name.front() != '+' && name.front() != '^')) return false;
    // The colon must follow the name directly, so "+CREGX: 1" does not answer AT+CREG?. The size
    // test comes first to keep the index in range.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) !=
            std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

}  // namespace

// Assembles lines across calls, so an answer split over several reads is joined in partial_. Once
// a line settles the status, the remaining bytes are discarded: of "OK\r\n", the CR completes the
// answer and the LF is never looked at.
void AtExchange::feed(std::string_view bytes, std::int64_t nowMs) {
    (void)nowMs;
    for (char c : bytes) {
        if (status_ != Status::Waiting) return;
        if (c == '\r' || c == '\n') {
            // A CR LF pair ends one line, not two, since the LF finds partial_ empty. A line made
            // of nothing but unprintable bytes still goes to line(), which must see the noise.
            if (!partial_.empty() || noise_) {
                std::string text = std::exchange(partial_, std::string());
                line(text);
                win32::wipe(text);  // it may be the echo of a secret
            }
            noise_ = false;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        // The byte itself is not stored. One of them is enough to mark the whole line as noise,
        // even among readable text.
        if (u < 0x20 || u >= 0x7F) {
            noise_ = true;
        } else if (partial_.size() < kMaxLine) {
            partial_ += c;
        }
    }
}

// Sorts one complete line. Noise is tested before anything else, because text mixed with it can't
// be trusted to be an answer. Echoes and unsolicited lines leave the exchange waiting; text lines
// are collected until a final result ends it.
void AtExchange::line(std::string& text) {
    const std::string_view t = trim(text);
    if (noise_) {
        // Bytes at the wrong speed: no answer will come at this one.
        status_ = Status::Garbled;
        return;
    }
    if (t.empty()) return;
    if (isUnsolicited(t) && !answersCommand(t, command_)) return;
    std::uint32_t speed = 0;
    switch (classifyReply(t, command_, speed)) {
        case Reply::Echo:
            return;
        case Reply::Ok:
            status_ = Status::Ok;
            final_ = std::string(t);
            return;
        case Reply::Error:
            status_ = Status::Error;
            final_ = std::string(t);
            return;
        default:
            if (lines_.size() < kMaxLines) lines_.emplace_back(t);
            return;
    }
}

// Changes only an exchange that still waits, so a result already received is never replaced by a
// timeout.
void AtExchange::tick(std::int64_t nowMs) {
    if (status_ == Status::Waiting && nowMs >= deadline_) status_ = Status::NoAnswer;
}

// Leaves output_ empty, so the same command can't be handed out twice.
std::string AtExchange::takeOutput() { return std::exchange(output_, std::string()); }

std::optional<std::int64_t> AtExchange::deadline() const {
    if (status_ != Status::Waiting) return std::nullopt;
    return deadline_;
}

namespace {

// One port of a run: its line, the command being answered, and what to send next.
class Session {
public:
    virtual ~Session() = default;
    virtual void start(std::int64_t nowMs) = 0;

    bool done() const { return done_; }
    int fd() const { return port_.fd(); }
    bool wantsWrite() const { return !output_.empty(); }
    std::optional<std::int64_t> deadline() const { return done_ ? std::nullopt : exchange_.deadline(); }

    // Drains the line until read() would block, which needs a non-blocking descriptor. settle()
    // comes only after that, so what trails an answer is fed to the old exchange and dropped
    // instead of being taken for the reply to the next command.
    void readable(std::int64_t nowMs) {
        char buf[256];
        while (!done_) {
            const ssize_t n = ::read(port_.fd(), buf, sizeof buf);
            if (n > 0) {
                exchange_.feed(std::string_view(buf, static_cast<std::size_t>(n)), nowMs);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The line hung up: the modem went away.
            gone();
            return;
        }
        settle(nowMs);
    }
    void writable() {
        if (!done_) writePending(port_.fd(), output_);
    }
    // A timeout goes through settle() to answered() just as a reply does, so subclasses handle
    // silence as one more status.
    void tick(std::int64_t nowMs) {
        if (done_) return;
        exchange_.tick(nowMs);
        settle(nowMs);
    }
    void cancel() { finish(); }

protected:
    // Opens the line without flow control: a port with nothing on it must not hold the
    // commands back.
    Failure open(const std::string& device, std::uint32_t speed, const std::string& lockDir) {
        PortSettings s;
        s.speed = speed;
        s.hardwareFlow = false;
        s.lockDir = lockDir;
        s.refuseExclusive = true;
        return port_.open(device, s);
    }
    // Tries to write at once. Whatever stays in output_ makes wantsWrite() true, and the poll loop
    // then waits for room on the line.
    void ask(std::string command, std::int64_t nowMs, std::int64_t waitMs) {
        exchange_.send(std::move(command), nowMs, waitMs);
        output_ += exchange_.takeOutput();
        writable();
    }
    bool setSpeed(std::uint32_t speed) {
        // Bytes still queued for the old speed must not go out at the new one.
        output_.clear();
        return port_.setSpeed(speed);
    }
    // Ends the session from any stage, including a failed open or a cancel; a second call does
    // nothing. Results gathered so far are kept.
    void finish() {
        if (done_) return;
        done_ = true;
        output_.clear();
        port_.close();  // HUPCL: DTR drops, the modem stays on-hook
    }
    // The exchange has its answer.
    virtual void answered(std::int64_t nowMs) = 0;
    virtual void gone() { finish(); }

    AtExchange exchange_;
    SerialPort port_;

private:
    void settle(std::int64_t nowMs) {
        // One answer may lead to the next command, whose answer may be in hand already.
        while (!done_ && !exchange_.waiting()) answered(nowMs);
    }

    std::string output_;
    bool done_ = false;
};

// Drives every session through one poll until each is done or the run is cancelled.
void runSessions(const std::vector<Session*>& sessions, const std::atomic<bool>* cancel) {
    const std::int64_t start = monotonicMs();
    for (Session* s : sessions) s->start(start);
    std::vector<pollfd> fds;
    std::vector<Session*> polled;
    for (;;) {
        if (cancel && cancel->load()) {
            for (Session* s : sessions) s->cancel();
            return;
        }
        fds.clear();
        polled.clear();
        std::optional<std::int64_t> next;
        for (Session* s : sessions) {
            if (s->done()) continue;
            // POLLOUT is asked for only with output pending; an idle line is nearly always
            // writable, and poll() would return at once each time round. fds and polled are filled
            // together, so the same index means the same session in both.
            fds.push_back({s->fd(), static_cast<short>(POLLIN | (s->wantsWrite() ? POLLOUT : 0)), 0});
            polled.push_back(s);
            next = earliest(next, s->deadline());
        }
        if (polled.empty()) return;
        const std::int64_t now = monotonicMs();
        std::int64_t wait = kCancelLookMs;
        // Sleeps until the nearest deadline but no longer than the cancel interval: 3000 ms away
        // gives 50, 20 ms away gives 20, and one already past gives 0.
        if (next) wait = std::min(wait, std::max<std::int64_t>(*next - now, 0));
        ::poll(fds.data(), fds.size(), static_cast<int>(wait));
        const std::int64_t after = monotonicMs();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (fds[i].revents & POLLOUT) polled[i]->writable();
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) polled[i]->readable(after);
        }
        // Deadlines are checked after reading, so an answer that is in hand when its time runs out
        // still counts.
        for (Session* s : polled) s->tick(after);
    }
}

// Asks the commands of queryCommands() one by one on a single port. The number of answers stored
// is also the index of the next command, so exactly one entry must be added per command.
class QuerySession final : public Session {
public:
    QuerySession(std::string device, std::uint32_t speed, std::string lockDir, std::int64_t waitMs)
        : device_(std::move(device)), speed_(speed), lockDir_(std::move(lockDir)), waitMs_(waitMs) {}

    void start(std::int64_t nowMs) override {
        if ((result.failure = open(device_, speed_, lockDir_))) {
            finish();
            return;
        }
        next(nowMs);
    }
    QueryResult result;

private:
    void next(std::int64_t nowMs) {
        const auto& commands = queryCommands();
        if (result.answers.size() == commands.size()) {
            finish();
            return;
        }
        ask(commands[result.answers.size()], nowMs, waitMs_);
    }
    void answered(std::int64_t nowMs) override {
        // Errors and timeouts are stored too, and the run goes on. A silent port thus costs the
        // full wait for each command: five at 2000 ms take 10 s. The copy is made before next(),
        // whose send() clears the lines.
        result.answers.push_back({exchange_.command(), exchange_.status(), exchange_.lines()});
        next(nowMs);
    }
    void gone() override {
        result.failure = {ERROR_HARDWARE_FAILURE, device_ + " hung up"};
        finish();
    }

    std::string device_;
    std::uint32_t speed_;
    std::string lockDir_;
    std::int64_t waitMs_;
};

// Looks for a modem on one port: first a speed at which a reset is answered with OK, then an
// initialisation string it accepts, then its identity.
class DetectSession final : public Session {
public:
    DetectSession(std::string device, std::string initString, std::string lockDir,
                  DetectTiming timing)
        : lockDir_(std::move(lockDir)), timing_(std::move(timing)) {
        result.device = std::move(device);
        if (!initString.empty()) inits_.push_back(std::move(initString));
        for (const std::string& s : candidateInitStrings()) {
            // The caller's string goes first and is not tried twice. Given "AT E0 V1", the list
            // holds that and the three other candidates. It is never empty, so inits_[0] exists.
            if (inits_.empty() || s != inits_.front()) inits_.push_back(s);
        }
    }

    void start(std::int64_t nowMs) override {
        if (timing_.speeds.empty()) {
            finish();
            return;
        }
        if ((result.failure = open(result.device, timing_.speeds[0], lockDir_))) {
            finish();
            return;
        }
        reset(nowMs);
    }
    DetectResult result;

private:
    enum class Step { ResetZ, ResetF, Init, Identify };

    void reset(std::int64_t nowMs) {
        step_ = Step::ResetZ;
        ask("ATZ", nowMs, timing_.answerMs);
    }
    void answered(std::int64_t nowMs) override {
        // An error, silence and garbled text all count as a refusal of the step.
        const bool ok = exchange_.status() == AtExchange::Status::Ok;
        switch (step_) {
            case Step::ResetZ:
            case Step::ResetF:
                if (ok) {
                    // From here the modem counts as found, even if it then refuses every
                    // initialisation string; initString just stays as it was.
                    result.found = true;
                    result.speed = timing_.speeds[speedIndex_];
                    result.resetString = step_ == Step::ResetZ ? "ATZ" : "AT&F";
                    step_ = Step::Init;
                    ask(inits_[0], nowMs, timing_.answerMs);
                } else if (step_ == Step::ResetZ) {
                    step_ = Step::ResetF;
                    ask("AT&F", nowMs, timing_.answerMs);
                } else if (++speedIndex_ < timing_.speeds.size() &&
                           setSpeed(timing_.speeds[speedIndex_])) {
                    reset(nowMs);
                } else {
                    finish();
                }
                return;
            case Step::Init:
                if (ok) {
                    result.initString = inits_[initIndex_];
                } else if (++initIndex_ < inits_.size()) {
                    ask(inits_[initIndex_], nowMs, timing_.answerMs);
                    return;
                }
                step_ = Step::Identify;
                ask("ATI", nowMs, timing_.answerMs);
                return;
            case Step::Identify:
                // Takes the first line whatever the status, so text received before an error or a
                // timeout is still used.
                if (!exchange_.lines().empty()) result.identity = exchange_.lines().front();
                finish();
                return;
        }
    }
    void gone() override {
        // Withdraws an earlier find: a modem that went away during the later steps is reported as
        // a failure.
        result.found = false;
        result.failure = {ERROR_HARDWARE_FAILURE, result.device + " hung up"};
        finish();
    }

    std::string lockDir_;
    DetectTiming timing_;
    std::vector<std::string> inits_;
    Step step_ = Step::ResetZ;
    std::size_t speedIndex_ = 0;
    std::size_t initIndex_ = 0;
};

}  // namespace

// The order is that of the answers in QueryResult.
const std::vector<std::string>& queryCommands() {
    static const std::vector<std::string> c = {"ATI", "ATI3", "AT+GMI", "AT+GMM", "AT+GMR"};
    return c;
}

// Tried in order until one is accepted, so they go from the fullest to the plainest, which leaves
// out what a simple modem may refuse.
const std::vector<std::string>& candidateInitStrings() {
    static const std::vector<std::string> c = {"AT&F E0 V1 Q0 X4", "AT E0 V1 Q0 X4",
                                               "AT E0 V1 Q0", "AT E0 V1"};
    return c;
}

// Blocks until the port is done or the run is cancelled; after a cancel the result holds the
// answers received until then.
QueryResult queryModem(const std::string& device, std::uint32_t speed, const std::string& lockDir,
                       std::int64_t waitMs, const std::atomic<bool>* cancel) {
    QuerySession session(device, speed, lockDir, waitMs);
    runSessions({&session}, cancel);
    return session.result;
}

// Probes the ports side by side, so the run lasts about as long as its slowest port. There is one
// result per device, in the order given, including those that failed to open or held no modem.
std::vector<DetectResult> detectModems(const std::vector<std::string>& devices,
                                       const std::string& initString, const std::string& lockDir,
                                       const DetectTiming& timing,
                                       const std::atomic<bool>* cancel) {
    // Held by pointer so that the addresses in `all` stay valid while this vector grows.
    std::vector<std::unique_ptr<DetectSession>> sessions;
    std::vector<Session*> all;
    for (const std::string& d : devices) {
        sessions.push_back(std::make_unique<DetectSession>(d, initString, lockDir, timing));
        all.push_back(sessions.back().get());
    }
    runSessions(all, cancel);
    std::vector<DetectResult> out;
    for (auto& s : sessions) out.push_back(std::move(s->result));
    return out;
}

}  // namespace modem
