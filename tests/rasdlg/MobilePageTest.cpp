// SPDX-License-Identifier: GPL-3.0-or-later
// The entry dialog's Mobile page, shown for real (offscreen) and driven through the script
// seam: a mobile-broadband entry's keys in the phonebook, its SIM PIN and account in the
// credential store and never in the phonebook, the messages for an APN or a PIN that cannot
// be stored, and an ordinary entry left as it was.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "platform/modem/PortList.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "tests/rasdlg/DialogReading.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace rasdlg;

namespace {

using rasdlgtest::field;
using rasdlgtest::sectionOf;

// Each test passes run a function that fills the dialog; run installs it as the dialog script,
// opens the entry through the RAS call, presses OK and returns the error message with the tab it
// left in front. The results are then read from two places, the phonebook file and a freshly
// loaded CredentialStore, since the PIN and account belong only in the store. Two serial ports are
// offered, one to be the entry's device and one to be its status port.
class MobilePage : public RasFixture {
protected:
    MobilePage() {
        modem::setTtySource([] {
            return std::vector<modem::TtyDevice>{
                modem::serialPortAt("/dev/ttyUSB0", "Telvane Stick"),
                modem::serialPortAt("/dev/ttyUSB2", "Telvane Stick")};
        });
    }
    ~MobilePage() override {
        // Both hooks outlive the fixture that set them, so they are reset here for the tests that
        // follow.
        setEntryDialogScript({});
        modem::setTtySource({});
    }
    // Runs the dialog (new when `entry` is empty) with `fill`, then OK; what lblError said and
    // which page was shown ("" and -1 when it closed).
    std::pair<std::string, int> run(const std::string& entry, std::function<void(QDialog&)> fill) {
        std::pair<std::string, int> out{"", -1};
        // The script refers to fill and out in this frame, so it is good only until run returns;
        // open each dialog through run.
        setEntryDialogScript([&](QDialog& d) {
            fill(d);
            field<QPushButton>(d, "cmdOK")->click();
            auto* error = field<QLabel>(d, "lblError");
            if (error->isVisible()) {
                // Read while the dialog is open, as Cancel below would hide the label.
                out = {error->text().toStdString(),
                       field<QTabWidget>(d, "tabEntry")->currentIndex()};
            }
            if (d.isVisible()) field<QPushButton>(d, "cmdCancel")->click();
        });
        const DWORD r = entry.empty() ? RasCreatePhonebookEntryA(0, "")
                                      : RasEditPhonebookEntryA(0, nullptr, entry.c_str());
        EXPECT_EQ(r, 0u);
        return out;
    }
    // Loads the store anew on each call, so it sees what the dialog wrote to disk; empty when the
    // entry has no PIN.
    std::optional<rasapi::SimPin> pinOf(const std::string& entry) {
        rasapi::CredentialStore store;
        EXPECT_EQ(store.load(), 0u);
        return store.simPin(entry);
    }
};

TEST_F(MobilePage, ANewStickEntryKeepsItsKeysInThePhonebookAndItsSecretsInTheStore) {
    // Starts as true so that the check below fails if the script never runs.
    bool mobileTabBefore = true;
    const auto said = run("", [&](QDialog& d) {
        auto* tabs = field<QTabWidget>(d, "tabEntry");
        mobileTabBefore = tabs->isTabEnabled(2);
        field<QLineEdit>(d, "txtEntryName")->setText("Stick");
        // Ticking the box is what enables the Mobile tab and fills in the number, so it comes
        // before the checks.
        field<QCheckBox>(d, "chkMobile")->setChecked(true);
        EXPECT_TRUE(tabs->isTabEnabled(2));
        // A packet call's number where there was none.
        EXPECT_EQ(field<QLineEdit>(d, "txtPhoneNumber")->text(), "*99#");
        field<QLineEdit>(d, "txtApn")->setText("internet.telvane");
        field<QLineEdit>(d, "txtPin")->setText("2468");
        field<QLineEdit>(d, "txtUserName")->setText("web");
        field<QLineEdit>(d, "txtPassword")->setText("web-pw");
        field<QCheckBox>(d, "chkRoaming")->setChecked(true);
        auto* port = field<QComboBox>(d, "cboStatusPort");
        // Both ports carry the same name, so the port is found by the path kept as item data.
        port->setCurrentIndex(port->findData("/dev/ttyUSB2"));
    });
    EXPECT_EQ(said.first, "");
    EXPECT_FALSE(mobileTabBefore) << "an ordinary entry has no Mobile page to fill";
    const std::string pbk = root.read("rasphone.pbk");
    // Device was not chosen: it is the first port, which a new entry starts on. The whole section
    // is compared, so an extra key would fail too.
    EXPECT_EQ(sectionOf(pbk, "Stick"),
              "[Stick]\nPhoneNumber=*99#\nDevice=/dev/ttyUSB0\nProtocols=IP\n"
              "MobileBroadband=yes\nApn=internet.telvane\nAllowRoaming=yes\n"
              "StatusPort=/dev/ttyUSB2\n");
    for (const char* secret : {"2468", "web-pw"}) EXPECT_EQ(pbk.find(secret), std::string::npos);
    EXPECT_EQ(pinOf("Stick")->pin, "2468");
    rasapi::CredentialStore store;
    ASSERT_EQ(store.load(), 0u);
    EXPECT_EQ(store.get("Stick")->userName, "web");
    EXPECT_EQ(store.get("Stick")->password, "web-pw");

    // Opened again, it shows them; OK without a change rewrites neither file.
    const std::string storeBefore = root.read("credentials/dialparams");
    std::map<std::string, std::string> shown;
    run("Stick", [&](QDialog& d) {
        shown["apn"] = field<QLineEdit>(d, "txtApn")->text().toStdString();
        shown["pin"] = field<QLineEdit>(d, "txtPin")->text().toStdString();
        shown["user"] = field<QLineEdit>(d, "txtUserName")->text().toStdString();
        shown["port"] =
            field<QComboBox>(d, "cboStatusPort")->currentData().toString().toStdString();
        shown["roaming"] = field<QCheckBox>(d, "chkRoaming")->isChecked() ? "yes" : "no";
    });
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"apn", "internet.telvane"},
                                                         {"pin", "2468"},
                                                         {"port", "/dev/ttyUSB2"},
                                                         {"roaming", "yes"},
                                                         {"user", "web"}}));
    EXPECT_EQ(root.read("rasphone.pbk"), pbk);
    EXPECT_EQ(root.read("credentials/dialparams"), storeBefore);
}

