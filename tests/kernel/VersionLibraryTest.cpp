// SPDX-License-Identifier: GPL-3.0-or-later
// GetVersionExA from <root>/system.ini, and LoadLibraryA/FreeLibrary of RASAPI32.DLL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "platform/kernel/Library.h"
#include "platform/kernel/Strings.h"
#include "platform/kernel/Version.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempDir;
using testing_support::TempSystemRoot;

// Tests the kernel calls that answer from the environment: the Windows version taken from
// system.ini, and the loading of RASAPI32.DLL, which depends on a telvane-rasman program being
// found on PATH. Small checks of the per-thread last error and of lstrcpyA follow. PATH, the
// service lookup and the last error outlive a single call, so tests set them up before use, and
// the last error is cleared before a failure code is checked.
struct VersionCase {
    const char* name;
    const char* systemIni;  // nullptr: no file
    DWORD platform, major, minor, build;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class Version : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Version, FollowsTheSystemRoot) {
    const VersionCase& c = GetParam();
    TempSystemRoot root;
    if (c.systemIni) root.write("system.ini", c.systemIni);
    OSVERSIONINFOA info;
    // The 0xAB fill makes a field that the call leaves alone fail its comparison, where zeroed
    // memory could pass for an empty szCSDVersion.
    std::memset(&info, 0xAB, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_NE(GetVersionExA(&info), 0);
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwBuildNumber, c.build);
    EXPECT_STREQ(info.szCSDVersion, "");
    // Platform 2 is VER_PLATFORM_WIN32_NT; 1 is the Windows 9x line.
    EXPECT_EQ(kernel::systemIsWindowsNT(), c.platform == 2);
}

// On platform 1 the build number also carries the version in its upper bytes: 0x040A08AE is 4, 10
// and 0x08AE = 2222, and 0x040003B6 is 4, 0 and 950. NT reports the bare build, such as 1381. Keys
// that are absent keep the defaults of the platform, so win95 needs only Minor and Build.
INSTANTIATE_TEST_SUITE_P(
    Cases, Version,
    ::testing::Values(
        VersionCase{"noFileIs98SE", nullptr, 1, 4, 10, 0x040A08AE},
        VersionCase{"otherPlatformIs98SE", "[Windows]\nPlatform=95\n", 1, 4, 10, 0x040A08AE},
        VersionCase{"nt", "[windows]\nplatform = nt\n", 2, 4, 0, 1381},
        VersionCase{"nt351", "[Windows]\nPlatform=NT\nMajor=3\nMinor=51\nBuild=1057\n", 2, 3, 51,
                    1057},
        VersionCase{"win95", "[Windows]\nMinor=0\nBuild=950\n", 1, 4, 0, 0x040003B6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionSize, WrongSizeFailsWith122AndExtendedFormWorks) {
    TempSystemRoot root;
    OSVERSIONINFOA info{};
    // The plain structure takes 148 bytes (five DWORDs and 128 characters), so 147 and 149 miss it
    // by one. 122 is ERROR_INSUFFICIENT_BUFFER.
    for (DWORD size : {0u, 147u, 149u, 128u}) {
        info.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_EQ(GetVersionExA(&info), 0) << size;
        EXPECT_EQ(GetLastError(), 122u);
    }
    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0xAB, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    // The extended structure begins with the same fields, and its size member tells the call which
    // form it received. The checks on the trailing fields show that these are filled too.
    EXPECT_NE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)), 0);
    EXPECT_EQ(ex.dwPlatformId, 1u);
    EXPECT_EQ(ex.wServicePackMajor, 0);
    EXPECT_EQ(ex.wReserved, 0);
}

// PATH holds only a temporary folder, with or without a fake telvane-rasman.
class LibraryPath : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PATH", dir_.path().c_str(), 1); }
    // The script does nothing, since the tests only load and free the library. An ASSERT that
    // fails here leaves this helper, not the test that called it.
    void installService() {
        testing_support::writeFile(dir_.file("telvane-rasman"), "#!/bin/sh\n");
        ASSERT_EQ(::chmod(dir_.file("telvane-rasman").c_str(), 0755), 0);
    }
    TempDir dir_;
    // Members are constructed before SetUp runs, so this one exists before PATH is changed; it is
    // destroyed before dir_.
    testing_support::ScopedEnv path_{"PATH"};
};

TEST_F(LibraryPath, RasApiLoadsInAnyCaseWhenTheServiceIsInstalled) {
    installService();
    for (const char* name : {"RASAPI32.DLL", "rasapi32.dll", "RasApi32.Dll", "rasapi32"}) {
        const HMODULE h = LoadLibraryA(name);
        EXPECT_NE(h, 0u) << name;
        EXPECT_NE(FreeLibrary(h), 0) << name;
    }
}

TEST_F(LibraryPath, RasApiIsNotFoundWithoutTheService) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("RASAPI32.DLL"), 0u);
    EXPECT_EQ(GetLastError(), 126u);
}

TEST_F(LibraryPath, OtherNamesAreNotFound) {
    // With the service installed, only the name can be the reason for the failure.
    installService();
    for (const char* name : {"KERNEL32.DLL", "rasapi32.dl", "", "STKIT432.DLL"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), 0u) << name;
        EXPECT_EQ(GetLastError(), 126u) << name;
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(nullptr), 0u);
    EXPECT_EQ(GetLastError(), 126u);
}

TEST_F(LibraryPath, FreeLibrarySucceedsOncePerLoad) {
    installService();
    const HMODULE h = LoadLibraryA("RASAPI32.DLL");
    ASSERT_NE(h, 0u);
    EXPECT_NE(FreeLibrary(h), 0);
    SetLastError(0);
    // The single load is already paid back, so the handle is no longer valid: 6 is
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(FreeLibrary(h), 0);
    EXPECT_EQ(GetLastError(), 6u);
    SetLastError(0);
    EXPECT_EQ(FreeLibrary(0), 0);
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(FreeLibrary(h + 1), 0);
}

TEST(LibrarySeam, ServiceLookupCanBeReplaced) {
    kernel::setServiceLookup([] { return std::string(); });
    EXPECT_EQ(LoadLibraryA("RASAPI32.DLL"), 0u);
    // The lookup's answer is taken as it is: an empty string means not installed, and a path is
    // enough for the load to succeed.
    kernel::setServiceLookup([] { return std::string("/somewhere/telvane-rasman"); });
    const HMODULE h = LoadLibraryA("RASAPI32.DLL");
    EXPECT_NE(h, 0u);
    EXPECT_NE(FreeLibrary(h), 0);
    // The replacement lasts beyond this test, so it is cleared for the tests that rely on PATH.
    kernel::setServiceLookup({});
}

TEST(LastError, IsPerThread) {
    SetLastError(42);
    // Starting from 1 shows that the 0 really came from the new thread; join makes the read of
    // `seen` safe.
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 42u);
}

TEST(Lstrcpy, CopiesWithTheTerminator) {
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(lstrcpyA(buf, "abc"), buf);
    EXPECT_STREQ(buf, "abc");
    // "abc" and its terminator fill indexes 0 to 3, so index 4 must stay untouched: no padding as
    // with strncpy.
    EXPECT_EQ(buf[4], 'X');
    EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
}

}  // namespace
