// SPDX-License-Identifier: GPL-3.0-or-later
// The files that make a service the only one of its runtime folder: the lock whoever serves
// holds, and the pid file written once at start. Neither follows a name another process
// could have planted there.
#pragma once

#include <string>

namespace rasman {

// Holds the runtime folder's lock (its descriptor), or learns that a live service already
// does (`otherServes`). -1 with errno when neither: EWOULDBLOCK when the lock is held by a
// service that does not answer on its socket, EPERM when the lock is not a file of this user.
int takeServiceLock(const std::string& runtimeDir, bool& otherServes);

// True when a service accepts a connection on the socket at `path`.
bool serviceAnswers(const std::string& path);

// Writes this process's pid once, through a fresh temporary (O_EXCL, O_NOFOLLOW) renamed into
// place: no name in the folder is ever followed or truncated. An errno, or 0.
int writePidFile(const std::string& path);

}  // namespace rasman
