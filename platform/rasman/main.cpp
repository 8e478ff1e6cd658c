// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-rasman [--accept-uid=N] [--idle-exit-ms=N] [--report-fd=N] | --help | --version
// Started by the RAS client functions on first use. --accept-uid serves another user id than
// the service's own (for tests that cannot change user); --idle-exit-ms sets the idle time;
// --report-fd names the pipe on which the starting client waits for a failure's sentence.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rasman/Service.h"
#include "platform/win32/SystemRoot.h"

namespace {
bool numberAfter(const std::string& arg, const std::string& prefix, long& out) {
    if (arg.rfind(prefix, 0) != 0) return false;
    const std::string text = arg.substr(prefix.size());
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0' && out >= 0;
}

// Written out here: the service links no Qt, so there is no QCommandLineParser.
constexpr const char* kHelp =
    "Usage: telvane-rasman [options]\n"
    "The connection manager of Telvane: holds the dial-up connections of one user and serves\n"
    "the programs that dial (Telvane, Traylark, telvane-dial) over a Unix socket in the\n"
    "user's runtime folder. The programs start it on first use; it ends itself when idle.\n"
    "\n"
    "Options:\n"
    "  --idle-exit-ms=N   ends the service after N milliseconds without a client or a call\n"
    "  --accept-uid=N     serves the user id N instead of the service's own (tests)\n"
    "  --report-fd=N      writes why a start failed to descriptor N (the starting client)\n"
    "  -h, --help         shows this help\n"
    "  -v, --version      shows the version\n";
}  // namespace

int main(int argc, char** argv) {
    rasman::ServiceOptions options;
    options.acceptUid = ::getuid();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("telvane-rasman %s\n", TELVANE_VERSION);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long v = 0;
        if (numberAfter(arg, "--accept-uid=", v)) {
            options.acceptUid = static_cast<uid_t>(v);
        } else if (numberAfter(arg, "--idle-exit-ms=", v)) {
            options.idleExitMs = static_cast<int>(v > 86400000 ? 86400000 : v);
        } else if (numberAfter(arg, "--report-fd=", v) && v > 2 && v < 65536) {
            options.reportFd = static_cast<int>(v);
        } else {
            std::fprintf(stderr, "telvane-rasman: unknown argument '%s' (see --help)\n",
                         arg.c_str());
            return 2;
        }
    }
    std::string root, problem;
    if (!win32::checkedSystemRoot(root, problem) ||
        !win32::checkedRuntimeDir(options.runtimeDir, problem)) {
        return rasman::reportFailure(options, problem);
    }
    if (const char* pid = std::getenv("TELVANE_RASMAN_END_WITH"); pid && *pid)
        options.endWithPid = static_cast<pid_t>(std::atol(pid));
    options.exchangePath = root + "/exchange.ini";
    options.systemIniPath = root + "/system.ini";
    options.callLogPath = root + "/calls.log";
    options.transcriptDir = rasman::transcriptFolder(root);
    return rasman::runService(options);
}
