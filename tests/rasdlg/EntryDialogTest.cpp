// SPDX-License-Identifier: GPL-3.0-or-later
// The system's entry dialogs, shown for real (offscreen) and driven through the script seam:
// a new entry, Cancel, an edit that renames the entry and moves its credentials, and the
// messages for names that cannot be used.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/modem/PortList.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace rasdlg;
using namespace win32;

namespace {

// Installs a script with setEntryDialogScript, then calls RasCreatePhonebookEntryA or
// RasEditPhonebookEntryA, which opens the dialog and hands it to the script. The script reads the
// widgets, types, presses a button and leaves what it saw in the fixture's members, which the test
// checks once the call has returned. The outcome is also read back through the RAS functions and
// from rasphone.pbk itself. The script has to be in place before the call, and the members speak
// of the last dialog that recorded into them.
struct Typed {
    std::string name;
    std::string number;
};

class EntryDialogs : public RasFixture {
protected:
    // The installed script may hold this fixture's address, so it is taken out before the fixture
    // goes; a dialog opened later would otherwise write into a destroyed object.
    ~EntryDialogs() override { setEntryDialogScript({}); }

    // The script types the fields and presses OK (then Cancel, should the dialog stay).
    void typeAndConfirm(const Typed& t) {
        // The Typed is copied into the script, since the script runs only after this method has
        // returned and the caller's temporary is gone.
        setEntryDialogScript([this, t](QDialog& d) {
            shown = d.windowTitle().toStdString();
            // Read before the fields are typed over, so these are the values the dialog opened
            // with.
            prefilled = {d.findChild<QLineEdit*>("txtEntryName")->text().toStdString(),
                         d.findChild<QLineEdit*>("txtPhoneNumber")->text().toStdString()};
            device = d.findChild<QComboBox*>("cboDevice")->currentText().toStdString();
            d.findChild<QLineEdit*>("txtEntryName")->setText(QString::fromStdString(t.name));
            d.findChild<QLineEdit*>("txtPhoneNumber")->setText(QString::fromStdString(t.number));
            d.findChild<QPushButton*>("cmdOK")->click();
            auto* error = d.findChild<QLabel*>("lblError");
            // A child of a closed dialog is not visible either, so message stays empty when OK was
            // accepted.
            message = error->isVisible() ? error->text().toStdString() : std::string();
            // Taken before Cancel, which closes the dialog as well and would hide that OK was
            // refused.
            stayedOpen = d.isVisible();
            if (stayedOpen) d.findChild<QPushButton*>("cmdCancel")->click();
        });
    }
    void typeAndCancel(const Typed& t) {
        setEntryDialogScript([t](QDialog& d) {
            d.findChild<QLineEdit*>("txtEntryName")->setText(QString::fromStdString(t.name));
            d.findChild<QLineEdit*>("txtPhoneNumber")->setText(QString::fromStdString(t.number));
            d.findChild<QPushButton*>("cmdCancel")->click();
        });
    }
    // Names in the order RasEnumEntriesA returns them, with room for 256 records. A 264-byte
    // record is a 4-byte size, a 257-byte name and 3 bytes of padding, so the name of record 2
    // starts at 2 * 264 + 4 = 532.
    std::vector<std::string> entries() {
        std::vector<unsigned char> buf(264 * 256, 0);
        writeDword(buf.data(), win32::kRasDwSize, 264);
        DWORD cb = static_cast<DWORD>(buf.size()), n = 0;
        EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), 0u);
        std::vector<std::string> names;
        for (DWORD i = 0; i < n; ++i)
            names.emplace_back(reinterpret_cast<char*>(buf.data() + i * 264 + 4));
        return names;
    }
    // Stores a user name and password for the entry through RasSetEntryDialParamsA. The 1052 bytes
    // are the 4-byte size and text fields of 257, 129, 129, 257, 257 and 16 bytes, 1049 in all,
    // rounded up to a multiple of 4.
    void keepCredentials(const std::string& entry, const std::string& user, const std::string& pw) {
        std::vector<unsigned char> dp(1052, 0);
        writeDword(dp.data(), win32::kRasDwSize, 1052);
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szEntryName), 257, entry);
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPhoneNumber), 129, "5550101");
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szUserName), 257, user);
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPassword), 257, pw);
        ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    }
    // Gives the call's return code with the user name it filled in. The buffer starts zeroed, so a
    // call that writes no user name yields an empty string. Pass saved to learn whether a password
    // came back too.
    std::pair<DWORD, std::string> keptUser(const std::string& entry, BOOL* saved = nullptr) {
        std::vector<unsigned char> dp(1052, 0);
        writeDword(dp.data(), win32::kRasDwSize, 1052);
        win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szEntryName), 257, entry);
        BOOL s = 0;
        const DWORD r = RasGetEntryDialParamsA(nullptr, dp.data(), saved ? saved : &s);
        return {r, fieldPtr(dp.data(), kRasDialParams95.szUserName)};
    }

    std::string shown, message, device;
    Typed prefilled;
    bool stayedOpen = false;
};

