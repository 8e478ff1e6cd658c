// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the settings tests: a program folder inside a fresh system root, with
// strAppPath and strIniFile pointing into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/Settings.h"
#include "tests/support/Environment.h"
#include "tests/support/TempSystemRoot.h"

namespace settingstest {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        root_.write("Program/placeholder", "");
        initPaths();
    }
    void writeIni(const std::string& text) { root_.write("Program/Telvane.ini", text); }
    std::string ini() const { return root_.read("Program/Telvane.ini"); }
    testing_support::TempSystemRoot root_;
    testing_support::ScopedProgramFolder programFolder_{root_.file("Program")};
};

}  // namespace settingstest
