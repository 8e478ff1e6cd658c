// SPDX-License-Identifier: GPL-3.0-or-later
// The Name and Password command on a real main window over the real RAS stand-in: the
// phonebook and the credential store of a temporary system root, read back through the object
// model after each use. A scripted RAS table only where the store must refuse a write.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "platform/kernel/Library.h"
#include "platform/win32/RasConstants.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace {

using ui::FrmAbout;

struct Credentials {
    std::string name;
    std::string password;
    bool operator==(const Credentials&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Credentials& c) {
    // Test passwords only; the program itself never prints one.
    return out << "{" << c.name << ", " << c.password << "}";
}

class NameAndPasswordCommand : public uitest::MainWindowTest {
protected:
    void SetUp() override {
        root.write("rasphone.pbk",
                   "[Office]\nPhoneNumber=555-0101\nDevice=Modem\n"
                   "[Home]\nPhoneNumber=555-0202\nDevice=Modem\n");
        startEngine();
    }
    // Creates the engine and lists its entries as start-up does, then selects Home.
    void startEngine() {
        w().objRASEng = std::make_shared<ras::RASEngine>();
        const int count = w().objRASEng->PhoneEntries()->Count();
        for (int i = 0; i < count; ++i) {
            auto* item = new QListWidgetItem(
                QString::fromStdString(w().objRASEng->PhoneEntries(i)->EntryName()));
            item->setData(Qt::UserRole, i);
            w().lstConnections->addItem(item);
        }
        selectConnection("Home");
    }
    // What the phonebook holds for Home, read again from the store.
    Credentials stored() {
        w().objRASEng->PhoneEntries()->Count();
        const auto home = w().objRASEng->PhoneEntries(1);
        EXPECT_EQ(home->EntryName(), "Home");
        return {home->UserName(), home->Password()};
    }
    void storeFirst(const Credentials& c) {
        w().objRASEng->PhoneEntries(1)->setUserName(c.name);
        w().objRASEng->PhoneEntries(1)->setPassword(c.password);
    }
};

// What the dialog showed when it came up.
struct Opened {
    QString caption, name, password, password2;
    bool nameMode = false;
};

Opened look(FrmAbout& d) {
    return {d.windowTitle(), d.txtName->text(), d.txtPassword->text(), d.txtPassword2->text(),
            d.Frame1->isHidden() && !d.Frame4->isHidden()};
}

TEST_F(NameAndPasswordCommand, StoresTheTrimmedAnswerInTheEntry) {
    ASSERT_EQ(stored(), (Credentials{"", "Password Not Available"}));
    Opened opened;
    desk.onModal([&](QWidget* form) {
        auto& d = *static_cast<FrmAbout*>(form);
        opened = look(d);
        d.txtName->setText(QStringLiteral("  joe "));
        d.txtPassword->setText(QStringLiteral(" s3cret  "));
        d.txtPassword2->setText(QStringLiteral("s3cret"));
        d.cmdOK->click();
    });
    w().mnuConnName_Click();

    EXPECT_EQ(opened.caption, QStringLiteral("Username/Password"));
    EXPECT_TRUE(opened.nameMode);
    EXPECT_EQ(opened.name, QString());
    EXPECT_EQ(opened.password, QString()) << "Password Not Available opens both boxes empty";
    EXPECT_EQ(opened.password2, QString());
    EXPECT_EQ(stored(), (Credentials{"joe", "s3cret"}));
    EXPECT_EQ(desk.pointerChanges(),
              (std::vector<int>{desktop::vbDefault, desktop::vbHourglass, desktop::vbDefault}));
    EXPECT_TRUE(desk.boxes().empty());
    // The Office entry was not touched.
    EXPECT_EQ(w().objRASEng->PhoneEntries(0)->UserName(), "");
}

TEST_F(NameAndPasswordCommand, OpensWithTheStoredNameAndPassword) {
    storeFirst({"alice", "old pw"});
    Opened opened;
    desk.onModal([&](QWidget* form) {
        auto& d = *static_cast<FrmAbout*>(form);
        opened = look(d);
        d.txtPassword->setText(QStringLiteral("new"));
        d.txtPassword2->setText(QStringLiteral("new"));
        d.cmdOK->click();
    });
    w().mnuConnName_Click();
    EXPECT_EQ(opened.name, QStringLiteral("alice"));
    EXPECT_EQ(opened.password, QStringLiteral("old pw"));
    EXPECT_EQ(opened.password2, QStringLiteral("old pw"));
    EXPECT_EQ(stored(), (Credentials{"alice", "new"}));
}

// Abandoned in each way the dialog allows: the entry keeps what it had.
struct LeaveCase {
    const char* label;
    std::function<void(FrmAbout&, testing_support::ScriptedDesktop&)> leave;
};

class NameAndPasswordLeft : public NameAndPasswordCommand,
                            public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(NameAndPasswordLeft, ChangesNothing) {
    storeFirst({"alice", "old pw"});
    desk.onModal([&](QWidget* form) {
        auto& d = *static_cast<FrmAbout*>(form);
        d.txtName->setText(QStringLiteral("mallory"));
        GetParam().leave(d, desk);
    });
    // An answer of an earlier use must not be taken for this one.
    ui::strResult = QStringLiteral("bob") + ui::kNamePasswordSeparator + QStringLiteral("pw");
    w().mnuConnName_Click();
    EXPECT_EQ(stored(), (Credentials{"alice", "old pw"}));
    EXPECT_FALSE(ui::frmAboutLoaded());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NameAndPasswordLeft,
    ::testing::Values(LeaveCase{"CancelledAtTheQuestion",
                                [](FrmAbout& d, testing_support::ScriptedDesktop& desk) {
                                    d.txtPassword->clear();
                                    desk.answerMsgBox(desktop::vbYes);
                                    d.cmdOK->click();
                                }},
                      LeaveCase{"ClosedWithoutOK", [](FrmAbout& d, auto&) { d.close(); }},
                      LeaveCase{"ClosedAfterAMismatch",
                                [](FrmAbout& d, testing_support::ScriptedDesktop& desk) {
                                    d.txtPassword2->setText(QStringLiteral("other"));
                                    desk.answerMsgBox(desktop::vbOK);
                                    d.cmdOK->click();
                                }}),
    [](const auto& info) { return std::string(info.param.label); });

// The store refuses the write: the error reaches fcnErrorHandler, the password is not tried
// after the user name failed, and the pointer is back to the default.
class NameAndPasswordRefused : public uitest::MainWindowTest {
protected:
    void SetUp() override {
        kernel::setServiceLookup([] { return std::string("telvane-rasman"); });
        table.addEntry("Home", "555-0202", "alice", "old pw");
        installRasApi(&table);
        w().objRASEng = std::make_shared<ras::RASEngine>();
        listConnections({"Home"});
        selectConnection("Home");
    }
    // The windows and the engine go while the scripted table lives.
    void TearDown() override {
        destroyWindows();
        installRasApi(nullptr);
    }
    testing_support::ScriptedRasApi table;
};

TEST_F(NameAndPasswordRefused, ReportsThroughTheErrorHandler) {
    table.writeErrors["Home"] = 602;
    desk.onModal([](QWidget* form) {
        auto& d = *static_cast<FrmAbout*>(form);
        d.txtName->setText(QStringLiteral("joe"));
        d.txtPassword->setText(QStringLiteral("s3cret"));
        d.txtPassword2->setText(QStringLiteral("s3cret"));
        d.cmdOK->click();
    });
    desk.answerMsgBox(desktop::vbOK);
    table.clearCalls();
    w().mnuConnName_Click();

    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, QStringLiteral("Error: 602"));
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbOKCritical);
    EXPECT_FALSE(desk.boxes()[0].prompt.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(table.countOf("RasSetEntryDialParamsA"), 1u);
    EXPECT_EQ(table.findEntry("Home")->userName, "alice");
    EXPECT_EQ(table.findEntry("Home")->password, "old pw");
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    EXPECT_FALSE(ui::frmAboutLoaded());
}

}  // namespace
