// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/ChangeWatch.h"

#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace win32 {

// Turns kernel inotify events into sticky flags that callers poll. ChangeWatch::watch checks the
// path and hands an Entry to the Registry, which files it under its kernel watch number; a look
// drains the queue, and dispatch fires the entries an event concerns. Entries placed on one inode
// share a number, so each event is filtered again by the entry's own mask and name. A PathWatch
// joins its entries through one shared flag, and LookOnce holds look() to one drain per outermost
// scope. The Registry keeps raw pointers, so an Entry must be removed before it is freed.
struct ChangeWatch::Entry {
    int wd = -1;  // -1 once the kernel dropped the watch
    Kind kind = Kind::File;
    std::uint32_t mask = 0;  // the events that count for this watch
    std::string name;        // Kind::Name only
    std::atomic<bool> fired{false};
    std::atomic<bool>* group = nullptr;  // the PathWatch's flag, set with this one

    // Nothing here resets the flags: once fired, an entry stays so until its watch is replaced.
    // They are atomic because readers load them without the Registry's mutex.
    void fire() {
        fired.store(true);
        if (group) group->store(true);
    }
};

namespace {

constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF;

std::uint32_t eventsOf(ChangeWatch::Kind kind) {
    switch (kind) {
        case ChangeWatch::Kind::File:
            return IN_MODIFY | IN_ATTRIB | kGone;
        case ChangeWatch::Kind::Folder:
            return IN_ATTRIB | kGone;
        case ChangeWatch::Kind::Name:
            return IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | kGone;
        case ChangeWatch::Kind::Place:
            return kGone;
    }
    return 0;
}

// File systems whose every change is made by this machine's kernel, and so queued. A network
// or user-space file system may change under us without an event.
bool seesEveryChange(const std::string& path) {
    struct statfs fs {};
    // A path whose file system cannot be asked for is refused like an unlisted one, and
    // watchInGroup() then gives false.
    if (::statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// A child of fork() shares the parent's queue: a look there would take the parent's events.
std::atomic<bool> forkedChild{false};

class Registry {
public:
    static Registry& instance() {
        static Registry* r = new Registry;  // never destroyed: watches may outlive statics
        return *r;
    }

    bool add(ChangeWatch::Entry& e, const std::string& path) {
        std::lock_guard lock(mutex_);
        // Draining comes before the new watch is placed because an inode that is already watched
        // gives back its old number. An event still queued under that number would otherwise fire
        // the new entry for a change older than it.
        if (forkedChild.load(std::memory_order_relaxed) || !open()) return false;
        // Events already queued belong to the watches before this one.
        drainLocked();
        // IN_MASK_ADD merges the masks of entries sharing an inode. Without it, a Place watch put
        // on a folder that already has a Name watch would cut the kernel's mask down to kGone, and
        // the Name watch would miss every IN_CREATE.
        std::uint32_t flags = IN_MASK_ADD | IN_DONT_FOLLOW;
        // The path may have been replaced since the caller's lstat(), so the kernel is told to
        // refuse anything but a folder here too.
        if (e.kind != ChangeWatch::Kind::File) flags |= IN_ONLYDIR;
        const int wd = ::inotify_add_watch(fd_, path.c_str(), e.mask | flags);
        if (wd < 0) return false;
        e.wd = wd;
        e.fired.store(false);
        byWd_[wd].push_back(&e);
        return true;
    }

    void remove(ChangeWatch::Entry& e) {
        std::lock_guard lock(mutex_);
        // Negative after dispatch() saw IN_IGNORED: the entry has already left the map and there
        // is no kernel watch to drop.
        if (e.wd < 0) return;
        const auto it = byWd_.find(e.wd);
        if (it != byWd_.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), &e), list.end());
            if (list.empty()) {
                // The kernel watch goes only with its last entry, as others may share it. A forked
                // child leaves it alone, since removing it would end the parent's watch.
                if (!forkedChild.load(std::memory_order_relaxed)) ::inotify_rm_watch(fd_, e.wd);
                byWd_.erase(it);
            }
        }
        e.wd = -1;
    }

