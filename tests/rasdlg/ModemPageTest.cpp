// SPDX-License-Identifier: GPL-3.0-or-later
// The entry dialog's Modem page, shown for real (offscreen) and driven through the script
// seams: what it stores in the phonebook and what it refuses; Query Modem and Detect against
// modem emulators on real pseudo-terminals, several at once, laid over the machine's ports.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "platform/modem/PortList.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/ProbeWindows.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "tests/rasdlg/DialogReading.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace rasdlg;

namespace {

using rasdlgtest::field;
using rasdlgtest::sectionOf;

// Edits entries through the dialog script and checks the message shown and the phonebook section
// left behind. For the probe buttons a second script drives the window they open: the dialog
// script presses cmdQuery or cmdDetect, the probe window's script waits for the probe to finish,
// reads the window and closes it, and the dialog script then goes on to OK. ports puts
// ModemEmulator terminals in place of the machine's serial ports and must be called before the
// dialog is opened. The destructor takes out both scripts and the probe settings.
class ModemPage : public RasFixture {
protected:
    ModemPage() {
        // locks is already constructed when this body runs. The lambda changes answerMs alone and
        // leaves the other timings at their defaults.
        setProbeSettings(locks.path(), [] {
            modem::DetectTiming t;
            t.answerMs = 800;
            return t;
        }());
    }
    ~ModemPage() override {
        setEntryDialogScript({});
        setProbeWindowScript({});
        // This body runs before locks is destroyed, so the settings stop naming the directory
        // before it goes.
        setProbeSettings("", {});
    }
    // The machine's serial ports: these emulators, by the names udev would give them.
    void ports(const std::vector<std::pair<const ModemEmulator*, std::string>>& modems) {
        std::vector<modem::TtyDevice> ttys;
        for (const auto& [m, name] : modems) ttys.push_back(modem::serialPortAt(m->device(), name));
        // The list is copied into the source, which is asked for the ports after this method has
        // returned.
        modem::setTtySource([ttys] { return ttys; });
    }
    // Edits "Work" with `fill` on the dialog, then OK; what lblError said ("" when it closed).
    std::string editWork(std::function<void(QDialog&)> fill) {
        std::string said;
        setEntryDialogScript([&](QDialog& d) {
            fill(d);
            field<QPushButton>(d, "cmdOK")->click();
            auto* error = field<QLabel>(d, "lblError");
            said = error->isVisible() ? error->text().toStdString() : std::string();
            if (d.isVisible()) field<QPushButton>(d, "cmdCancel")->click();
        });
        EXPECT_EQ(RasEditPhonebookEntryA(0, nullptr, "Work"), 0u);
        return said;
    }

