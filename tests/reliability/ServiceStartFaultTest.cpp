// SPDX-License-Identifier: GPL-3.0-or-later
// The service's start-up when its runtime folder is full or holds what a crash left behind:
// a table that does not fit is a clear error (a RAS code, and a sentence that names the
// cause) instead of a SIGBUS; no temporary table stays behind, and the leftovers of services
// killed during start-up are removed by the next one.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/FailureDetail.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/RasFixture.h"

namespace {

namespace fs = std::filesystem;

DWORD enumerate() {
    std::vector<testing_support::Conn> conns;
    return testing_support::enumConnections(conns);
}

// The temporary tables (rasman.table.XXXXXX) and pid file of a service, by their names.
std::string leftovers(const std::string& dir) {
    std::string names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        const bool table = name.rfind("rasman.table.", 0) == 0 && name.size() == 19;
        if (table || name == "rasman.pid.tmp") names += name + " ";
    }
    return names;
}

class ServiceStartFault : public testing_support::RasFixture {
protected:
    ServiceStartFault() { testing_support::becomeSubreaper(); }
    std::string run() const { return root.file("run"); }
};

TEST_F(ServiceStartFault, AFullDiskIsAClearErrorAndLeavesNoTemporaryTable) {
    // A small file system of its own for the runtime folder, in a mount namespace of this
    // test process alone (the service it starts inherits it).
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace here";
    }
    ASSERT_EQ(::mkdir(run().c_str(), 0700), 0);
    ASSERT_EQ(::mount("tmpfs", run().c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(enumerate(), ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << "the client waited for a service that had died";
    const std::string said = win32::failureDetail();
    EXPECT_NE(said.find("disk is full"), std::string::npos) << said;
    EXPECT_NE(said.find(run()), std::string::npos) << said;
    EXPECT_EQ(leftovers(run()), "");
    EXPECT_FALSE(fs::exists(run() + "/rasman.pid")) << "a service that failed left its pid";

    // With room again the next call is served.
    ASSERT_EQ(::umount2(run().c_str(), MNT_DETACH), 0);
    rasapi::ServiceClient::instance().disconnect();
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
}

TEST_F(ServiceStartFault, LeftoversOfAServiceKilledDuringStartUpAreRemoved) {
    ASSERT_EQ(::mkdir(run().c_str(), 0700), 0);
    for (const char* name : {"rasman.table.Ab12Cd", "rasman.table.zz99ZZ", "rasman.pid.tmp"}) {
        testing_support::writeFile(run() + "/" + name, std::string(4096, 'T'));
    }
    // Names that only look alike are not the service's.
    testing_support::writeFile(run() + "/rasman.table.notmine.txt", "keep");
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
    EXPECT_EQ(leftovers(run()), "");
    EXPECT_EQ(root.read("run/rasman.table.notmine.txt"), "keep");
}

TEST_F(ServiceStartFault, AFolderWhereThePidFileGoesIsReportedAtOnce) {
    ASSERT_EQ(::mkdir(run().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((run() + "/rasman.pid").c_str(), 0700), 0);
    testing_support::writeFile(run() + "/rasman.pid/inside", "x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(enumerate(), ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const std::string said = win32::failureDetail();
    EXPECT_NE(said.find(run() + "/rasman.pid"), std::string::npos) << said;
    EXPECT_EQ(leftovers(run()), "");
    fs::remove_all(run() + "/rasman.pid");
    rasapi::ServiceClient::instance().disconnect();
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
}

}  // namespace
