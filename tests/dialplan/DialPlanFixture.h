// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the dialling core's tests: the settings tests' program folder in a fresh
// system root, with strIniFile pointing at its Telvane.ini.
#pragma once

#include "tests/settings/SettingsFixture.h"

namespace dialplantest {

class PlanFile : public settingstest::SettingsFile {};

}  // namespace dialplantest
