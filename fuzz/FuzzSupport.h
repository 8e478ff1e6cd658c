// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a private system root for the stand-ins' files, raw file
// writes that bypass the code under test, and a check that turns a broken property into a
// crash the fuzzer keeps.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "property broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    ((cond) ? static_cast<void>(0) : ::fuzzsupport::fail(#cond, __FILE__, __LINE__))

inline std::string& rootPath() {
    static std::string path;
    return path;
}

inline void removeRoot() {
    std::error_code ec;
    if (!rootPath().empty()) std::filesystem::remove_all(rootPath(), ec);
}

// Points TELVANE_SYSTEM_ROOT at a fresh folder for the life of the process. $TMPDIR decides
// where it lies, so a run can keep the many small writes on a memory file system.
inline const std::string& systemRoot() {
    if (rootPath().empty()) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "telvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        rootPath() = tmpl;
        ::setenv("TELVANE_SYSTEM_ROOT", tmpl.c_str(), 1);
        std::atexit(removeRoot);
    }
    return rootPath();
}

inline void writeRaw(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts the next NUL-terminated piece off `rest`; the whole rest when there is no NUL.
inline std::string takePiece(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    std::string piece(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return piece;
}

}  // namespace fuzzsupport
