// Starting programs as the Windows shell does, without a command interpreter: an argument
// vector, never a command string. "NOTEPAD.EXE file" opens the file in the desktop's text
// editor; "Name.exe" is the installed executable "Name" of the program folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Starts `program` with `arguments` detached, in a normal window; gives the task id (the
// process id), or 0 when nothing could be started.
std::int64_t startProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace shell