    // The directory the probes look in for port locks; lockAsAnotherProgram is given the same path
    // so that they meet its lock.
    TempDir locks;
};

TEST_F(ModemPage, StoresWhatWasChangedBesideTheEntrysOtherKeysAndShowsItAgain) {
    const std::string said = editWork([](QDialog& d) {
        field<QComboBox>(d, "cboSpeed")->setCurrentText("57600");
        auto* flow = field<QComboBox>(d, "cboFlowControl");
        // Chosen by item data, the keyword the file uses, so the test does not depend on the
        // label.
        flow->setCurrentIndex(flow->findData("none"));
        auto* mode = field<QComboBox>(d, "cboDialMode");
        mode->setCurrentIndex(mode->findData("pulse"));
        field<QLineEdit>(d, "txtResetString")->setText("AT&F");
        field<QLineEdit>(d, "txtInitString")->setText("AT&F1 S7=60");
        field<QLineEdit>(d, "txtResponseTimeout")->setText("12");
        auto* speaker = field<QComboBox>(d, "cboSpeaker");
        speaker->setCurrentIndex(speaker->findData("on"));
        auto* volume = field<QComboBox>(d, "cboVolume");
        volume->setCurrentIndex(volume->findData("low"));
        field<QLineEdit>(d, "txtIdleMinutes")->setText("10");
        field<QLineEdit>(d, "txtMaxMinutes")->setText("120");
        field<QCheckBox>(d, "chkAllTraffic")->setChecked(false);
        field<QCheckBox>(d, "chkTranscriptAll")->setChecked(true);
    });
    EXPECT_EQ(said, "");
    // The entry's own lines come first, with Device=Modem still in its old spelling; the changed
    // settings follow, each with its keyword.
    EXPECT_EQ(sectionOf(root.read("rasphone.pbk"), "Work"),
              "[Work]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\nSpeed=57600\n"
              "FlowControl=none\nDialMode=pulse\nResetString=AT&F\nInitString=AT&F1 S7=60\n"
              "ResponseTimeout=12\nSpeaker=on\nSpeakerVolume=low\nIdleDisconnect=10\n"
              "MaxConnectTime=120\nAllTraffic=no\nTranscript=all\n");

    // Opened again, the page shows it; OK without a change rewrites nothing.
    const std::string before = root.read("rasphone.pbk");
    std::map<std::string, std::string> shown;
    editWork([&](QDialog& d) {
        shown["speed"] = field<QComboBox>(d, "cboSpeed")->currentText().toStdString();
        shown["reset"] = field<QLineEdit>(d, "txtResetString")->text().toStdString();
        shown["speaker"] = field<QComboBox>(d, "cboSpeaker")->currentData().toString().toStdString();
        shown["all"] = field<QCheckBox>(d, "chkAllTraffic")->isChecked() ? "yes" : "no";
        shown["transcript"] = field<QCheckBox>(d, "chkTranscriptAll")->isChecked() ? "all" : "failed";
    });
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"all", "no"},
                                                         {"reset", "AT&F"},
                                                         {"speaker", "on"},
                                                         {"speed", "57600"},
                                                         {"transcript", "all"}}));
    EXPECT_EQ(root.read("rasphone.pbk"), before);
}

TEST_F(ModemPage, AnEntryThatNeverHadTheKeysGetsNoneForItsDefaults) {
    const std::string before = sectionOf(root.read("rasphone.pbk"), "Home");
    std::string shownInit;
    // Installed directly because editWork opens Work, and this test edits Home.
    setEntryDialogScript([&](QDialog& d) {
        shownInit = field<QLineEdit>(d, "txtInitString")->text().toStdString();
        EXPECT_TRUE(field<QCheckBox>(d, "chkAllTraffic")->isChecked()) << "all traffic by default";
        EXPECT_FALSE(field<QCheckBox>(d, "chkTranscriptAll")->isChecked())
            << "transcripts of failed calls only by default";
        field<QPushButton>(d, "cmdOK")->click();
    });
    ASSERT_EQ(RasEditPhonebookEntryA(0, nullptr, "Home"), 0u);
    EXPECT_EQ(shownInit, "AT&F E0 V1 Q0 X4");
    // The defaults were on show when OK was pressed; the section is unchanged, so a default is not
    // written where the key was absent.
    EXPECT_EQ(sectionOf(root.read("rasphone.pbk"), "Home"), before);
}

struct BadValue {
    const char* name;
    const char* widget;
    const char* value;
    const char* message;
};
void PrintTo(const BadValue& b, std::ostream* os) { *os << b.name; }

class BadValues : public ModemPage, public ::testing::WithParamInterface<BadValue> {};

TEST_P(BadValues, GetAMessageAndNothingIsStored) {
    const BadValue& b = GetParam();
    const std::string before = root.read("rasphone.pbk");
    // -1 is no tab's index, so a script that did not run cannot pass for the Modem page.
    int page = -1;
    const std::string said = editWork([&](QDialog& d) {
        if (auto* box = d.findChild<QComboBox*>(b.widget)) {
            // Puts in text the list does not offer, such as 12345, as a user could type it into an
            // editable box; a box limited to its list would ignore it.
            box->setCurrentText(b.value);
        } else {
            field<QLineEdit>(d, b.widget)->setText(b.value);
        }
        // OK is pressed here to read the tab while the dialog is still open. editWork then presses
        // it once more, which must give the same message.
        field<QPushButton>(d, "cmdOK")->click();
        page = field<QTabWidget>(d, "tabEntry")->currentIndex();
    });
    EXPECT_EQ(said, b.message);
    EXPECT_EQ(page, 1) << "the Modem page is shown with the message";
    EXPECT_EQ(root.read("rasphone.pbk"), before);
}

