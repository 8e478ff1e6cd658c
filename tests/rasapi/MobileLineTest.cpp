// SPDX-License-Identifier: GPL-3.0-or-later
// Mobile-broadband entries through the real service: an entry whose Device= is the modem
// emulator playing a 3G/4G stick on a pseudo-terminal, the PPP stand-in in place of pppd, and
// the client functions the windows and telvane-dial use. Each state of the SIM and the
// network and each failure, with its code, its sentence and what the dial needs from the user;
// the SIM PIN kept, typed, refused and never given twice; roaming; the signal and the
// operator; a modem pulled out.
#include <filesystem>

#include "platform/modem/LineRecord.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

constexpr int kSettleMs = 15000;

struct Figures {
    DWORD code = 0, flags = 0, signal = 0, accessTech = 0, attempts = 0, needs = 0;
    std::string operatorName, detail;
};

Figures figuresOf(HRASCONN h) {
    using D = RasConnDetailsLayout;
    const DetailsBlock b = readDetails(h);
    return {b.code,
            b.dword(D::dwFlags),
            b.dword(D::dwSignalQuality),
            b.dword(D::dwAccessTech),
            b.dword(D::dwPinAttempts),
            b.dword(D::dwNeeds),
            b.text(D::szOperator),
            b.text(D::szFailureDetail)};
}

struct EntryMobile {
    DWORD code = 0, flags = 0;
    std::string apn;
};

EntryMobile entryMobile(const std::string& name) {
    using M = RasEntryMobileLayout;
    std::vector<unsigned char> b(M::size, 0);
    writeDword(b.data(), kRasDwSize, M::size);
    EntryMobile e;
    e.code = RasGetEntryMobileA(nullptr, name.c_str(), b.data());
    e.flags = readDword(b.data(), M::dwFlags);
    e.apn = readFieldText(b.data(), M::szApn);
    return e;
}

std::string callLog(const TempSystemRoot& root) { return readFile(root.file("calls.log")); }

// A system root whose entry "Stick" is a mobile-broadband entry on the emulated modem.
class MobileLine : public RasFixture {
protected:
    void setUp(const std::string& modemRules, const std::string& entryKeys = "",
               bool nodeUnderDev = false) {
        modem_ = std::make_unique<ModemEmulator>(modemRules, nodeUnderDev);
        ppp_ = std::make_unique<PppStandin>("");
        root.write("system.ini", pppSystemIni(*ppp_));
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=Modem\n"
                                   "[Stick]\nPhoneNumber=*99#\nDevice=" + modem_->device() +
                                       "\nProtocols=IP\nMobileBroadband=yes\n"
                                       "Apn=internet.telvane\nRegistrationTimeout=2\n" +
                                       entryKeys);
    }
    DialResult dialStick() { return dialAsync("Stick"); }
    // Until it is Connected or failed.
    Status settle(HRASCONN h) { return waitSettled(h, kSettleMs); }
    int pinsSent() const {
        return static_cast<int>(linesWith(modem_->record(), "cmd AT+CPIN=").size());
    }

    std::unique_ptr<ModemEmulator> modem_;
    std::unique_ptr<PppStandin> ppp_;
};

TEST_F(MobileLine, AnUnlockedStickDialsAndTheFiguresNameTheNetworkAndTheSignal) {
    setUp("[Network]\nCsq=17\nOperator=Telvane Net\nAct=7\n");
    const DialResult d = dialStick();
    ASSERT_EQ(d.code, 0u);
    const Status s = settle(d.handle);
    ASSERT_EQ(s.state, RASCS_Connected) << figuresOf(d.handle).detail << modem_->record();
    const Figures f = figuresOf(d.handle);
    EXPECT_EQ(f.code, 0u);
    EXPECT_EQ(f.flags & RASCD_Mobile, RASCD_Mobile);
    EXPECT_EQ(f.flags & (RASCD_Roaming | RASCD_SignalLive), 0u);
    EXPECT_EQ(f.operatorName, "Telvane Net");
    EXPECT_EQ(f.signal, 17u);
    EXPECT_EQ(f.accessTech, 7u);
    EXPECT_EQ(f.needs, 0u);
    EXPECT_TRUE(modem_->has("apn 1,\"IP\",\"internet.telvane\""));
    EXPECT_TRUE(modem_->has("dial tone *99#"));
    // An ordinary entry's figures say nothing of a network.
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    const DialResult plain = dialAsync("Work");
    ASSERT_EQ(settle(plain.handle).state, RASCS_Connected);
    EXPECT_EQ(figuresOf(plain.handle).flags & RASCD_Mobile, 0u);
    EXPECT_EQ(RasHangUpA(plain.handle), 0u);
}