TEST_F(EntryDialogs, NewEntryIsAddedAtTheEnd) {
    typeAndConfirm({"Night Line", "5550123"});
    EXPECT_EQ(RasCreatePhonebookEntryA(0, ""), 0u);
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(prefilled.name, "");
    // Without a serial port, the simulated modem is what a new entry takes.
    EXPECT_EQ(device, "Simulated modem (for trying Telvane out)");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Work", "Home", "Busy Line", "Night Line"}));
    const std::string pbk = root.read("rasphone.pbk");
    EXPECT_NE(pbk.find("[Night Line]\nPhoneNumber=5550123\nDevice=modem\n"), std::string::npos);
}

// A machine with two serial ports, one a USB modem udev knows by name.
class DeviceList : public EntryDialogs {
protected:
    DeviceList() {
        // ttyUSB0 is handed over first although the list is expected to begin with ttyS0, so the
        // test also sees that the ports get sorted.
        modem::setTtySource([] {
            return std::vector<modem::TtyDevice>{
                modem::serialPortAt("/dev/ttyUSB0", "U.S. Robotics 56K Faxmodem"),
                modem::serialPortAt("/dev/ttyS0")};
        });
    }

    // The script reads the list and the selection, picks `choose` (a label) when given, and
    // presses OK.
    void pickDevice(const std::string& choose) {
        setEntryDialogScript([this, choose](QDialog& d) {
            auto* box = d.findChild<QComboBox*>("cboDevice");
            listed.clear();
            for (int i = 0; i < box->count(); ++i) listed.push_back(box->itemText(i).toStdString());
            device = box->currentText().toStdString();
            if (!choose.empty()) box->setCurrentText(QString::fromStdString(choose));
            // An empty name means a new entry, which needs a name and number before OK is
            // accepted. An edited entry keeps its own, so one script serves both.
            if (d.findChild<QLineEdit*>("txtEntryName")->text().isEmpty()) {
                d.findChild<QLineEdit*>("txtEntryName")->setText("Dial-in");
                d.findChild<QLineEdit*>("txtPhoneNumber")->setText("5550100");
            }
            d.findChild<QPushButton*>("cmdOK")->click();
        });
    }
    // Reads the value of the first Device= after the entry's header, so the entry must exist and
    // have that key. Device= is 7 characters long: with key at 40 and the line end at 52, substr
    // takes 52 - 40 - 7 = 5 characters from 47, the word modem.
    std::string deviceOf(const std::string& entry) {
        const std::string pbk = root.read("rasphone.pbk");
        const auto at = pbk.find("[" + entry + "]");
        const auto key = pbk.find("Device=", at);
        return pbk.substr(key + 7, pbk.find('\n', key) - key - 7);
    }

