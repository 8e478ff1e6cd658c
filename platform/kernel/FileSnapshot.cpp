// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/FileSnapshot.h"

#include <time.h>

#include <cerrno>

#include "platform/win32/Wipe.h"

namespace kernel {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when `mtime` lies at least `settle` before `now` (a time in the future never does).
bool settledBy(const timespec& mtime, const timespec& now, std::chrono::seconds settle) {
    const auto ns = [](const timespec& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    return ns(now) - ns(mtime) >= settle;
}

}  // namespace

FileSnapshot::~FileSnapshot() { forget(); }

void FileSnapshot::letGo(std::string& s) const {
    if (secret_) {
        win32::wipe(s);
    } else {
        s.clear();
    }
}

void FileSnapshot::forget() {
    held_ = false;
    settled_ = false;
    missing_ = false;
    vouched_ = false;
    watch_.release();
    letGo(text_);
    letGo(scratch_);
}

bool FileSnapshot::sameStatus(const struct stat& st) const {
    return st.st_dev == status_.st_dev && st.st_ino == status_.st_ino &&
           st.st_size == status_.st_size && st.st_mode == status_.st_mode &&
           st.st_uid == status_.st_uid && st.st_gid == status_.st_gid &&
           sameTime(st.st_mtim, status_.st_mtim) && sameTime(st.st_ctim, status_.st_ctim);
}

bool FileSnapshot::arm(const std::string& path, struct stat& placed) {
    placed = {};
    // The file's folder, or the nearest folder above that is there, watched for the name
    // that leads to the file.
    std::string folder = path;
    for (;;) {
        const auto slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash + 1 == folder.size()) return false;
        const std::string name = folder.substr(slash + 1);
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
        if (watch_.watch(folder, win32::ChangeWatch::Kind::Name, name)) break;
        struct stat st {};
        if (folder == "/" || ::lstat(folder.c_str(), &st) == 0 || errno != ENOENT) return false;
    }
    if (folder.size() + 1 >= path.size() || path.compare(0, folder.size(), folder) != 0 ||
        path.find('/', folder.size() + 1) != std::string::npos) {
        return true;  // a folder on the way is missing, and so is the file
    }
    if (watch_.add(path, win32::ChangeWatch::Kind::File, &placed)) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        placed = {};
        return true;
    }
    watch_.release();  // a link, or not a regular file: the status decides
    return false;
}

FileSnapshot::State FileSnapshot::refresh(const std::string& path) {
    if ((held_ || missing_) && path != path_) forget();
    vouched_ = false;
    if (watch_.active() && (held_ || missing_)) {
        if (!watch_.changed()) {
            vouched_ = true;
            return held_ ? State::Unchanged : State::Missing;
        }
    } else if (held_ && settled_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && sameStatus(st)) return State::Unchanged;
    }

    // Watched before the read, so that a change after it is an event.
    struct stat placed {};
    const bool watched = arm(path, placed);
    // Taken before the read: a write after this instant gets a later modification time.
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    struct stat opened {};
    const ReadResult read = readWholeFile(path, scratch_, &opened);
    if (read != ReadResult::Ok) {
        held_ = false;
        settled_ = false;
        letGo(text_);
        letGo(scratch_);
        // A missing file stays missing, with nothing read, until an event says otherwise.
        path_ = path;
        missing_ = read == ReadResult::Missing && watched;
        if (!missing_) watch_.release();
        return read == ReadResult::Missing  ? State::Missing
               : read == ReadResult::Failed ? State::Failed
                                            : State::Damaged;
    }
    if ((opened.st_mode & privateBits_) != 0) {
        // Restamped after the change, so that our own chmod does not count as a change.
        struct stat after {};
        if (::chmod(path.c_str(), opened.st_mode & 07777 & ~privateBits_) == 0 &&
            ::stat(path.c_str(), &after) == 0 && after.st_ino == opened.st_ino &&
            after.st_dev == opened.st_dev) {
            opened = after;
        }
    }
    const bool same = held_ && scratch_ == text_;
    held_ = true;
    missing_ = false;
    path_ = path;
    status_ = opened;
    settled_ = settledBy(opened.st_mtim, before, kSettleTime);
    // The watches vouch only for the file they were placed on; one replaced between the watch
    // and the read is read again next time.
    if (watched && (placed.st_ino != opened.st_ino || placed.st_dev != opened.st_dev)) {
        watch_.release();
        settled_ = false;
    }
    if (same) {
        letGo(scratch_);
        return State::Unchanged;
    }
    text_.swap(scratch_);
    letGo(scratch_);
    return State::Changed;
}

}  // namespace kernel