    void look() {
        if (forkedChild.load(std::memory_order_relaxed)) return;
        std::lock_guard lock(mutex_);
        drainLocked();
    }

private:
    // The handler is registered with the first use of the Registry. A child forked before that has
    // no shared queue and builds its own Registry.
    Registry() {
        ::pthread_atfork(nullptr, nullptr,
                         [] { forkedChild.store(true, std::memory_order_relaxed); });
    }

    bool open() {
        // IN_NONBLOCK lets the read loop end with EAGAIN instead of waiting for the next event. A
        // failed start leaves fd_ negative, so the next add() tries again.
        if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return fd_ >= 0;
    }

    void fireAll() {
        for (auto& [wd, list] : byWd_)
            for (ChangeWatch::Entry* e : list) e->fire();
    }

    // The caller holds mutex_. Reads until the queue is empty, so on a normal return every event
    // queued before the call has reached its entries.
    void drainLocked() {
        if (fd_ < 0) return;
        // Asking how much is queued is cheaper than a read that finds nothing.
        int queued = 0;
        if (::ioctl(fd_, FIONREAD, &queued) == 0 && queued == 0) return;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) {
                fireAll();  // a look that fails vouches for nothing
                return;
            }
            // Records vary in length: a 16-byte header, then len bytes of name with its padding. A
            // name field of 16 bytes puts the next record 32 bytes on, an event without a name
            // only 16.
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                dispatch(*ev);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

