// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary folders of one test. A fresh system root: TELVANE_SYSTEM_ROOT points at it
// while the object lives; on destruction any connection-manager service started in it is ended
// and the folder is removed; a service started in it also ends when this process is killed
// before that. A plain folder, and a private home folder.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/Environment.h"

namespace testing_support {

class TempSystemRoot {
public:
    TempSystemRoot();
    ~TempSystemRoot();
    TempSystemRoot(const TempSystemRoot&) = delete;
    TempSystemRoot& operator=(const TempSystemRoot&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the root (parents created), replacing what was there.
    void write(const std::string& relative, const std::string& content) const;
    // The whole content of a file below the root, or "" when it is missing.
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

    // The pid the service of this root wrote beside its socket, 0 when there is none.
    pid_t servicePid() const;
    // Ends the service of this root if one runs (SIGTERM, then SIGKILL), waiting for it (and
    // reaping it where this process is its parent or its subreaper).
    void stopService() const;

private:
    std::string path_;
    ScopedEnv variable_;
    // A service started in the root ends with this process, however it ends (see
    // rasman::ServiceOptions::endWithPid).
    ScopedEnv endWith_;
};

// A fresh temporary folder (not a system root), removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Points HOME and XDG_CONFIG_HOME at a fresh folder while it lives, so that no test writes
// into the real user's autostart folder.
class PrivateHome {
public:
    PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    std::string autostartEntry() const {
        return dir_.path() + "/config/autostart/telvane-logon.desktop";
    }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
};

// Reads a whole file; "" when missing.
std::string readFile(const std::string& path);
// Writes a whole file, creating parent folders.
void writeFile(const std::string& path, const std::string& content);

}  // namespace testing_support
