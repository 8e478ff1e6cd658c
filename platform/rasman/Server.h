// SPDX-License-Identifier: GPL-3.0-or-later
// The service's event loop: one epoll set over the listening socket, the client lines, the
// calls' own descriptor, the signals and an inotify watch on the runtime folder. It serves
// only the user it was told to, hands each frame to Dispatch, and ends on SIGTERM, SIGINT or
// SIGHUP, or after the idle time with no call and no client.
//
// It sleeps until something happens: a descriptor speaks, or the earliest real deadline
// comes (a call's stage or its line's timer, a client line's greeting or stalled frame, the
// idle end); it keeps no tick of its own. The socket is bound again only when the folder's
// watch tells that its name was removed or replaced. After each turn in which the table
// changed, the readers that wait on it are woken.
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
#include "platform/rasman/PublishedTable.h"
#include "platform/rasman/Service.h"

namespace rasman {

class Server {
public:
    Server(const ServiceOptions& o, PublishedTable& published, std::uint32_t firstHandle);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False with errno when the socket cannot listen.
    bool start(int signalFd);
    void run();

private:
    void acceptClients();
    // Out of descriptors: the listening socket is left alone for a while (or until a line
    // closes) instead of waking the loop again and again with a connection it cannot take.
    void pauseListening(std::int64_t now);
    void resumeListening();
    void serve(ClientLine& c, bool readable);
    void closeClient(int fd);
    // Follows what the line wants of the socket (reading, and writing while answers wait).
    void updateInterest(ClientLine& c);
    void doom(ClientLine& c);
    // Drops lines that did not greet in time or stalled inside a frame; the earliest
    // deadline of the lines left.
    std::optional<std::int64_t> sweep(std::int64_t now);
    // Binds the socket again when someone removed or replaced it, so that new clients keep
    // reaching the calls this service holds.
    void keepSocketInPlace();
    // Watches the runtime folder for the socket's name; without inotify the socket is looked
    // at once a second as before.
    void watchFolder();
    void readFolderEvents();

    ServiceOptions options_;
    PublishedTable& published_;
    CallLog callLog_;
    Calls calls_;
    Dispatch dispatch_;
    ClientLine::Answerer answer_;
    LineQuota quota_;
    int epoll_ = -1;
    int listen_ = -1;
    int signal_ = -1;
    int folderWatch_ = -1;  // inotify on the runtime folder, or -1
    int endWith_ = -1;      // a pidfd of options_.endWithPid, or -1
    ino_t listenInode_ = 0;
    std::int64_t nextFileCheck_ = 0;      // without the folder's watch only
    std::int64_t listenPausedUntil_ = 0;  // 0: listening
    bool stop_ = false;
    std::unordered_map<int, std::unique_ptr<ClientLine>> clients_;
    std::unordered_map<int, bool> writing_;  // the lines whose socket is watched for writing
    std::unordered_set<int> pending_;        // lines with complete frames left for the next turn
    std::vector<int> doomed_;
};

// The monotonic clock the loop and the calls run on, in milliseconds.
std::int64_t serviceClockMs();

}  // namespace rasman
