// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Environment.h"

#include <cstdlib>

#include "platform/win32/Programs.h"

namespace testing_support {

// Guards that change process-wide state when built and undo it when destroyed, so those on one
// variable must end in reverse order.
ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
    // Copied, because a later setenv may invalidate getenv's pointer.
    if (const char* v = std::getenv(name_.c_str())) old_ = std::string(v);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) {
    if (value) {
        ::setenv(name_.c_str(), value, 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    // Without old_ the variable was unset, which getenv tells apart from an empty value.
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// Keeps no earlier folder, so these do not nest.
ScopedProgramFolder::ScopedProgramFolder(const std::string& folder) {
    win32::overrideProgramFolder(folder);
}

ScopedProgramFolder::~ScopedProgramFolder() { win32::overrideProgramFolder(""); }

}  // namespace testing_support
