// SPDX-License-Identifier: GPL-3.0-or-later
// Where no Secret Service answers, the credential store is the 0600 file as it always was, and
// a RAS call never waits long for the keyring: no session bus named, a bus on which nothing
// owns the Secret Service's name, a bus that never answers, an address that is no bus, and a
// keyring that answers but whose default collection is locked (it refuses the item). Each
// call runs in a fresh process (the probe), as a dialler meets the desktop at its start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/Environment.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;

namespace {

// A socket that takes connections and never says a word, as a hung bus does.
class SilentBus {
public:
    explicit SilentBus(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        (void)::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        (void)::listen(fd_, 16);
    }
    ~SilentBus() { ::close(fd_); }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

private:
    int fd_;
};

enum class Bus { NoneNamed, WithoutKeyring, NeverAnswers, NotABus, LockedCollection };

struct FallbackCase {
    const char* name;
    Bus bus;
};

class KeyringFallback : public RasFixture, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(KeyringFallback, TheFileKeepsThePasswordAndNoCallHangs) {
    testing_support::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    std::unique_ptr<PrivateKeyring> bareBus;
    std::unique_ptr<SilentBus> silent;
    std::optional<ScopedEnv> address;
    const ScopedEnv xdgRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
    switch (GetParam().bus) {
        case Bus::NoneNamed:
            address.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
            break;
        case Bus::WithoutKeyring:
            bareBus = std::make_unique<PrivateKeyring>(false);
            if (!bareBus->ready()) GTEST_SKIP() << bareBus->problem();
            break;
        case Bus::NeverAnswers:
            // Also where GLib would look without an address.
            silent = std::make_unique<SilentBus>(runtime.file("bus"));
            address.emplace("DBUS_SESSION_BUS_ADDRESS",
                            ("unix:path=" + runtime.file("bus")).c_str());
            break;
        case Bus::NotABus:
            address.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
            break;
        case Bus::LockedCollection:
            // It answers, and refuses the item: store()'s false must keep the password here.
            bareBus = std::make_unique<PrivateKeyring>(true);
            if (!bareBus->ready()) GTEST_SKIP() << bareBus->problem();
            ASSERT_TRUE(bareBus->lockDefaultCollection()) << bareBus->problem();
            break;
    }

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(probe({"keep", "Work", "5550101", "alice", "File-Pw-3"}), "0\n");
    EXPECT_EQ(probe({"read", "Work"}), "0 1\nalice\nFile-Pw-3\n");
    // Bounded well below the test's own time limit: a few seconds for each call at most.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_EQ(root.read("credentials/dialparams"),
              "telvane-credentials 1\nWork\talice\t\t\t1\tFile-Pw-3\n");

    // A password the file says is in a keyring that does not answer reads as none kept.
    root.write("credentials/dialparams", "telvane-credentials 1\nHome\tbob\t\t\t2\tHome\n");
    ::chmod(root.file("credentials/dialparams").c_str(), 0600);
    EXPECT_EQ(probe({"read", "Home"}), "0 0\nbob\n\n");
}

INSTANTIATE_TEST_SUITE_P(Buses, KeyringFallback,
                         ::testing::Values(FallbackCase{"NoSessionBusNamed", Bus::NoneNamed},
                                           FallbackCase{"ABusWithoutAKeyring", Bus::WithoutKeyring},
                                           FallbackCase{"ABusThatNeverAnswers", Bus::NeverAnswers},
                                           FallbackCase{"AnAddressThatIsNoBus", Bus::NotABus},
                                           FallbackCase{"AKeyringWithItsCollectionLocked",
                                                        Bus::LockedCollection}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
