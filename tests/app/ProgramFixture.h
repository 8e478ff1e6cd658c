// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the tests that run a program of the build as a process: the program linked
// (or copied) into a program folder of the test's own, where its Telvane.ini and nothing else
// lies beside it, a fresh system root, and a service that is reaped here when it ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace apptest {

class ProgramFolderTest : public ::testing::Test {
    testing_support::StateReset reset_;

protected:
    // `reset`: resetUiState for a test that also shows windows of its own.
    explicit ProgramFolderTest(void (*reset)() = testing_support::resetState) : reset_(reset) {
        // The service detaches from the program that starts it and comes back here to be
        // reaped when it ends.
        testing_support::becomeSubreaper();
    }

    // The build's program `name` in the program folder; its path there.
    std::string installProgram(const std::string& name) const {
        const std::filesystem::path to = folder.file(name);
        std::error_code ec;
        std::filesystem::create_hard_link(testing_support::buildProgram(name), to, ec);
        if (ec) std::filesystem::copy_file(testing_support::buildProgram(name), to, ec);
        return to.string();
    }
    // Telvane.ini of the program folder.
    void settings(const std::string& text) const {
        testing_support::writeFile(folder.file("Telvane.ini"), text);
    }

    testing_support::TempSystemRoot root;
    testing_support::TempDir folder;
};

}  // namespace apptest
