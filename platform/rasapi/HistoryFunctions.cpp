// SPDX-License-Identifier: GPL-3.0-or-later
// RasEnumCallsA and RasClearCallHistory: the call history the connection manager writes into
// the system root (calls.log, and calls.log.1 before it once the file has been rotated), read
// and emptied by the caller's process. A line that cannot be read is left out, never guessed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/AtomicFile.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasman/CallLogLine.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/RasLayouts.h"
#include "platform/win32/SystemRoot.h"

using namespace win32;
using rasman::CallLogLine;

namespace {

bool historyPath(std::string& path) {
    std::string root, problem;
    if (!checkedSystemRoot(root, problem)) {
        setFailureDetail(problem);
        return false;
    }
    path = root + "/calls.log";
    return true;
}

// The lines of one file that can be read, in file order; a missing file has none.
void readLines(const std::string& path, std::vector<CallLogLine>& out) {
    std::string text;
    if (kernel::readWholeFile(path, text) != kernel::ReadResult::Ok) return;
    std::size_t from = 0;
    while (from < text.size()) {
        const auto end = text.find('\n', from);
        // A last line without its line feed is one being written: it is not read yet.
        if (end == std::string::npos) break;
        if (auto line = rasman::parseCallLogLine(std::string_view(text).substr(from, end - from)))
            out.push_back(std::move(*line));
        from = end + 1;
    }
}

}  // namespace

DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount) {
    using C = RasCallLayout;
    if (calls == nullptr || cb == nullptr || callCount == nullptr) return ERROR_INVALID_PARAMETER;
    if (readDword(calls, kRasDwSize) != C::size) return ERROR_INVALID_SIZE;
    clearFailureDetail();
    std::string path;
    if (!historyPath(path)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    std::vector<CallLogLine> lines;
    readLines(path + ".1", lines);
    readLines(path, lines);

    const std::uint64_t needed = std::uint64_t(lines.size()) * C::size;
    if (needed > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
    *callCount = static_cast<DWORD>(lines.size());
    if (*cb < needed) {
        *cb = static_cast<DWORD>(needed);
        return ERROR_BUFFER_TOO_SMALL;
    }
    auto* base = static_cast<unsigned char*>(calls);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        unsigned char* e = base + i * C::size;
        const CallLogLine& l = lines[i];
        std::memset(e, 0, C::size);
        writeDword(e, C::dwSize, C::size);
        writeDword(e, C::dwError, l.code);
        writeQword(e, C::ftStarted,
                   l.startedAt > 0 ? fileTimeFromUnixMs(std::uint64_t(l.startedAt) * 1000) : 0);
        writeDword(e, C::dwDuration, l.durationSeconds);
        writeFieldText(e, C::szEntryName, l.entryName);
        writeFieldText(e, C::szPhoneNumber, l.phoneNumber);
        writeFieldText(e, C::szDeviceName, l.device);
        writeFieldText(e, C::szFailureDetail, l.detail);
        writeFieldText(e, C::szTranscriptId, l.transcript);
    }
    *cb = static_cast<DWORD>(needed);
    return ERROR_SUCCESS;
}

DWORD RasClearCallHistory() {
    clearFailureDetail();
    std::string path;
    if (!historyPath(path)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const std::string old = path + ".1";
    if (::unlink(old.c_str()) != 0 && errno != ENOENT) {
        setFailureDetail("The older call history " + old +
                         " cannot be removed: " + std::strerror(errno) + ".");
        return ERROR_ACCESS_DENIED;
    }
    // Emptied where it stands: the service keeps appending to the same file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ERROR_SUCCESS;
        setFailureDetail("The call history " + path + " cannot be opened: " + std::strerror(errno) +
                         ".");
        return ERROR_ACCESS_DENIED;
    }
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    const bool emptied = own && ::ftruncate(fd, 0) == 0;
    ::close(fd);
    if (!emptied) {
        setFailureDetail("The call history " + path + " is not a file of your own: remove it.");
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}
