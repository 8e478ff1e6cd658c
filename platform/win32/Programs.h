// Finding the programs of the installation: the folder of the running executable (the
// program folder) and a named executable beside it or on PATH.
#pragma once

#include <string>

namespace win32 {

// The folder of the running executable, without a trailing separator.
std::string executableFolder();

// The full path of an executable named `name`: beside the running program first, then on
// PATH. Empty when none is found.
std::string findExecutable(const std::string& name);

}  // namespace win32