// Each way a mobile-broadband dial ends before its data call: the code, the state it stops
// in, a word of its sentence, what it needs from the user, and the history's line.
struct MobileFailure {
    const char* name;
    const char* rules;
    DWORD error;
    const char* says;
    DWORD needs;
};
void PrintTo(const MobileFailure& f, std::ostream* os) { *os << f.name; }

class MobileFailures : public MobileLine, public ::testing::WithParamInterface<MobileFailure> {};

TEST_P(MobileFailures, EndTheCallWithTheirCodeAndASentence) {
    const MobileFailure& c = GetParam();
    setUp(c.rules);
    const DialResult d = dialStick();
    ASSERT_EQ(d.code, 0u);
    const Status s = settle(d.handle);
    EXPECT_EQ(s.error, c.error) << figuresOf(d.handle).detail;
    EXPECT_EQ(s.state, RASCS_ConnectDevice);
    const Figures f = figuresOf(d.handle);
    EXPECT_NE(f.detail.find(c.says), std::string::npos) << f.detail;
    EXPECT_EQ(f.needs, c.needs);
    EXPECT_FALSE(modem_->has("dial ")) << modem_->record();
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    const std::string log = callLog(root);
    EXPECT_NE(log.find("\t" + std::to_string(c.error) + "\t"), std::string::npos) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Stick, MobileFailures,
    ::testing::Values(
        MobileFailure{"NeedsItsPin", "[Sim]\nState=pin\n", ERROR_INTERACTIVE_MODE,
                      "3 attempts left", RASCN_Pin},
        MobileFailure{"Puk", "[Sim]\nState=puk\n", ERROR_FROM_DEVICE, "PUK", 0},
        MobileFailure{"NoSim", "[Sim]\nState=missing\n", ERROR_FROM_DEVICE, "no SIM card", 0},
        MobileFailure{"ApnRefused", "[Network]\nApnError=yes\n", ERROR_FROM_DEVICE,
                      "access point name", 0},
        MobileFailure{"Denied", "[Network]\nRegistration=denied\n", ERROR_NO_DIALIN_PERMISSION,
                      "denied", 0},
        MobileFailure{"Searching", "[Network]\nRegistration=searching\n", ERROR_REQUEST_TIMEOUT,
                      "still searching", 0},
        MobileFailure{"NotRegistered", "[Network]\nRegistration=none\n", ERROR_NO_DIALTONE,
                      "not searching", 0},
        MobileFailure{"Roaming", "[Network]\nRegistration=roaming\nOperator=Abroad Tel\n",
                      ERROR_INTERACTIVE_MODE, "roaming on Abroad Tel", RASCN_RoamingConsent}),
    [](const auto& info) { return std::string(info.param.name); });