// A PIN the SIM refused is shown as such; a new one typed clears the mark, and an entry that
// stops being a mobile-broadband one keeps no PIN.
TEST_F(MobilePage, ARefusedPinIsSaidSoAndAnEntryThatStopsBeingMobileKeepsNone) {
    root.write("rasphone.pbk",
               "[Stick]\nPhoneNumber=*99#\nDevice=/dev/ttyUSB0\nMobileBroadband=yes\n");
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", "1357", RASEMS_SavePin), 0u);
    // Marks the PIN saved by the line above, so the order of the two calls matters.
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", nullptr, RASEMS_MarkPinRefused), 0u);
    bool refusedShown = false;
    run("Stick", [&](QDialog& d) {
        // isHidden asks for the label's own flag; isVisible would be false as well while another
        // tab is in front.
        refusedShown = !field<QLabel>(d, "lblPinRefused")->isHidden();
        field<QLineEdit>(d, "txtPin")->setText("2468");
    });
    EXPECT_TRUE(refusedShown);
    EXPECT_EQ(pinOf("Stick")->pin, "2468");
    EXPECT_FALSE(pinOf("Stick")->refused);

    // Unticking must drop the PIN from the store, yet the key stays in the phonebook as no.
    run("Stick", [&](QDialog& d) { field<QCheckBox>(d, "chkMobile")->setChecked(false); });
    EXPECT_FALSE(pinOf("Stick"));
    EXPECT_NE(root.read("rasphone.pbk").find("MobileBroadband=no"), std::string::npos);
}

struct BadMobile {
    const char* name;
    const char* widget;
    const char* value;
    const char* message;
};
// GoogleTest prints a failing parameter through this, so the log has the case's name instead of a
// dump of pointers.
void PrintTo(const BadMobile& b, std::ostream* os) { *os << b.name; }

class BadMobileValues : public MobilePage, public ::testing::WithParamInterface<BadMobile> {};

TEST_P(BadMobileValues, GetAMessageOnTheMobilePageAndNothingIsStored) {
    const BadMobile& b = GetParam();
    root.write("rasphone.pbk",
               "[Stick]\nPhoneNumber=*99#\nDevice=/dev/ttyUSB0\nMobileBroadband=yes\n");
    const std::string before = root.read("rasphone.pbk");
    const auto said = run("Stick", [&](QDialog& d) {
        // A case names either a combo box or a text field; the search by type tells which, and a
        // null result means a text field.
        if (auto* box = d.findChild<QComboBox*>(b.widget)) {
            box->setCurrentIndex(box->findData(QString::fromLatin1(b.value)));
        } else {
            field<QLineEdit>(d, b.widget)->setText(b.value);
        }
    });
    EXPECT_EQ(said.first, b.message);
    // Tabs count from 0; the Mobile page is the third.
    EXPECT_EQ(said.second, 2) << "the Mobile page is shown with the message";
    EXPECT_EQ(root.read("rasphone.pbk"), before);
    // The entry had no PIN to begin with, so a PIN found here would be one stored despite the
    // refusal.
    EXPECT_FALSE(pinOf("Stick"));
}

const char* const kApnMessage =
    "The access point name may hold letters, digits, '-' and '_', in parts between dots, and at "
    "most 100 characters.";
// BadMobile keeps bare pointers, so this string must live as long as the tests. It is one
// character past the limit of 100.
const std::string kLongApn(101, 'a');
const char* const kPinMessage =
    "The SIM PIN must be 4 to 8 digits, or empty to type it when dialling.";

// The PINs lie just outside 4 to 8 digits, with 3 and 9, and 12a4 has the right length but a
// letter. The port case repeats the Device line the test writes. Case names become part of the
// test names, so they use letters only.
INSTANTIATE_TEST_SUITE_P(
    MobileKeys, BadMobileValues,
    ::testing::Values(BadMobile{"ApnWithAQuote", "txtApn", "inter\"net", kApnMessage},
                      BadMobile{"ApnWithABlank", "txtApn", "my apn", kApnMessage},
                      BadMobile{"ApnWithAnEmptyPart", "txtApn", "internet..de", kApnMessage},
                      BadMobile{"ApnEndingInADot", "txtApn", "internet.", kApnMessage},
                      BadMobile{"ApnTooLong", "txtApn", kLongApn.c_str(), kApnMessage},
                      BadMobile{"PinTooShort", "txtPin", "123", kPinMessage},
                      BadMobile{"PinTooLong", "txtPin", "123456789", kPinMessage},
                      BadMobile{"PinWithLetters", "txtPin", "12a4", kPinMessage},
                      BadMobile{"SecondPortIsTheDevice", "cboStatusPort", "/dev/ttyUSB0",
                                "The second AT port must be another port of the modem than its "
                                "device."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
