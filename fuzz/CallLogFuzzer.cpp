// SPDX-License-Identifier: GPL-3.0-or-later
// The call history's reader over any bytes: every line that reads writes out as one line that
// reads back the same, and RasEnumCallsA over the bytes as calls.log lists exactly the
// complete lines that read, each field inside its fixed width.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasman/CallLogLine.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"

namespace {

// The buffer is filled with this byte before the call, so finding it intact just past the allowed
// length shows that nothing was written there.
constexpr unsigned char kGuard = 0x5A;

// One write has to take all the bytes; a short write aborts, since the later checks count on the
// file holding the whole input.
void writeRaw(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

bool terminatedWithin(const unsigned char* e, win32::Field f) {
    return std::memchr(e + f.offset, 0, f.width) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t readable = 0;
    for (std::size_t from = 0; from < text.size();) {
        const auto end = text.find('\n', from);
        if (end == std::string_view::npos) break;  // unfinished: not read
        const auto line = rasman::parseCallLogLine(text.substr(from, end - from));
        // Moves on before the result is tested, so a line that does not parse cannot hold the loop
        // in place.
        from = end + 1;
        if (!line) continue;
        ++readable;
        const std::string again = rasman::formatCallLogLine(*line);
        FUZZ_CHECK(!again.empty() && again.back() == '\n');
        FUZZ_CHECK(again.find('\n') == again.size() - 1);
        const auto back =
            rasman::parseCallLogLine(std::string_view(again).substr(0, again.size() - 1));
        FUZZ_CHECK(back && *back == *line);
    }

    // The first call makes the folder and sets TELVANE_SYSTEM_ROOT, so it has to come before
    // RasEnumCallsA.
    const std::string& root = fuzzsupport::systemRoot();
    ::unlink((root + "/calls.log.1").c_str());
    writeRaw(root + "/calls.log", text);
    using C = win32::RasCallLayout;
    // One record more than expected, so that with no readable line there is still a whole record
    // to carry dwSize, and one last byte for the guard.
    std::vector<unsigned char> block(C::size * (readable + 1) + 1, kGuard);
    win32::writeDword(block.data(), win32::kRasDwSize, C::size);
    DWORD cb = static_cast<DWORD>(C::size * readable), count = 0;
    if (readable == 0) cb = C::size;
    FUZZ_CHECK(RasEnumCallsA(block.data(), &cb, &count) == ERROR_SUCCESS);
    FUZZ_CHECK(count == readable);
    // Looks at the byte right after the cb bytes offered: with 3 readable lines that is index 3 *
    // C::size, with none it is C::size, because cb was raised to one record.
    FUZZ_CHECK(block[C::size * readable + (readable == 0 ? C::size : 0)] == kGuard);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = block.data() + i * C::size;
        for (const win32::Field f :
             {C::szEntryName, C::szPhoneNumber, C::szDeviceName, C::szFailureDetail})
            FUZZ_CHECK(terminatedWithin(e, f));
    }
    return 0;
}