// Some numbers lie just past their ranges: 0 for a timeout from 1 to 60, 10000 for a limit of
// 9999. The reset string lacks its AT, and one init string has a dial command, DT5550100, after a
// valid AT&F, so a check of the first command alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    ModemKeys, BadValues,
    ::testing::Values(
        BadValue{"SpeedNoLineOffers", "cboSpeed", "12345",
                 "The speed must be one a serial line offers, such as 9600, 57600 or 115200 "
                 "bit/s."},
        BadValue{"SpeedNotANumber", "cboSpeed", "fast",
                 "The speed must be one a serial line offers, such as 9600, 57600 or 115200 "
                 "bit/s."},
        BadValue{"ResetWithoutAT", "txtResetString", "&F",
                 "The reset string must be one modem command line: AT and at most 80 "
                 "characters in all, without a dial command."},
        BadValue{"InitThatDials", "txtInitString", "AT&F DT5550100",
                 "The init string must be one modem command line: AT and at most 80 "
                 "characters in all, without a dial command."},
        BadValue{"InitTooLong", "txtInitString",
                 "AT E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0E0",
                 "The init string must be one modem command line: AT and at most 80 "
                 "characters in all, without a dial command."},
        BadValue{"TimeoutZero", "txtResponseTimeout", "0",
                 "The response timeout must be a whole number of seconds from 1 to 60."},
        BadValue{"TimeoutWords", "txtResponseTimeout", "five",
                 "The response timeout must be a whole number of seconds from 1 to 60."},
        BadValue{"IdleNegative", "txtIdleMinutes", "-5",
                 "The idle time must be a whole number of minutes from 0 (never) to 9999."},
        BadValue{"MaxTooLong", "txtMaxMinutes", "10000",
                 "The maximum call time must be a whole number of minutes from 0 (no limit) "
                 "to 9999."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModemPage, InitStringsOfMobileModemsAreNoDialCommand) {
    const std::string said = editWork([](QDialog& d) {
        // The D in +CGDCONT and in &D2 belongs to another command; a check that takes any D for
        // dialling would refuse both strings. The quotes and commas have to reach the file as
        // typed.
        field<QLineEdit>(d, "txtInitString")->setText("AT+CGDCONT=1,\"IP\",\"internet\"");
        field<QLineEdit>(d, "txtResetString")->setText("AT&F&D2");
    });
    EXPECT_EQ(said, "");
    EXPECT_NE(root.read("rasphone.pbk").find("InitString=AT+CGDCONT=1,\"IP\",\"internet\""),
              std::string::npos);
}

TEST_F(ModemPage, QueryModemShowsWhatTheChosenModemAnswers) {
    // Only ATI and ATI3 are given answers here; AT+GMI, which has none, is expected to show as
    // ERROR.
    ModemEmulator modem("[Identity]\nATI=5601\nATI3=U.S. Robotics 56K Faxmodem V5.2\n");
    ports({{&modem, "U.S. Robotics 56K Faxmodem"}});
    QString answers, status;
    bool queryEnabled = false;
    setProbeWindowScript([&](QDialog& window) {
        auto* query = qobject_cast<QueryWindow*>(&window);
        ASSERT_NE(query, nullptr);
        // qWaitFor keeps the event loop turning while it waits, so the window can take in the
        // answers; a plain sleep would block it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return query->finished(); }, 10000));
        answers = query->answers();
        status = window.findChild<QLabel*>("lblStatus")->text();
        window.findChild<QPushButton*>("cmdClose")->click();
    });
    editWork([&](QDialog& d) {
        auto* device = field<QComboBox>(d, "cboDevice");
        device->setCurrentIndex(device->findData(QString::fromStdString(modem.device())));
        queryEnabled = field<QPushButton>(d, "cmdQuery")->isEnabled();
        field<QPushButton>(d, "cmdQuery")->click();
    });
    EXPECT_TRUE(queryEnabled);
    EXPECT_TRUE(status.startsWith("The modem on " + QString::fromStdString(modem.device())))
        << status.toStdString();
    EXPECT_TRUE(answers.contains("ATI\n    5601\n")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("ATI3\n    U.S. Robotics 56K Faxmodem V5.2\n"))
        << answers.toStdString();
    EXPECT_TRUE(answers.contains("AT+GMI\n    ERROR\n")) << answers.toStdString();
    EXPECT_FALSE(modem.has("dial"));
}

TEST_F(ModemPage, DetectFindsTheModemsOfEveryPortAndTheChosenOneFillsThePage) {
    // One emulator for each outcome: no answer at all, an answer at 9600 only, a modem for which
    // AT&F is found as the reset string, and a port that another program holds.
    ModemEmulator silent("[Modem]\nSilent=yes\n");
    ModemEmulator slow("[Modem]\nAnswerSpeeds=9600\n[Identity]\nATI=Slow 2400\n");
    ModemEmulator quiet("[Modem]\nQuiet=yes\n[Identity]\nATI=Needs AT&F\n");
    ModemEmulator locked("");
    locked.lockAsAnotherProgram(locks.path());
    ports({{&silent, "Silent"}, {&slow, "Slow"}, {&quiet, "Quiet"}, {&locked, "Locked"}});
    // The rows by port, in the order the machine lists its ports (by their numbers).
    std::map<std::string, QString> rows;
    setProbeWindowScript([&](QDialog& window) {
        auto* detect = qobject_cast<DetectWindow*>(&window);
        ASSERT_NE(detect, nullptr);
        // Four ports are probed, the silent one until its time runs out, hence a longer limit than
        // for a single query.
        ASSERT_TRUE(QTest::qWaitFor([&] { return detect->finished(); }, 30000));
        auto* list = window.findChild<QTreeWidget*>("lstResults");
        QTreeWidgetItem* quietRow = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            QStringList row;
            // Column 0 is the port's label and serves to tell the rows apart; the joined text has
            // what was found. Empty cells stay, so the silent row ends in bars.
            for (int c = 1; c < list->columnCount(); ++c) row << item->text(c);
            for (const ModemEmulator* m : {&silent, &slow, &quiet, &locked}) {
                // A label ends with the device in brackets, which gives the emulator. Rows are
                // keyed by device because terminal numbers, and with them the order, can vary
                // between runs.
                if (item->text(0).endsWith(QString::fromStdString("(" + m->device() + ")")))
                    rows[m->device()] = row.join(" | ");
            }
            if (item->text(0).startsWith("Quiet")) quietRow = item;
        }
        // The first modem found is chosen; the quiet one is taken instead.
        ASSERT_NE(quietRow, nullptr);
        // Picks a row other than the preselected one, so the values that reach the page must come
        // from the selection.
        list->setCurrentItem(quietRow);
        window.findChild<QPushButton*>("cmdUse")->click();
    });
    editWork([](QDialog& d) { field<QPushButton>(d, "cmdDetect")->click(); });
    // Checked first, because rows[...] would quietly add an empty row for a device that was not
    // listed.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[silent.device()], "No modem answered |  |  | ");
    EXPECT_EQ(rows[slow.device()], "Slow 2400 | 9600 bit/s | ATZ | AT&F E0 V1 Q0 X4");
    EXPECT_EQ(rows[quiet.device()], "Needs AT&F | 115200 bit/s | AT&F | AT&F E0 V1 Q0 X4");
    // Only the fixed parts are compared; the process named in the text differs from run to run.
    EXPECT_TRUE(rows[locked.device()].startsWith("Not probed: "))
        << rows[locked.device()].toStdString();
    EXPECT_TRUE(rows[locked.device()].contains("in use by process"));
    const std::string work = sectionOf(root.read("rasphone.pbk"), "Work");
    EXPECT_NE(work.find("Device=" + quiet.device() + "\n"), std::string::npos) << work;
    EXPECT_NE(work.find("ResetString=AT&F\n"), std::string::npos) << work;
    // 115200 and the default init string are what the entry had: nothing to write.
    EXPECT_EQ(work.find("Speed="), std::string::npos) << work;
    EXPECT_EQ(work.find("InitString="), std::string::npos) << work;
    for (const ModemEmulator* m : {&silent, &slow, &quiet}) EXPECT_FALSE(m->has("dial"));
    // A port another program holds must be left alone: not one command may have arrived.
    EXPECT_FALSE(locked.has("cmd")) << locked.record();
}

}  // namespace
