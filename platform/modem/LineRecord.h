// SPDX-License-Identifier: GPL-3.0-or-later
// What the service keeps in its runtime folder about each modem line it holds, so that the
// next service can put the line on-hook and end its pppd when this one was killed: pppd runs
// setuid root, so no parent-death signal reaches it, and it keeps the line up on its own.
// A record names pppd by pid and start time; a pid that has since gone to another process is
// never signalled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace modem {

struct LineRecord {
    std::string device;
    pid_t owner = 0;
    std::string lockDir;
    std::uint32_t speed = 115200;
    bool hardwareFlow = true;
    pid_t ppp = 0;               // 0 while no pppd runs
    std::uint64_t pppStart = 0;  // its start time, in clock ticks since boot
    std::string pppName;         // its command name, as the kernel keeps it
};

// Written whole (a new file renamed into place), 0600, in the private runtime folder.
bool writeLineRecord(const std::string& runtimeDir, const LineRecord& record);
void removeLineRecord(const std::string& runtimeDir, const std::string& device);
std::vector<LineRecord> readLineRecords(const std::string& runtimeDir);

// The start time and command name of a live process (not a zombie) from /proc.
bool processIdentity(pid_t pid, std::uint64_t& startTime, std::string& name);
// The command name the kernel gives a process that has run `program`: the file's own name,
// cut to 15 bytes. A record names pppd so, not by what /proc shows just after the spawn, when
// the kernel may not have renamed the child yet.
std::string commandNameOf(const std::string& program);
// True when `pid` is still the process the record names.
bool stillRuns(pid_t pid, std::uint64_t startTime, const std::string& name);

}  // namespace modem
