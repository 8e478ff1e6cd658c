// The bytes of one file as last read, kept so that the client functions re-read and re-parse
// the phonebook and the credential store only when another writer may have changed them.
//
// The file counts as unchanged while its device, inode, size, mode, owner and both its
// modification and status-change times (to the nanosecond) stay as they were. That alone
// misses a rewrite of the same size in place within one tick of the file-system clock (and
// file systems of coarse clocks tick once in two seconds), so while the file's modification
// time lies less than kSettleTime before the last read, every refresh reads the bytes again
// and compares them: no parse, but no trust in the status either. Once the file has settled,
// any later write shows in its status and a refresh costs one stat().
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/rasapi/FileIo.h"

namespace rasapi {

class FileSnapshot {
public:
    static constexpr std::chrono::seconds kSettleTime{2};

    enum class State {
        Unchanged,  // text() is still what the file holds
        Changed,    // text() holds the file's new bytes (or it is read for the first time)
        Missing,    // no file; nothing kept
        Failed,     // the file cannot be read; nothing kept
    };

    // `secret`: the bytes are wiped whenever they are let go. `privateMode`, when not 0:
    // a file read with other permission bits is given these (as the store's reader always
    // did), before its status is kept.
    explicit FileSnapshot(bool secret = false, mode_t privateMode = 0)
        : secret_(secret), privateMode_(privateMode) {}
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    State refresh(const std::string& path);
    const std::string& text() const { return text_; }
    // The next refresh reads the file whatever its status says (after a write of our own).
    void forget();

private:
    bool sameStatus(const struct stat& st) const;
    void letGo(std::string& s) const;

    const bool secret_;
    const mode_t privateMode_;
    bool held_ = false;
    bool settled_ = false;
    std::string path_;
    struct stat status_ {};
    std::string text_;
    std::string scratch_;
};

}  // namespace rasapi
