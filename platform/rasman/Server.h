// The service's event loop: one epoll set over the listening socket, the client lines, the
// calls' own descriptor and the signals. It serves only the user it was told to, hands each
// frame to Dispatch, and ends on SIGTERM, SIGINT or SIGHUP, or after the idle time with no
// call and no client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rasman/CallLog.h"
#include "platform/rasman/Calls.h"
#include "platform/rasman/ClientLine.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Dispatch.h"
#include "platform/rasman/Service.h"

namespace rasman {

class Server {
public:
    Server(const ServiceOptions& o, ConnectionTable table, std::string tablePath,
           std::uint32_t firstHandle);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False with errno when the socket cannot listen.
    bool start(int signalFd);
    void run();

private:
    void acceptClients();
    void serve(ClientLine& c, bool readable);
    void closeClient(int fd);
    // Follows what the line wants of the socket (reading, and writing while answers wait).
    void updateInterest(ClientLine& c);
    void doom(ClientLine& c);
    // Drops lines that did not greet in time or stalled inside a frame.
    void sweep(std::int64_t now);
    // Binds the socket again when someone removed or replaced it, so that new clients keep
    // reaching the calls this service holds.
    void keepSocketInPlace();

    ServiceOptions options_;
    CallLog callLog_;
    Calls calls_;
    Dispatch dispatch_;
    ClientLine::Answerer answer_;
    LineQuota quota_;
    int epoll_ = -1;
    int listen_ = -1;
    int signal_ = -1;
    ino_t listenInode_ = 0;
    std::int64_t nextFileCheck_ = 0;
    std::int64_t nextSweep_ = 0;
    bool stop_ = false;
    std::unordered_map<int, std::unique_ptr<ClientLine>> clients_;
    std::unordered_map<int, bool> writing_;  // the lines whose socket is watched for writing
    std::unordered_set<int> pending_;        // lines with complete frames left for the next turn
    std::vector<int> doomed_;
};

// The monotonic clock the loop and the calls run on, in milliseconds.
std::int64_t serviceClockMs();

}  // namespace rasman
