// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the object-model tests: a scripted RAS table and window host installed, the
// RAS library present, and the process's state back to the start before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kernel/Library.h"
#include "ras/RASEngine.h"
#include "ras/RaisedError.h"
#include "ras/SharedState.h"
#include "tests/ras/ScriptedUiHost.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace rastest {

using testing_support::DialFields;
using testing_support::FakeCall;
using testing_support::FakeConnection;
using testing_support::FakeEntry;
using testing_support::RasCall;
using testing_support::ScopedRasApi;
using testing_support::ScriptedRasApi;

class ObjectModelTest : public ::testing::Test {
    testing_support::StateReset reset_;

protected:
    ObjectModelTest() : rasScope_(ras), hostScope_(host) {
        // LoadLibraryA finds RASAPI32.DLL when the service executable is installed.
        kernel::setServiceLookup([] { return std::string("telvane-rasman"); });
    }

    // Windows NT (platform id 2) instead of the Windows 95 family.
    void useNT() { root.write("system.ini", "[Windows]\nPlatform=NT\n"); }

    std::unique_ptr<ras::RASEngine> makeEngine() { return std::make_unique<ras::RASEngine>(); }

    // Runs f and returns the error it raised (fails the test when it raises none).
    template <typename F>
    static ras::RaisedError raised(F&& f) {
        try {
            f();
        } catch (const ras::RaisedError& e) {
            return e;
        }
        ADD_FAILURE() << "no error raised";
        return ras::RaisedError(0, "", "");
    }

    testing_support::TempSystemRoot root;
    ScriptedRasApi ras;
    ScriptedUiHost host;

private:
    ScopedRasApi rasScope_;
    ScopedUiHost hostScope_;
};

}  // namespace rastest
