// Whole-file reads, atomic replacement and advisory locks for the files of the RAS stand-in
// (phonebook, credential store), so a crash or a second process never leaves half a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace rasapi {

enum class ReadResult { Ok, Missing, Failed };
ReadResult readWholeFile(const std::string& path, std::string& out);
// The same, with the file's status as it was when it was opened (valid when Ok).
ReadResult readWholeFile(const std::string& path, std::string& out, struct stat& opened);

// Writes a temporary file beside `path` with `mode`, flushes it and renames it over `path`.
// Fails without touching anything when the file exists but is not writable by its owner.
bool writeFileAtomically(const std::string& path, std::string_view content, mode_t mode);

// Overwrites a string's bytes before it is cleared, for texts that held secrets.
void wipeString(std::string& s);

// An exclusive flock on `path` (created 0600) for the object's lifetime.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace rasapi
