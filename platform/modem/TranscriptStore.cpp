// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/TranscriptStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/modem/Transcript.h"

namespace modem {

namespace {

// Keeps transcripts as files in one folder, named by an id of digits and dashes.
// makeTranscriptId() builds ids in the shape validTranscriptId() demands, and since save() and
// read() test that shape first, an id cannot name a path outside folder_. save() then checks the
// folder, creates the file and lets prune() remove the oldest; read() checks folder and file and
// returns the text or nothing.
constexpr std::string_view kSuffix = ".txt";

bool digitsOnly(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// 1700000000000 ms with process 812 and handle 3 gives "20231114-221320-812-3". Should gmtime_r()
// fail, the zeroed utc still yields eight and six digits.
std::string makeTranscriptId(std::int64_t wallMs, pid_t servicePid, std::uint32_t handle) {
    const auto t = static_cast<time_t>(wallMs / 1000);
    tm utc{};
    ::gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%d-%u",
                  (utc.tm_year + 1900) % 10000, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, static_cast<int>(servicePid), handle);
    return text;
}

bool validTranscriptId(std::string_view id) {
    if (id.size() > 48) return false;
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const auto dash = id.find('-', from);
        parts.push_back(id.substr(from, dash == std::string_view::npos ? dash : dash - from));
        if (dash == std::string_view::npos) break;
        from = dash + 1;
    }
    return parts.size() == 4 && digitsOnly(parts[0], 8, 8) && digitsOnly(parts[1], 6, 6) &&
           digitsOnly(parts[2], 1, 10) && digitsOnly(parts[3], 1, 10);
}

std::string TranscriptStore::pathOf(std::string_view id) const {
    return folder_ + "/" + std::string(id) + std::string(kSuffix);
}

bool TranscriptStore::folderUsable(bool make) const {
    if (folder_.empty()) return false;
    if (make && ::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat() looks at a symbolic link itself, so a link to a folder is refused. The mask 022
    // covers writing by group and others: 0755 passes, 0775 does not.
    return ::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

bool TranscriptStore::save(std::string_view id, std::string_view text) const {
    if (!validTranscriptId(id) || !folderUsable(true)) return false;
    const std::string path = pathOf(id);
    // O_EXCL makes an id usable once: if the file exists, this fails and the stored transcript
    // stays as it is.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            ok = false;
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(path.c_str());  // a half-written transcript would mislead
    prune();
    return ok;
}

void TranscriptStore::prune() const {
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return;
    std::vector<std::pair<std::int64_t, std::string>> files;  // modified (ns), name
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        // Files with other names are neither counted nor removed.
        if (name.size() <= kSuffix.size() ||
            name.substr(name.size() - kSuffix.size()) != kSuffix ||
            !validTranscriptId(name.substr(0, name.size() - kSuffix.size())))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        files.emplace_back(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                           std::string(name));
    }
    if (files.size() > kKeep) {
        std::sort(files.begin(), files.end());
        // After the sort the oldest come first, equal times in order of name. The surplus over
        // kKeep goes: with 5 files and a kKeep of 3, those at 0 and 1.
        for (std::size_t i = 0; i + kKeep < files.size(); ++i)
            ::unlinkat(::dirfd(dir), files[i].second.c_str(), 0);
    }
    ::closedir(dir);
}

std::optional<std::string> TranscriptStore::read(std::string_view id) const {
    if (!validTranscriptId(id) || !folderUsable(false)) return std::nullopt;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before the test for a
    // regular file could refuse it.
    const int fd =
        ::open(pathOf(id).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Asked of the open descriptor, so the file tested is the file read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        static_cast<std::size_t>(st.st_size) <= kTranscriptMaxRead) {
        std::string bytes;
        char buf[8192];
        ssize_t n;
        // The file may grow after fstat(), so the limit is tested again; a text is returned only
        // when read() came to the end.
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && bytes.size() <= kTranscriptMaxRead)
            bytes.append(buf, static_cast<std::size_t>(n));
        if (n == 0 && bytes.size() <= kTranscriptMaxRead) text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

}  // namespace modem
