// SPDX-License-Identifier: GPL-3.0-or-later
// Where the transcripts of calls are kept: a folder of the user's own (transcripts/ in the
// system root, made 0700; refused when it is a link, another user's or open to others), one
// file a call named by its transcript id, made 0600 with O_EXCL|O_NOFOLLOW, so nothing
// planted at the name is written through. At most kKeep files stay: the oldest go first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modem {

// A transcript id: the dial's UTC time, the service's pid and the call's handle,
// "20240501-083205-4242-7"; unique for the life of a machine's clock.
std::string makeTranscriptId(std::int64_t wallMs, pid_t servicePid, std::uint32_t handle);
// True for what makeTranscriptId makes, and nothing else (no path, no blank, at most 48
// characters): what the call history says is checked before it names a file.
bool validTranscriptId(std::string_view id);

class TranscriptStore {
public:
    static constexpr std::size_t kKeep = 50;

    // `folder`: the store's folder, made on the first save.
    explicit TranscriptStore(std::string folder) : folder_(std::move(folder)) {}

    // Writes the transcript under its id, then removes the oldest past kKeep; false when the
    // folder cannot be used or the file cannot be made.
    bool save(std::string_view id, std::string_view text) const;
    // The transcript of an id; nothing for an id that is none, a file that is missing, not
    // a regular file of this user's, or longer than a transcript can be.
    std::optional<std::string> read(std::string_view id) const;
    std::string pathOf(std::string_view id) const;
    const std::string& folder() const { return folder_; }

private:
    bool folderUsable(bool make) const;
    void prune() const;

    std::string folder_;
};

}  // namespace modem
