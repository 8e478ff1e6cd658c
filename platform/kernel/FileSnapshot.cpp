#include "platform/kernel/FileSnapshot.h"

#include <time.h>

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
        wipeString(s);
    } else {
        s.clear();
    }
}

void FileSnapshot::forget() {
    held_ = false;
    settled_ = false;
    letGo(text_);
    letGo(scratch_);
}

bool FileSnapshot::sameStatus(const struct stat& st) const {
    return st.st_dev == status_.st_dev && st.st_ino == status_.st_ino &&
           st.st_size == status_.st_size && st.st_mode == status_.st_mode &&
           st.st_uid == status_.st_uid && st.st_gid == status_.st_gid &&
           sameTime(st.st_mtim, status_.st_mtim) && sameTime(st.st_ctim, status_.st_ctim);
}

FileSnapshot::State FileSnapshot::refresh(const std::string& path) {
    if (held_ && path != path_) forget();
    if (held_ && settled_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && sameStatus(st)) return State::Unchanged;
    }

    // Taken before the read: a write after this instant gets a later modification time.
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    struct stat opened {};
    switch (readWholeFile(path, scratch_, &opened)) {
        case ReadResult::Missing:
            forget();
            return State::Missing;
        case ReadResult::Failed:
            forget();
            return State::Failed;
        case ReadResult::Damaged:
            forget();
            return State::Damaged;
        case ReadResult::Ok:
            break;
    }
    if ((opened.st_mode & privateBits_) != 0) {
        // Restamped after the change, so that our own chmod does not count as a change.
        struct stat after {};
        if (::chmod(path.c_str(), opened.st_mode & 07777 & ~privateBits_) == 0 &&
            ::stat(path.c_str(), &after) == 0 &&
            after.st_ino == opened.st_ino && after.st_dev == opened.st_dev) {
            opened = after;
        }
    }
    const bool same = held_ && scratch_ == text_;
    held_ = true;
    path_ = path;
    status_ = opened;
    settled_ = settledBy(opened.st_mtim, before, kSettleTime);
    if (same) {
        letGo(scratch_);
        return State::Unchanged;
    }
    text_.swap(scratch_);
    letGo(scratch_);
    return State::Changed;
}

}  // namespace kernel
