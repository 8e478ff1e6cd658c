// The client functions' line to telvane-rasman: one socket per process, opened on first use,
// starting the service (detached, so it outlives this process) when none answers. Every
// request waits a bounded time for its reply.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/rasman/Protocol.h"
#include "platform/win32/Win32Types.h"

namespace rasapi {

class ServiceClient {
public:
    static ServiceClient& instance();

    // 0 with the reply, or 711 when the service cannot be started or reached, or broke off.
    // A broken line is dropped; the next call starts over (and starts a new service).
    DWORD call(const rasman::wire::Request& request, rasman::wire::Reply& reply);

    // Forgets the line without a word to the service (a test ends it this way).
    void disconnect();

private:
    ServiceClient() = default;
    bool ensureConnected();
    int connectOnce() const;
    bool startService() const;
    bool exchange(const std::vector<std::uint8_t>& frame, rasman::wire::Reply& reply);
    void drop();

    std::mutex mutex_;
    int fd_ = -1;
    pid_t owner_ = 0;   // the process that opened fd_ (a forked child opens its own)
    std::string root_;  // the system root fd_ belongs to; another root has its own service
    std::vector<std::uint8_t> in_;
};

}  // namespace rasapi