// The PIN kept for the entry unlocks the SIM; a wrong one is sent once, and never again on its
// own: not by the service while the SIM has refused it, not by the client once it is marked.
TEST_F(MobileLine, AWrongKeptPinIsSentOnceAndAPinTypedNowUnlocks) {
    setUp("[Sim]\nState=pin\nPin=2468\n");
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", "1357", RASEMS_SavePin), 0u);
    // Kept, the PIN is not typed now: the first dial spends one attempt, and says so.
    const DialResult first = dialStick();
    ASSERT_EQ(settle(first.handle).error, ERROR_INTERACTIVE_MODE);
    Figures f = figuresOf(first.handle);
    EXPECT_EQ(f.needs, RASCN_Pin);
    EXPECT_EQ(f.flags & RASCD_PinRefused, RASCD_PinRefused);
    EXPECT_EQ(f.attempts, 2u);
    EXPECT_NE(f.detail.find("2 attempts left"), std::string::npos) << f.detail;
    EXPECT_EQ(RasHangUpA(first.handle), 0u);
    EXPECT_EQ(pinsSent(), 1);

    // A dial that does not say it was refused gives the same PIN again: the service holds it
    // back, and the SIM keeps its two attempts.
    const DialResult again = dialStick();
    ASSERT_EQ(settle(again.handle).error, ERROR_INTERACTIVE_MODE);
    EXPECT_NE(figuresOf(again.handle).detail.find("refused the kept PIN before"),
              std::string::npos)
        << figuresOf(again.handle).detail;
    EXPECT_EQ(RasHangUpA(again.handle), 0u);
    EXPECT_EQ(pinsSent(), 1) << modem_->record();

    // Marked refused, it stays in the store but no dial is given it.
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", nullptr, RASEMS_MarkPinRefused), 0u);
    EXPECT_EQ(entryMobile("Stick").flags, RASEM_Mobile | RASEM_PinKept | RASEM_PinRefused);

    // The right PIN, typed now and kept: sent, taken, and the mark is gone.
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", "2468", RASEMS_SavePin), 0u);
    const DialResult typed = dialStick();
    const Status s = settle(typed.handle);
    EXPECT_EQ(s.state, RASCS_Connected) << figuresOf(typed.handle).detail;
    EXPECT_EQ(pinsSent(), 2);
    EXPECT_TRUE(modem_->has("pin accepted"));
    EXPECT_EQ(entryMobile("Stick").flags, RASEM_Mobile | RASEM_PinKept);
    EXPECT_EQ(RasHangUpA(typed.handle), 0u);

    // Nothing of the PINs reached the phonebook, the history or a line transcript: the
    // transcripts the failed calls left hold the PIN's command, never the PIN.
    std::string transcripts;
    for (const auto& e : std::filesystem::directory_iterator(root.file("transcripts")))
        transcripts += readFile(e.path().string());
    EXPECT_NE(transcripts.find("AT+CPIN="), std::string::npos) << transcripts;
    for (const char* pin : {"1357", "2468"}) {
        EXPECT_EQ(readFile(root.file("rasphone.pbk")).find(pin), std::string::npos);
        EXPECT_EQ(callLog(root).find(pin), std::string::npos);
        EXPECT_EQ(transcripts.find(pin), std::string::npos) << transcripts;
    }
}

// A PIN for one dial alone goes to that dial and is kept nowhere.
TEST_F(MobileLine, APinForOneDialIsGivenToItAloneAndKeptNowhere) {
    // Dtr=reset: the modem stays for the next call after a hang-up.
    setUp("[Modem]\nDtr=reset\n[Sim]\nState=pin\nPin=2468\n");
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", "2468", RASEMS_PinOnce), 0u);
    EXPECT_EQ(entryMobile("Stick").flags, RASEM_Mobile);
    const DialResult d = dialStick();
    EXPECT_EQ(settle(d.handle).state, RASCS_Connected) << figuresOf(d.handle).detail;
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_EQ(readFile(root.file("credentials/dialparams")).find("2468"), std::string::npos);
    // The next dial has no PIN: the emulator's SIM is unlocked now, so it needs none.
    const DialResult next = dialStick();
    EXPECT_EQ(settle(next.handle).state, RASCS_Connected);
    EXPECT_EQ(pinsSent(), 1);
    EXPECT_EQ(RasHangUpA(next.handle), 0u);
}

