// The client functions' line to telvane-rasman: one socket per process, opened on first use,
// starting the service (detached, so it outlives this process) when none answers. Every
// request waits a bounded time for its reply. Reads of the connections come from the table
// the service publishes in shared memory, without a round trip, while its writer lives.
//
// Nothing is used in a runtime folder or system root that another user could have planted
// or can change (see win32::checkedRuntimeDir); a refusal, or the sentence a service that
// could not start wrote back on its start-up pipe, is left in win32::failureDetail() beside
// the 711 the call returns.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/rasman/Protocol.h"
#include "platform/rasman/PublishedTable.h"
#include "platform/win32/Win32Types.h"

namespace rasapi {

class ServiceClient {
public:
    static ServiceClient& instance();

    // 0 with the reply, or 711 when the service cannot be started or reached, or broke off.
    // A broken line is dropped; the next call starts over (and starts a new service).
    // `request` is encoded into buffers that are wiped afterwards (a Dial holds a password).
    DWORD call(const rasman::wire::Request& request, rasman::wire::Reply& reply);

    // One connection's record: 0, 6 for a handle the service does not hold, or 711.
    DWORD readRecord(HRASCONN handle, rasman::ConnectionRecord& out);
    // Every connection's record in enumeration order: 0 or 711.
    DWORD readAll(std::vector<rasman::ConnectionRecord>& out);
    // The published table's change counter, one read of shared memory: 0, 711, or 120 when no
    // table is mapped (every read is then a round trip, and there is no counter to read).
    DWORD readChangeCount(std::uint32_t& out);

    // Forgets the line without a word to the service (a test ends it this way).
    void disconnect();

private:
    ServiceClient() = default;
    DWORD callLocked(const rasman::wire::Request& request, rasman::wire::Reply& reply);
    // The published table, when it is mapped and its writer alive; drops the line when the
    // writer has died (the caller then answers 711).
    const rasman::ConnectionTable* liveTable(bool& died);
    bool ensureConnected();
    // True while the line belongs to this process and to the root named now.
    bool lineCurrent();
    int connectOnce(const std::string& runtimeDir) const;
    // Starts the service and waits until it listens or says why it cannot (the sentence
    // then goes to win32::failureDetail()).
    bool startService() const;
    bool exchange(const std::vector<std::uint8_t>& frame, rasman::wire::Reply& reply);
    void drop();

    // Tells without a scan of the environment that TELVANE_SYSTEM_ROOT has not changed (a
    // status read costs less than getenv): it remembers where the variable stood in
    // `environ`, and anything that moved there sends the caller back to getenv.
    class RootWatch {
    public:
        // True when the variable is still the entry remembered (or still absent, for an
        // empty `root`).
        bool unchanged(const std::string& root) const;
        void remember();

    private:
        char** env_ = nullptr;
        long at_ = -1;  // the variable's index, or -1 when absent
        const char* entry_ = nullptr;
        std::size_t count_ = 0;
        const char* last_ = nullptr;
    };

    std::mutex mutex_;
    int fd_ = -1;
    std::string root_;  // the system root fd_ belongs to; another root has its own service
    RootWatch rootWatch_;
    std::vector<std::uint8_t> in_;
    rasman::MappedTable mapped_;
};

}  // namespace rasapi
