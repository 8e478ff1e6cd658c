// SPDX-License-Identifier: GPL-3.0-or-later
// The process's one inotify instance: how the system root and the file layer's cache learn
// that a folder or a file may have changed without asking the file system on every read. The
// kernel queues an event inside the writer's own call, before that call returns, so one look
// at the queue (a read() that walks no path) sees every change any process made before it.
//
// A watch only ever errs towards "changed": a lost event (a full queue), a watch the kernel
// dropped, a look that fails, or a child process after fork all count as changes. A watch is
// refused (and the caller must ask the file system itself) where inotify would not see every
// change: no inotify, a limit reached, a symbolic link where a folder or file was expected,
// or a file system that another machine may write to (anything but a local one).
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class ChangeWatch {
public:
    enum class Kind {
        File,    // the file itself: written, truncated, attributes, links, removed or moved
        Folder,  // a folder itself: its attributes (mode, owner), removed or moved
        Name,    // one name in a folder: made, removed, moved in or out; and the folder itself
                 // removed, moved, or its attributes
        Place,   // a folder of the path above: removed or moved
    };

    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches `path` (never through a symbolic link: a link gives false). For Kind::Name,
    // `path` is the folder and `name` the name in it. False, with nothing watched, when the
    // watch cannot vouch for every change. For Kind::File, `before` (when given) gets the
    // file's lstat() taken just before the watch was placed: a caller that then reads the file
    // must find the same device and inode, else the watch may be on a file it did not read.
    bool watch(const std::string& path, Kind kind, std::string_view name = {},
               struct stat* before = nullptr);
    bool active() const { return entry_ != nullptr; }
    // True when something happened to the watched file or folder since watch(), or when no
    // watch is active. Looks at the queue first (see LookOnce).
    bool changed() const;
    // The same without a look at the queue.
    bool fired() const;
    void release();

    // Takes the events queued so far to their watches; within a LookOnce, only the first
    // look of the thread does.
    static void look();

    struct Entry;

private:
    friend class PathWatch;
    bool watchInGroup(const std::string& path, Kind kind, std::string_view name,
                      struct stat* before, std::atomic<bool>* group);

    std::unique_ptr<Entry> entry_;
};

// A file or folder with every folder above it on its path: the watches of one thing whose
// path must still name what was read. Empty, and changed(), when any of them cannot be placed
// (a link or an unusual name on the path: ".", "..", "//").
class PathWatch {
public:
    PathWatch();
    ~PathWatch();
    PathWatch(PathWatch&& other) noexcept;
    PathWatch& operator=(PathWatch&& other) noexcept;

    // `kind` is that of `path` itself (File, Folder, or Name with `name` in the folder
    // `path`); the folders above it get Place watches. `before` as for ChangeWatch::watch.
    bool watch(const std::string& path, ChangeWatch::Kind kind, std::string_view name = {},
               struct stat* before = nullptr);
    // Adds one more watch to the set (a file in the watched folder). False when it cannot be
    // placed; the set then stays as it was.
    bool add(const std::string& path, ChangeWatch::Kind kind, struct stat* before = nullptr);
    bool active() const { return !watches_.empty(); }
    bool changed() const;
    void release();

private:
    struct Flag {
        std::atomic<bool> flag{false};  // set by any of the watches
    };
    std::unique_ptr<Flag> fired_;  // where the watches find it, wherever the set moves
    std::vector<std::unique_ptr<ChangeWatch>> watches_;
};

// While one lives on a thread, the queue is looked at only by the first changed() of that
// thread: the reads of one call see the files as they were when the call began, with one look
// at the queue for all of them.
class LookOnce {
public:
    LookOnce();
    ~LookOnce();
    LookOnce(const LookOnce&) = delete;
    LookOnce& operator=(const LookOnce&) = delete;

    // A number for the outermost LookOnce living on this thread, new for each; 0 when none.
    // What a call found once may be kept for the rest of that call under this number.
    static std::uint64_t scope();
};

}  // namespace win32
