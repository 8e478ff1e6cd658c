// SPDX-License-Identifier: GPL-3.0-or-later
// cmake/LinkRules.cmake on a small CMake project laid out like ours and read with our own layer
// table: a clean set of links configures, and each link planted up, sideways, past a part or
// into Qt fails the configuration with the target that made it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace layerstest {
namespace {

namespace fs = std::filesystem;

// Runs CMake on a throwaway project and reads the outcome from its exit status and error output.
// configure() writes the sources and a CMakeLists.txt made of the clean project, the planted text
// and the include of the real LinkRules.cmake, in that order. One test plants nothing and expects
// success; the parameterised one plants a row of kPlantedLinks and expects a failure with that
// row's message. The project is only configured, never built.
const fs::path kSourceDir = TELVANE_SOURCE_DIR;

// Four libraries of four layers, linked as the table allows, and a stand-in for Qt Core.
const char* const kCleanProject = R"(cmake_minimum_required(VERSION 3.25)
project(LinkFixture LANGUAGES CXX)
add_library(Qt6::Core INTERFACE IMPORTED)
add_library(win32 STATIC platform/win32/W.cpp)
add_library(kernel STATIC platform/kernel/K.cpp)
add_library(shell STATIC platform/shell/S.cpp)
add_library(wire STATIC platform/rasman/Protocol.cpp)
add_library(service STATIC platform/rasman/Calls.cpp)
add_library(client STATIC platform/rasapi/C.cpp)
add_library(ras STATIC ras/R.cpp)
add_executable(dial app/dial/main.cpp)
add_executable(check tests/T.cpp)
target_link_libraries(kernel PUBLIC win32)
target_link_libraries(shell PUBLIC kernel Qt6::Core)
target_link_libraries(wire PUBLIC win32)
target_link_libraries(service PUBLIC wire kernel)
target_link_libraries(client PUBLIC wire kernel)
target_link_libraries(ras PUBLIC kernel)
target_link_libraries(dial PRIVATE ras Qt6::Core)
target_link_libraries(check PRIVATE service client shell ras)
)";

// `planted` is CMake code placed after the clean project, so it can refer to the targets declared
// there. The folder is a local object and is destroyed only after run() has returned, so the tree
// is there as long as CMake needs it.
testing_support::Ran configure(const std::string& planted) {
    testing_support::TempDir dir;
    const fs::path root = dir.path();
    for (const char* source : {"platform/win32/W.cpp", "platform/kernel/K.cpp",
                               "platform/shell/S.cpp", "platform/rasman/Protocol.cpp",
                               "platform/rasman/Calls.cpp", "platform/rasapi/C.cpp", "ras/R.cpp",
                               "app/dial/main.cpp", "tests/T.cpp"}) {
        fs::create_directories((root / source).parent_path());
        // The content hardly matters as nothing is compiled, but the files must exist: CMake
        // refuses a target whose source it cannot find.
        std::ofstream(root / source) << "int f();\n";
    }
    // The order matters: the targets and links come first, then the path of the table, and the
    // rules last, so that they find both in place when they are read.
    std::ofstream(root / "CMakeLists.txt")
        << kCleanProject << planted << "\nset(TELVANE_LAYER_TABLE \""
        << (kSourceDir / "cmake/layers.txt").string() << "\")\ninclude(\""
        << (kSourceDir / "cmake/LinkRules.cmake").string() << "\")\n";
    return testing_support::run(
        {{TELVANE_CMAKE_COMMAND, "-S", root.string(), "-B", (root / "build").string()}}, 120000);
}

// The control for the planted cases: if the clean project failed by itself, a failure there would
// prove nothing about the plant.
TEST(LinkRules, ConfigureLinksTheTableAllows) {
    const testing_support::Ran ran = configure("");
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
}

struct PlantedLink {
    const char* name;
    const char* link;
    const char* error;
};

std::ostream& operator<<(std::ostream& os, const PlantedLink& p) { return os << p.name; }

// Each error names the target and its layer, then what it must not link. The dial target already
// links Qt6::Core in the clean project, so its row shows Widgets being refused separately; that
// target is declared in the plant because the project declares only Core. The last row adds no
// link at all: it gives kernel a second source, from the folder of another layer.
const PlantedLink kPlantedLinks[] = {
    {"KernelLinksShell", "target_link_libraries(kernel PUBLIC shell)",
     "kernel (platform/kernel) must not link shell (platform/shell)"},
    {"ClientLinksTheServiceBeyondItsWire", "target_link_libraries(client PUBLIC service)",
     "client (platform/rasapi) must not link service (platform/rasman)"},
    {"ObjectModelLinksShell", "target_link_libraries(ras PUBLIC shell)",
     "ras (ras) must not link shell (platform/shell)"},
    {"ObjectModelLinksQt", "target_link_libraries(ras PUBLIC Qt6::Core)",
     "ras (ras, no Qt) must not link Qt6::Core"},
    {"DialerLinksWidgets", "add_library(Qt6::Widgets INTERFACE IMPORTED)\n"
                           "target_link_libraries(dial PRIVATE Qt6::Widgets)",
     "dial (app/dial, no Qt Widgets) must not link Qt6::Widgets"},
    {"LibraryOfTwoLayers", "target_sources(kernel PRIVATE platform/shell/S.cpp)",
     "kernel has sources in several layers"},
};

class PlantedLinkRule : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(PlantedLinkRule, FailsTheConfiguration) {
    const testing_support::Ran ran = configure(GetParam().link);
    // A failed status alone could come from a mistake in the planted text, so the message is
    // checked as well.
    EXPECT_NE(ran.status, 0) << ran.out;
    // CMake wraps its messages; the words are what count.
    std::string said;
    // Squeezes each run of spaces and newlines into one space and drops those at the start: "must
    // not\n  link" becomes "must not link", which the expected text can match wherever the break
    // fell.
    for (const char c : ran.err) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!said.empty() && said.back() != ' ')) said += space ? ' ' : c;
    }
    EXPECT_NE(said.find(GetParam().error), std::string::npos) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(UpSidewaysOrQt, PlantedLinkRule, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace layerstest
