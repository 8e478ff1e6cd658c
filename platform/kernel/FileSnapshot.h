// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of one file as last read, kept so that the phonebook, the credential store and the
// profile reads of Telvane.ini re-read and re-parse a file only when a writer may have changed
// it: the one parsed-file cache of the file layer.
//
// Where it can, the snapshot watches the file, its folder and every folder above it
// (win32::PathWatch) before it reads, so that any later change by any process is an event
// and a refresh costs one look at the event queue, without a path walk; a missing file is
// watched through the nearest folder there. Where it cannot (no inotify, a symbolic link, a
// network file system), the file counts as unchanged while its device, inode, size, mode,
// owner and both its modification and status-change times (to the nanosecond) stay as they
// were. That alone misses a rewrite of the same size in place within one tick of the
// file-system clock (and file systems of coarse clocks tick once in two seconds), so while the
// file's modification time lies less than kSettleTime before the last read, every refresh
// reads the bytes again and compares them: no parse, but no trust in the status either. Once
// the file has settled, any later write shows in its status and a refresh costs one stat().
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/AtomicFile.h"
#include "platform/win32/ChangeWatch.h"
#include "platform/win32/ErrorCodes.h"

namespace kernel {

class FileSnapshot {
public:
    static constexpr std::chrono::seconds kSettleTime{2};

    enum class State {
        Unchanged,  // text() is still what the file holds
        Changed,    // text() holds the file's new bytes (or it is read for the first time)
        Missing,    // no file; nothing kept
        Failed,     // the file cannot be read; nothing kept
        Damaged,    // not a regular file, or too large (ReadResult::Damaged); nothing kept
    };

    // `secret`: the bytes are wiped whenever they are let go. `privateBits`, when not 0:
    // permission bits a file read must not have (the group's and others' for the credential
    // store); a file read with any of them loses them before its status is kept. Bits are
    // only ever taken away: a read-only file stays read-only.
    explicit FileSnapshot(bool secret = false, mode_t privateBits = 0)
        : secret_(secret), privateBits_(privateBits) {}
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    State refresh(const std::string& path);
    const std::string& text() const { return text_; }
    // The next refresh reads the file whatever its status says (after a write of our own).
    void forget();
    // True when the last refresh was vouched for by the watches without a read: then neither
    // the file nor the attributes of its folder changed since the read before.
    bool vouched() const { return vouched_; }

private:
    bool sameStatus(const struct stat& st) const;
    void letGo(std::string& s) const;
    // Watches the path before a read; `placed` gets the file's status then (inode 0 when it
    // is missing). False when the watches cannot vouch for it.
    bool arm(const std::string& path, struct stat& placed);

    const bool secret_;
    const mode_t privateBits_;
    bool held_ = false;
    bool settled_ = false;
    bool missing_ = false;  // the last read found no file, and the watches vouch for that
    bool vouched_ = false;
    std::string path_;
    struct stat status_ {};
    std::string text_;
    std::string scratch_;
    win32::PathWatch watch_;
};

// A document parsed from a file and kept, shared, while the file is unchanged. A missing file
// is an empty document; a file that cannot be read gives `unreadable`, one that is not a
// regular file `damaged`; a parse that fails gives its code on every read until the file
// changes. Every failure gives no document.
template <class Doc>
class ParsedFile {
public:
    ParsedFile(DWORD unreadable, DWORD damaged, bool secret = false, mode_t privateBits = 0)
        : unreadable_(unreadable), damaged_(damaged), file_(secret, privateBits) {}

    // `parse(doc, text)` fills a fresh document and gives 0 or its failure code. `vouched`,
    // when given, says whether the watches vouched for the file and its folder (see
    // FileSnapshot::vouched).
    template <class Parse>
    DWORD current(const std::string& path, Parse parse, std::shared_ptr<const Doc>& out,
                  bool* vouched = nullptr) {
        static const auto empty = std::make_shared<const Doc>();
        std::lock_guard lock(mutex_);
        const FileSnapshot::State state = file_.refresh(path);
        if (vouched) *vouched = file_.vouched();
        switch (state) {
            case FileSnapshot::State::Missing:
                out = empty;
                return ERROR_SUCCESS;
            case FileSnapshot::State::Failed:
                out.reset();
                return unreadable_;
            case FileSnapshot::State::Damaged:
                out.reset();
                return damaged_;
            case FileSnapshot::State::Changed: {
                auto doc = std::make_shared<Doc>();
                result_ = parse(*doc, file_.text());
                parsed_ = result_ == ERROR_SUCCESS ? std::move(doc) : nullptr;
                break;
            }
            case FileSnapshot::State::Unchanged:
                break;
        }
        out = parsed_;
        return result_;
    }

    // The next read parses the file again (after a write of our own).
    void forget() {
        std::lock_guard lock(mutex_);
        file_.forget();
        parsed_.reset();
        result_ = ERROR_SUCCESS;
    }

private:
    const DWORD unreadable_, damaged_;
    std::mutex mutex_;
    FileSnapshot file_;
    std::shared_ptr<const Doc> parsed_;  // set when the last parse succeeded
    DWORD result_ = ERROR_SUCCESS;       // of the last parse
};

}  // namespace kernel
