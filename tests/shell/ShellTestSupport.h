// Helpers of the shell tests: a private home and config folder (so no test writes into the
// real user's autostart folder), scripts that record how they were started, and waiting for
// a file that a detached program writes.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/TempSystemRoot.h"

namespace shell_testing {

// Points HOME and XDG_CONFIG_HOME at a fresh folder while it lives.
class PrivateHome {
public:
    PrivateHome() {
        save("HOME", home_);
        save("XDG_CONFIG_HOME", config_);
        ::setenv("HOME", dir_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    }
    ~PrivateHome() {
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", config_);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    std::string autostartEntry() const {
        return dir_.path() + "/config/autostart/telvane-logon.desktop";
    }
    const std::string& path() const { return dir_.path(); }

private:
    struct Saved {
        bool had = false;
        std::string value;
    };
    static void save(const char* name, Saved& s) {
        if (const char* v = std::getenv(name)) {
            s.had = true;
            s.value = v;
        }
    }
    static void restore(const char* name, const Saved& s) {
        if (s.had) {
            ::setenv(name, s.value.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    testing_support::TempDir dir_;
    Saved home_, config_;
};

// Writes an executable shell script.
inline void writeScript(const std::string& path, const std::string& body) {
    testing_support::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A script that writes its pid, its standard input and its arguments (one a line) to `out`
// once it has run; the file appears complete (renamed into place).
inline void writeRecorder(const std::string& path, const std::string& out) {
    writeScript(path,
                "{ echo \"$$\"; readlink /proc/self/fd/0; for a in \"$@\"; do echo \"$a\"; "
                "done; } > '" +
                    out + ".part' && mv '" + out + ".part' '" + out + "'\n");
}

// Waits (up to ten seconds) until a detached program has written `path`; its content.
inline std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return testing_support::readFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

}  // namespace shell_testing
