// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program with LD_PRELOAD by the manual-page test: notes every file the program
// opens and every folder it lists, once the call has succeeded, as a line "<program>\t<path>"
// in the file that TELVANE_OPEN_LOG names (appended to by every process that inherits it), so
// that the test can hold the FILES section of a page against what the program really uses.
// Built without fortification or sanitizers, which would wrap the same functions.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

// Stands between a program and the C library: each exported function here has the name of a C
// library call that opens a file or folder, so the program's calls arrive here first. A wrapper
// finds the real function through next, calls it with the caller's arguments, and hands the path
// to note only when the call succeeded. note makes the path absolute and appends one line to
// logFd, the one state that all wrappers share. The constructor sets logFd; while it is negative,
// the wrappers pass calls through and write nothing.
extern "C" char* program_invocation_short_name;

namespace {

// Stays -1 until the constructor has run, and for good when the variable is unset or empty or the
// log can't be opened.
int logFd = -1;

// The raw system call keeps the log's own opening out of the wrappers below. O_CLOEXEC keeps the
// descriptor from programs started by exec; they inherit the variable and open the log for
// themselves.
__attribute__((constructor)) void openLog() {
    const char* path = getenv("TELVANE_OPEN_LOG");
    if (path && *path)
        logFd = static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
}

// The absolute form of `path` as opened relative to `dirfd`.
void absolute(int dirfd, const char* path, char* out, size_t size) {
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX] = ".";
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) snprintf(base, sizeof base, "?");
    } else {
        char link[64];
        // The link under /proc/self/fd leads to the folder's path: with dirfd 5 open on /home/a,
        // "x.ini" becomes "/home/a/x.ini". Parts such as ".." are kept as given.
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        // readlink writes no terminating null, hence the byte held back above; on failure n is -1
        // and base becomes empty.
        base[n > 0 ? n : 0] = '\0';
    }
    snprintf(out, size, "%s/%s", base, path);
}

void note(int dirfd, const char* path) {
    if (logFd < 0 || !path) return;
    // The caller may look at errno after its open, so whatever getcwd, readlink or write leaves
    // there is undone at the end.
    const int saved = errno;
    char full[PATH_MAX * 2];
    absolute(dirfd, path, full, sizeof full);
    char line[sizeof full + 256];
    const int n = snprintf(line, sizeof line, "%s\t%s\n", program_invocation_short_name, full);
    // One write on an O_APPEND descriptor puts the whole line at the end of the log, so lines of
    // several processes don't overwrite each other. snprintf returns the length the full line
    // would have had, so the count is capped at the buffer.
    if (n > 0) (void)!write(logFd, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line);
    errno = saved;
}

template <typename F>
F next(const char* name) {
    // RTLD_NEXT searches only the libraries after this one; a plain lookup could find the wrapper
    // itself and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args) {
    // A caller passes a mode only with O_CREAT or O_TMPFILE, and reading an argument that was
    // never passed is undefined. In the other cases the 0 is handed on and ignored by the real
    // call.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

// The static pointer is looked up at the first call and kept. #name turns the macro's argument
// into the symbol to look up, so wrapper and real function can't differ in name.
#define TELVANE_OPEN(name)                                              \
    extern "C" int name(const char* path, int flags, ...) {             \
        va_list args;                                                   \
        va_start(args, flags);                                          \
        const mode_t mode = modeOf(flags, args);                        \
        va_end(args);                                                   \
        static auto real = next<int (*)(const char*, int, ...)>(#name); \
        const int fd = real(path, flags, mode);                         \
        if (fd >= 0) note(AT_FDCWD, path);                              \
        return fd;                                                      \
    }
#define TELVANE_OPENAT(name)                                                 \
    extern "C" int name(int dirfd, const char* path, int flags, ...) {       \
        va_list args;                                                        \
        va_start(args, flags);                                               \
        const mode_t mode = modeOf(flags, args);                             \
        va_end(args);                                                        \
        static auto real = next<int (*)(int, const char*, int, ...)>(#name); \
        const int fd = real(dirfd, path, flags, mode);                       \
        if (fd >= 0) note(dirfd, path);                                      \
        return fd;                                                           \
    }

// The names ending in 64 are symbols of their own, called by programs built for large files, so
// each needs its own wrapper.
TELVANE_OPEN(open)
TELVANE_OPEN(open64)
TELVANE_OPENAT(openat)
TELVANE_OPENAT(openat64)

extern "C" int __open_2(const char* path, int flags) {
    // A program built with fortification calls this form where open is given no mode, so there is
    // no variable argument to read.
    static auto real = next<int (*)(const char*, int)>("__open_2");
    const int fd = real(path, flags);
    if (fd >= 0) note(AT_FDCWD, path);
    return fd;
}
extern "C" int __open64_2(const char* path, int flags) {
    static auto real = next<int (*)(const char*, int)>("__open64_2");
    const int fd = real(path, flags);
    if (fd >= 0) note(AT_FDCWD, path);
    return fd;
}
extern "C" int __openat_2(int dirfd, const char* path, int flags) {
    static auto real = next<int (*)(int, const char*, int)>("__openat_2");
    const int fd = real(dirfd, path, flags);
    if (fd >= 0) note(dirfd, path);
    return fd;
}
extern "C" int __openat64_2(int dirfd, const char* path, int flags) {
    static auto real = next<int (*)(int, const char*, int)>("__openat64_2");
    const int fd = real(dirfd, path, flags);
    if (fd >= 0) note(dirfd, path);
    return fd;
}
extern "C" FILE* fopen(const char* path, const char* mode) {
    // The C library's fopen opens its file internally, without passing through the open wrapper
    // above, so it has to be noted here.
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    FILE* f = real(path, mode);
    if (f) note(AT_FDCWD, path);
    return f;
}
extern "C" FILE* fopen64(const char* path, const char* mode) {
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    FILE* f = real(path, mode);
    if (f) note(AT_FDCWD, path);
    return f;
}
extern "C" DIR* opendir(const char* path) {
    static auto real = next<DIR* (*)(const char*)>("opendir");
    DIR* d = real(path);
    if (d) note(AT_FDCWD, path);
    return d;
}
