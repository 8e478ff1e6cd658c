// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the tests of a binary inside a QApplication, on the offscreen platform unless the
// environment names another one, with the RAS seam bound to the stand-in as the program binds
// it (a test installs a scripted table over it where it must choose the answers).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/binding/RasStandIn.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM",
             std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app::bindStandInRas();
    return RUN_ALL_TESTS();
}