    std::vector<std::string> listed;
};

TEST_F(DeviceList, OffersThePortsPresentAndTheSimulatedModemLast) {
    pickDevice("U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)");
    ASSERT_EQ(RasCreatePhonebookEntryA(0, nullptr), 0u);
    EXPECT_EQ(listed, (std::vector<std::string>{"/dev/ttyS0",
                                                "U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)",
                                                "Simulated modem (for trying Telvane out)"}));
    EXPECT_EQ(device, "/dev/ttyS0");  // what a new entry starts on: the first port
    EXPECT_EQ(deviceOf("Dial-in"), "/dev/ttyUSB0");

    // Back to the simulated modem: stored as "modem".
    pickDevice("Simulated modem (for trying Telvane out)");
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "Dial-in"), 0u);
    EXPECT_EQ(device, "U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)");
    EXPECT_EQ(deviceOf("Dial-in"), "modem");
}

TEST_F(DeviceList, EditKeepsADeviceThatIsNotPresentAndTheWayTheSimulatedOneIsWritten) {
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=5550101\nDevice=Modem\n"
               "[Away]\nPhoneNumber=5550102\nDevice=/dev/ttyACM3\nSpeed=57600\n");
    // An empty label leaves the selection as the dialog made it: OK without a change.
    pickDevice("");
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "Away"), 0u);
    EXPECT_EQ(device, "/dev/ttyACM3 (not present)");
    EXPECT_EQ(listed.back(), "/dev/ttyACM3 (not present)");
    EXPECT_EQ(deviceOf("Away"), "/dev/ttyACM3");
    EXPECT_NE(root.read("rasphone.pbk").find("Speed=57600"), std::string::npos);

    pickDevice("");
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "Work"), 0u);
    EXPECT_EQ(device, "Simulated modem (for trying Telvane out)");
    // The capital M of the file survives, because an unchanged choice is not rewritten as modem.
    EXPECT_EQ(deviceOf("Work"), "Modem");
}

TEST_F(EntryDialogs, NewEntryDoesNotInheritTheSecretsOfAnOldOne) {
    keepCredentials("Work", "old-user", "old-pw");
    root.write("rasphone.pbk", "[Home]\nPhoneNumber=1\n");  // Work was removed by hand
    // The new name differs from the old one in case only, which the lookup of entries ignores, so
    // leftover credentials could match it if they were not dropped.
    typeAndConfirm({"work", "5550123"});
    ASSERT_EQ(RasCreatePhonebookEntryA(0, ""), 0u);
    EXPECT_EQ(keptUser("work").second, "");
}

TEST_F(EntryDialogs, CancelChangesNothing) {
    const std::string before = root.read("rasphone.pbk");
    typeAndCancel({"Never", "5550000"});
    EXPECT_EQ(RasCreatePhonebookEntryA(0, ""), 0u);
    typeAndCancel({"Renamed", "5550000"});
    EXPECT_EQ(RasEditPhonebookEntryA(0, nullptr, "Work"), 0u);
    EXPECT_EQ(root.read("rasphone.pbk"), before);
}

TEST_F(EntryDialogs, RenameMovesTheCredentials) {
    keepCredentials("Work", "alice", "pw-1");
    typeAndConfirm({"Office", "5550999"});
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "work"), 0u);
    EXPECT_EQ(shown, "Edit Phonebook Entry");
    EXPECT_EQ(prefilled.name, "Work");
    EXPECT_EQ(prefilled.number, "5550101");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Office", "Home", "Busy Line"}));
    BOOL saved = 0;
    const auto moved = keptUser("Office", &saved);
    EXPECT_EQ(moved.first, 0u);
    EXPECT_EQ(moved.second, "alice");
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(keptUser("Work").first, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    // The lookup above fails for want of the phonebook entry, so the store file is searched as
    // well for a record left under the old name.
    EXPECT_EQ(root.read("credentials/dialparams").find("\tWork\t"), std::string::npos);
    EXPECT_NE(root.read("rasphone.pbk").find("PhoneNumber=5550999"), std::string::npos);
}

