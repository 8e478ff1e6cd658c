// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable, or the program folder, that a test changes for a while.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Sets `name` to `value` (nullptr removes it) while the object lives; the old value, or its
// absence, comes back after. Without a value it only keeps the variable as it is, for a test
// that changes it meanwhile.
class ScopedEnv {
public:
    explicit ScopedEnv(std::string name);
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(std::string name, const std::string& value)
        : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
// Makes `folder` the program folder (win32::overrideProgramFolder) while it lives, then
// the executable's again. Call initPaths() after it for the settings paths.
class ScopedProgramFolder {
public:
    explicit ScopedProgramFolder(const std::string& folder);
    ~ScopedProgramFolder();
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};

}  // namespace testing_support
