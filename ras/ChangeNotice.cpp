// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/ChangeNotice.h"

#include <unistd.h>

#include <cstdint>

#include "ras/RasApi.h"

namespace ras {

ChangeNotice::ChangeNotice() : api_(&rasApi()) {
    int fd = -1;
    if (api_->RasOpenConnectionWatch(&fd) == 0) fd_ = fd;
}

ChangeNotice::~ChangeNotice() {
    if (fd_ >= 0) api_->RasCloseConnectionWatch(fd_);
}

void ChangeNotice::acknowledge() {
    if (fd_ < 0) return;
    // A counter of eight bytes; reading it empties it.
    std::uint64_t count = 0;
    (void)!::read(fd_, &count, sizeof count);
}

}  // namespace ras