TEST_F(EntryDialogs, ChangingOnlyTheLetterCaseIsARename) {
    keepCredentials("Work", "alice", "pw-1");
    typeAndConfirm({"WORK", "5550101"});
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "Work"), 0u);
    // Names are compared without regard to case, so the check for a taken name has to leave out
    // the entry being edited.
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(entries().front(), "WORK");
    EXPECT_EQ(keptUser("WORK").second, "alice");
}

TEST_F(EntryDialogs, EditOfAMissingEntryGives623) {
    // Reaching the script at all is the failure: the name has to be looked up before a dialog is
    // shown.
    setEntryDialogScript([](QDialog&) { FAIL() << "no dialog for a missing entry"; });
    EXPECT_EQ(RasEditPhonebookEntryA(0, nullptr, "Nowhere"), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(RasEditPhonebookEntryA(0, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

struct BadName {
    std::string name;
    std::string number;
    std::string message;
};
// GoogleTest prints a parameter through this operator, found because it shares BadName's
// namespace; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const BadName& b) { return os << "'" << b.name << "'"; }

class Validation : public EntryDialogs, public ::testing::WithParamInterface<BadName> {};

TEST_P(Validation, BadFieldsKeepTheDialogOpenWithAMessage) {
    const BadName b = GetParam();
    const std::string before = root.read("rasphone.pbk");
    typeAndConfirm({b.name, b.number});
    EXPECT_EQ(RasCreatePhonebookEntryA(0, nullptr), 0u);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(message, b.message);
    EXPECT_EQ(root.read("rasphone.pbk"), before);
}

// Each case breaks one rule and is otherwise valid, so the message can come from that rule alone.
// The lengths are one past their limits, 257 against 256 and 129 against 128, and home and BUSY
// LINE meet existing entries in another case.
INSTANTIATE_TEST_SUITE_P(
    Names, Validation,
    ::testing::Values(BadName{"", "1", "Enter a name for the entry."},
                      BadName{std::string(257, 'x'), "1",
                              "The name is too long: it can have at most 256 characters."},
                      BadName{"Tab\tName", "1", "The name cannot contain control characters."},
                      BadName{"Bell\x07", "1", "The name cannot contain control characters."},
                      BadName{"[Work", "1", "The name cannot contain the characters [ and ]."},
                      BadName{"Wo]rk", "1", "The name cannot contain the characters [ and ]."},
                      BadName{" Work2", "1", "The name cannot begin or end with a blank."},
                      BadName{"Work2 ", "1", "The name cannot begin or end with a blank."},
                      BadName{";Work2", "1", "The name cannot begin with a semicolon."},
                      BadName{"home", "1", "An entry with this name already exists."},
                      BadName{"BUSY LINE", "1", "An entry with this name already exists."},
                      BadName{"Fine Name", "", "Enter the phone number to dial."},
                      BadName{
                          "Fine Name", std::string(129, '5'),
                          "The phone number is too long: it can have at most 128 characters."}));

TEST_F(EntryDialogs, NamesTheFilesCanHoldAreAccepted) {
    // The counterpart of the refused names: a semicolon inside, an equals sign, exactly 256
    // characters, a letter of two UTF-8 bytes and a single character. The entries pile up in one
    // phonebook, so each must become the last.
    for (const std::string& name : {std::string("A=B; C"), std::string(256, 'y'),
                                    std::string("Caf\xC3\xA9 #2"), std::string("x")}) {
        SCOPED_TRACE(name);
        typeAndConfirm({name, "5550101"});
        EXPECT_EQ(RasCreatePhonebookEntryA(0, ""), 0u);
        EXPECT_FALSE(stayedOpen) << message;
        EXPECT_EQ(entries().back(), name);
    }
}

}  // namespace