TEST_F(MobileLine, TheSetCallRefusesWhatIsNoPinAndEntriesThatAreNone) {
    setUp("");
    const struct {
        const char* pin;
        DWORD flags;
        DWORD code;
    } cases[] = {
        {"123", RASEMS_SavePin, ERROR_INVALID_PARAMETER},
        {"123456789", RASEMS_SavePin, ERROR_INVALID_PARAMETER},
        {"12a4", RASEMS_PinOnce, ERROR_INVALID_PARAMETER},
        {nullptr, RASEMS_SavePin, ERROR_INVALID_PARAMETER},
        {"1234", RASEMS_SavePin | RASEMS_ForgetPin, ERROR_INVALID_PARAMETER},
        {"1234", 0x100, ERROR_INVALID_PARAMETER},
        {"12345678", RASEMS_SavePin, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin ? c.pin : "null");
        EXPECT_EQ(RasSetEntryMobileA(nullptr, "Stick", c.pin, c.flags), c.code);
    }
    EXPECT_EQ(RasSetEntryMobileA(nullptr, "Nowhere", "1234", RASEMS_SavePin),
              ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(RasSetEntryMobileA(nullptr, "Stick", nullptr, RASEMS_ForgetPin), 0u);
    EXPECT_EQ(entryMobile("Stick").flags, RASEM_Mobile);
    EXPECT_EQ(entryMobile("Stick").apn, "internet.telvane");
    EXPECT_EQ(entryMobile("Work").flags, 0u);
}

// Roaming waits for a yes once per dial, unless the entry allows it.
TEST_F(MobileLine, RoamingDialsOnlyAfterAYesOrWhereTheEntryAllowsIt) {
    setUp("[Modem]\nDtr=reset\n[Network]\nRegistration=roaming\nOperator=Abroad Tel\n");
    const DialResult asked = dialStick();
    ASSERT_EQ(settle(asked.handle).error, ERROR_INTERACTIVE_MODE);
    EXPECT_EQ(figuresOf(asked.handle).needs, RASCN_RoamingConsent);
    EXPECT_EQ(RasHangUpA(asked.handle), 0u);

    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", nullptr, RASEMS_RoamOnce), 0u);
    const DialResult yes = dialStick();
    ASSERT_EQ(settle(yes.handle).state, RASCS_Connected);
    EXPECT_EQ(figuresOf(yes.handle).flags & RASCD_Roaming, RASCD_Roaming);
    EXPECT_EQ(RasHangUpA(yes.handle), 0u);
    // The yes was for that dial alone.
    const DialResult later = dialStick();
    EXPECT_EQ(settle(later.handle).error, ERROR_INTERACTIVE_MODE);
    EXPECT_EQ(RasHangUpA(later.handle), 0u);

    root.write("rasphone.pbk", readFile(root.file("rasphone.pbk")) + "AllowRoaming=yes\n");
    const DialResult allowed = dialStick();
    EXPECT_EQ(settle(allowed.handle).state, RASCS_Connected);
    EXPECT_EQ(RasHangUpA(allowed.handle), 0u);
}

// A second AT port reads the signal again while the call stands, and says so.
TEST_F(MobileLine, ASecondPortGivesTheSignalWhileConnected) {
    setUp("[Network]\nCsq=9\nStatusCsq=26\n[Modem]\nStatusPort=yes\n", "");
    root.write("rasphone.pbk", readFile(root.file("rasphone.pbk")) +
                                   "StatusPort=" + modem_->statusDevice() + "\n");
    const DialResult d = dialStick();
    ASSERT_EQ(settle(d.handle).state, RASCS_Connected);
    Figures f;
    for (int i = 0; i < 300; ++i) {
        f = figuresOf(d.handle);
        if (f.flags & RASCD_SignalLive) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(f.flags & RASCD_SignalLive, RASCD_SignalLive);
    EXPECT_EQ(f.signal, 26u);
    EXPECT_TRUE(modem_->has("status cmd AT+CSQ"));
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

// A USB stick pulled out while the network is awaited and while the call stands: 630, "the
// modem was removed", the attempt in the history, the lock and the line's record gone; a dial
// after it finds no device.
TEST_F(MobileLine, AStickPulledOutIsRemovedAndLeavesNoLockBehind) {
    if (!ModemEmulator::canMakeDeviceNodes()) GTEST_SKIP() << "needs root for a node under /dev";
    for (const char* vanish : {"VanishOn=registration\nVanishAfterMs=200\n[Network]\n"
                               "RegisterAfterMs=5000\n",
                               "VanishOn=connected\nVanishAfterMs=300\n[Network]\n"}) {
        SCOPED_TRACE(vanish);
        setUp(std::string("[Modem]\n") + vanish, "", true);
        const std::string node = modem_->device();
        const std::string pts = std::filesystem::read_symlink(node).string();
        const DialResult d = dialStick();
        const Status s = waitStatus(
            d.handle, [](const Status& s) { return s.error != 0; }, kSettleMs);
        EXPECT_EQ(s.error, ERROR_HARDWARE_FAILURE);
        const Figures f = figuresOf(d.handle);
        EXPECT_NE(f.detail.find("the modem was removed"), std::string::npos) << f.detail;
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
        for (int i = 0; i < 300 && !modem::readLineRecords(root.file("run")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(modem::readLineRecords(root.file("run")).empty());
        EXPECT_FALSE(std::filesystem::exists("/run/lock/" + modem::lockFileName(pts)));
        const DialResult after = dialStick();
        EXPECT_EQ(settle(after.handle).error, ERROR_DEVICE_DOES_NOT_EXIST);
        EXPECT_EQ(RasHangUpA(after.handle), 0u);
        EXPECT_NE(callLog(root).find("the modem was removed"), std::string::npos);
    }
}

}  // namespace
