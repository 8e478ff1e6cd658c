// SPDX-License-Identifier: GPL-3.0-or-later
// For a probe that is the program with a hand or a stopwatch of its own: the program's parts
// bound as its main() binds them.
#pragma once

#include <string>

namespace testing_support {

// The Qt desktop, the RAS stand-in and the progress window's host installed, and `folder`
// taken as the program folder (its Telvane.ini and help files), before the main window is made.
void composeProgram(const std::string& folder);

}  // namespace testing_support