    void dispatch(const inotify_event& ev) {
        // Events were lost and nothing tells whose, so every entry counts as changed. This test
        // must precede the lookup, as an overflow event belongs to no watch.
        if (ev.mask & IN_Q_OVERFLOW) {
            fireAll();
            return;
        }
        const auto it = byWd_.find(ev.wd);
        // Events can still arrive for a number whose last entry was removed, among them the
        // IN_IGNORED that inotify_rm_watch() itself causes.
        if (it == byWd_.end()) return;
        if (ev.mask & IN_IGNORED) {
            // The kernel dropped the watch (its file is gone): every watch on it has changed.
            for (ChangeWatch::Entry* e : it->second) {
                e->fire();
                e->wd = -1;
            }
            byWd_.erase(it);
            return;
        }
        const std::string_view name = ev.len ? std::string_view(ev.name) : std::string_view();
        for (ChangeWatch::Entry* e : it->second) {
            // The kernel reports the merged mask of all entries on this number. For a folder with
            // Name and Place watches, IN_CREATE passes here for the Name entry and is skipped for
            // the Place entry.
            if ((ev.mask & e->mask) == 0) continue;
            // A folder reports what happens to its children with their names; only the Name
            // watch wants those, and only for its name.
            const bool counts = name.empty() || (e->kind == ChangeWatch::Kind::Name &&
                                                 name == e->name && (ev.mask & IN_ATTRIB) == 0);
            if (counts) e->fire();
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::unordered_map<int, std::vector<ChangeWatch::Entry*>> byWd_;
};

thread_local int lookOnceDepth = 0;
thread_local bool lookedOnce = false;
thread_local std::uint64_t lookOnceScope = 0;
std::atomic<std::uint64_t> lookOnceScopes{0};

}  // namespace

ChangeWatch::ChangeWatch() = default;
ChangeWatch::~ChangeWatch() { release(); }

bool ChangeWatch::watch(const std::string& path, Kind kind, std::string_view name,
                        struct stat* before) {
    return watchInGroup(path, kind, name, before, nullptr);
}

bool ChangeWatch::watchInGroup(const std::string& path, Kind kind, std::string_view name,
                               struct stat* before, std::atomic<bool>* group) {
    // The old watch goes first, so a refused call leaves the object inactive and changed() true.
    release();
    if (path.empty() || path.front() != '/') return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (kind == Kind::File ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
    if (!seesEveryChange(path)) return false;
    // Filled before the watch is placed, and so possibly set even when the result is false.
    if (before) *before = st;
    auto e = std::make_unique<Entry>();
    e->kind = kind;
    e->mask = eventsOf(kind);
    e->name = std::string(name);
    e->group = group;
    if (!Registry::instance().add(*e, path)) return false;
    // Moving the pointer leaves the Entry at the address the Registry holds.
    entry_ = std::move(e);
    return true;
}

void ChangeWatch::look() {
    if (lookOnceDepth > 0 && lookedOnce) return;
    Registry::instance().look();
    // Marked only inside a scope; outside one, each call drains the queue.
    if (lookOnceDepth > 0) lookedOnce = true;
}

bool ChangeWatch::fired() const {
    return !entry_ || forkedChild.load(std::memory_order_relaxed) || entry_->fired.load();
}

bool ChangeWatch::changed() const {
    if (!entry_) return true;
    look();
    return fired();
}

void ChangeWatch::release() {
    if (!entry_) return;
    Registry::instance().remove(*entry_);
    entry_.reset();
}

PathWatch::PathWatch() : fired_(std::make_unique<Flag>()) {}
// The entries point into fired_, so they must be unregistered while the flag still exists.
PathWatch::~PathWatch() { watches_.clear(); }
PathWatch::PathWatch(PathWatch&& other) noexcept : PathWatch() { *this = std::move(other); }
PathWatch& PathWatch::operator=(PathWatch&& other) noexcept {
    // The watches point at their set's flag, which moves with them.
    release();
    // After release() this set is empty with a cleared flag, and the swap hands that to the other
    // set, which stays usable.
    std::swap(fired_, other.fired_);
    std::swap(watches_, other.watches_);
    return *this;
}

bool PathWatch::watch(const std::string& path, ChangeWatch::Kind kind, std::string_view name,
                      struct stat* before) {
    release();
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    // Every folder above, from the nearest up to "/", each a plain name.
    std::vector<std::string> above;
    // Walks the slashes from the right. For "/a/b" it checks "b" and keeps "/a", then checks "a"
    // and keeps "/". A doubled slash shows up as an empty part and is refused.
    for (std::size_t slash = path.find_last_of('/');; slash = path.find_last_of('/', slash - 1)) {
        const std::string_view part =
            std::string_view(path).substr(slash + 1, path.find('/', slash + 1) - slash - 1);
        if (part.empty() || part == "." || part == "..") return false;
        above.push_back(slash == 0 ? std::string("/") : path.substr(0, slash));
        if (slash == 0) break;
    }
    auto self = std::make_unique<ChangeWatch>();
    if (!self->watchInGroup(path, kind, name, before, &fired_->flag)) return false;
    watches_.push_back(std::move(self));
    for (const std::string& folder : above) {
        if (!add(folder, ChangeWatch::Kind::Place)) {
            release();
            return false;
        }
    }
    return true;
}

bool PathWatch::add(const std::string& path, ChangeWatch::Kind kind, struct stat* before) {
    auto w = std::make_unique<ChangeWatch>();
    if (!w->watchInGroup(path, kind, {}, before, &fired_->flag)) return false;
    watches_.push_back(std::move(w));
    return true;
}

bool PathWatch::changed() const {
    // An empty set has no watch to set its flag, so it must report a change itself.
    if (watches_.empty() || forkedChild.load(std::memory_order_relaxed)) return true;
    ChangeWatch::look();
    return fired_->flag.load();
}

void PathWatch::release() {
    watches_.clear();
    // Cleared after the watches are gone, so no late event can set it again for the next use.
    fired_->flag.store(false);
}

LookOnce::LookOnce() {
    if (lookOnceDepth++ == 0) {
        lookedOnce = false;
        // Counting starts at 1, which leaves 0 free to mean no scope. Nested objects keep the
        // outermost number and its one look.
        lookOnceScope = ++lookOnceScopes;
    }
}

LookOnce::~LookOnce() {
    if (--lookOnceDepth == 0) lookOnceScope = 0;
}

std::uint64_t LookOnce::scope() { return lookOnceScope; }

}  // namespace win32
