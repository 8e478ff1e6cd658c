// SPDX-License-Identifier: GPL-3.0-or-later
// Every source file of ours carries its licence line first (a script's after its #! line), as
// tools/spdx-headers writes it: a file added without it fails here and names the file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"

namespace {

TEST(LicenseHeaders, EverySourceFileStartsWithItsLicenceLine) {
    const testing_support::Ran r = testing_support::run(
        {.argv = {std::string(TELVANE_SOURCE_DIR) + "/tools/spdx-headers", "--check"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
