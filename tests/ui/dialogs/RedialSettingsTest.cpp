// SPDX-License-Identifier: GPL-3.0-or-later
// Options, Redial Settings on real widgets and a real Telvane.ini: the dialog opens with what
// is stored (or the defaults), OK stores all four values, a number it cannot take is refused
// with a message and nothing is stored, values the file does not take are reported, Cancel and
// the close box store nothing, and every caption shows whole in the fonts of 96, 144 and 192 dpi.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/kernel/FileWriteFaults.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/dialogs/frmRedial.h"
#include "ui/main/frmMain.h"

namespace {

using ui::FrmRedial;

const std::string kOther = "[Structure]\nAuto=True\n\n[Provider]\n0=555-0101\n";

class RedialSettings : public uitest::MainWindowTest {
protected:
    // Opens the dialog from its menu item and runs `script` on it while it is shown.
    void open(std::function<void(FrmRedial&)> script) {
        bool shown = false;
        desk.onModal([&](QWidget* form) {
            auto* dlg = qobject_cast<FrmRedial*>(form);
            ASSERT_NE(dlg, nullptr);
            shown = true;
            script(*dlg);
        });
        w().mnuOptRedial->trigger();
        EXPECT_TRUE(shown);
    }
};

TEST_F(RedialSettings, OpensWithTheDefaultsWhenNothingIsStored) {
    settingsFile(kOther);
    open([](FrmRedial& d) {
        EXPECT_EQ(d.windowTitle(), "Redial Settings");
        EXPECT_EQ(d.txtAttempts->text(), "0");
        EXPECT_EQ(d.txtPause->text(), "0");
        EXPECT_FALSE(d.chkReconnect->isChecked());
        EXPECT_FALSE(d.chkAskOnReject->isChecked());
        EXPECT_EQ(d.chkReconnect->text(), "&Reconnect if the line drops");
        EXPECT_EQ(d.chkAskOnReject->text(),
                  "Ask &again for the user name and password when they are rejected");
        d.cmdCancel->click();
    });
    EXPECT_EQ(settingsText(), kOther);
}

TEST_F(RedialSettings, OkStoresTheFourValuesInTheirSection) {
    settingsFile(kOther + "\n[Redial]\nAttempts=3\nPause=bogus\nReconnect=1\n");
    open([](FrmRedial& d) {
        // What is stored, the unreadable pause as its default.
        EXPECT_EQ(d.txtAttempts->text(), "3");
        EXPECT_EQ(d.txtPause->text(), "0");
        EXPECT_TRUE(d.chkReconnect->isChecked());
        d.txtAttempts->setText(QStringLiteral(" 10 "));
        d.txtPause->setText(QStringLiteral("8"));
        d.chkReconnect->setChecked(false);
        d.chkAskOnReject->setChecked(false);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.closedByOK());
    });
    EXPECT_EQ(settingsText(),
              kOther + "\n[Redial]\nAttempts=10\nPause=8\nReconnect=0\nAskOnReject=0\n");
    EXPECT_TRUE(desk.boxes().empty());
}

// A number the dialog cannot take: the message names the field and its bounds, the focus is
// on that field, the dialog stays open and nothing is stored until the number is put right.
struct BadInput {
    const char* name;
    const char* attempts;
    const char* pause;
    bool attemptsWrong;  // else the pause is
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class Refused : public RedialSettings, public ::testing::WithParamInterface<BadInput> {};

TEST_P(Refused, NamesTheFieldAndStoresNothing) {
    const BadInput& c = GetParam();
    settingsFile(kOther);
    desk.answerMsgBox(desktop::vbOK);
    open([&](FrmRedial& d) {
        d.txtAttempts->setText(QString::fromLatin1(c.attempts));
        d.txtPause->setText(QString::fromLatin1(c.pause));
        d.chkReconnect->setChecked(true);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.closedByOK());
        EXPECT_EQ(d.focusWidget(), c.attemptsWrong ? d.txtAttempts : d.txtPause);
        EXPECT_EQ(settingsText(), kOther);
        // Put right, the same dialog stores.
        (c.attemptsWrong ? d.txtAttempts : d.txtPause)->setText(QStringLiteral("5"));
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbOKExclamation);
    EXPECT_EQ(desk.boxes()[0].prompt,
              c.attemptsWrong
                  ? "Redial attempts must be a whole number from 0 to 999; 0 means no limit.\n\n"
                    "Please try again"
                  : "The pause between attempts must be a whole number of seconds from 0 to "
                    "3600.\n\nPlease try again");
    const std::string attempts = c.attemptsWrong ? "5" : c.attempts;
    const std::string pause = c.attemptsWrong ? c.pause : "5";
    EXPECT_EQ(settingsText(), kOther + "\n[Redial]\nAttempts=" + attempts + "\nPause=" + pause +
                                  "\nReconnect=1\nAskOnReject=0\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         ::testing::Values(BadInput{"NegativeAttempts", "-1", "0", true},
                                           BadInput{"TooManyAttempts", "1000", "0", true},
                                           BadInput{"AbsurdAttempts", "99999999999999999999", "0",
                                                    true},
                                           BadInput{"WordForAttempts", "ten", "0", true},
                                           BadInput{"EmptyAttempts", "", "0", true},
                                           BadInput{"FractionOfAttempts", "2.5", "0", true},
                                           BadInput{"NegativePause", "3", "-5", false},
                                           BadInput{"PauseOverAnHour", "3", "3601", false},
                                           BadInput{"PauseWithAUnit", "3", "8s", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values the file does not take are not taken for set: the message names the file and why,
// the dialog stays open with what was typed, and OK stores them once the file takes them.
class Unsaved : public RedialSettings, public ::testing::WithParamInterface<bool> {};

TEST_P(Unsaved, IsReportedAndTheDialogStays) {
    const bool readOnly = GetParam();
    const std::string stored = kOther + "\n[Redial]\nAttempts=4\n";
    settingsFile(stored);
    desk.answerMsgBox(desktop::vbOK);
    open([&](FrmRedial& d) {
        d.txtAttempts->setText(QStringLiteral("9"));
        d.chkAskOnReject->setChecked(true);
        if (readOnly) {
            ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);
        } else {
            kernel::faults::failNextWrite(kernel::faults::WriteStep::Write);
        }
        d.cmdOK->click();
        kernel::faults::clear();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.closedByOK());
        EXPECT_EQ(d.txtAttempts->text(), "9");
        EXPECT_EQ(settingsText(), stored);
        ASSERT_EQ(::chmod(ini().c_str(), 0644), 0);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.closedByOK());
    });
    ASSERT_EQ(desk.boxes().size(), 1u);
    const auto& box = desk.boxes()[0];
    EXPECT_EQ(box.buttons, desktop::vbOKExclamation);
    EXPECT_TRUE(box.prompt.startsWith(
        QStringLiteral("The redial settings could not be saved: Telvane could not write its "
                       "settings file ") +
        QString::fromStdString(ini()) + QStringLiteral(".\n\n")))
        << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains(readOnly ? QStringLiteral("read-only")
                                             : QStringLiteral("disk is full")))
        << box.prompt.toStdString();
    EXPECT_EQ(settingsText(),
              kOther + "\n[Redial]\nAttempts=9\nPause=0\nReconnect=0\nAskOnReject=1\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, Unsaved, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ReadOnlyFile" : "FullDisk");
});

TEST_F(RedialSettings, CancelAndTheCloseBoxStoreNothing) {
    const std::string stored = kOther + "\n[Redial]\nAttempts=4\n";
    settingsFile(stored);
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        open([&](FrmRedial& d) {
            d.txtAttempts->setText(QStringLiteral("9"));
            d.chkReconnect->setChecked(true);
            if (closeBox) {
                d.close();
            } else {
                d.cmdCancel->click();
            }
            EXPECT_FALSE(d.isVisible());
            EXPECT_FALSE(d.closedByOK());
        });
        EXPECT_EQ(settingsText(), stored);
    }
}

// The form keeps its twips places at the design font and grows with a larger one: every
// caption whole, the frame around its contents, the buttons side by side below it.
class RedialSettingsFit : public RedialSettings, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        appFont = QApplication::font();
        QFont scaled = appFont;
        scaled.setPointSizeF(appFont.pointSizeF() * GetParam());
        QApplication::setFont(scaled);
    }
    void TearDown() override { QApplication::setFont(appFont); }
    QFont appFont;
};

TEST_P(RedialSettingsFit, EveryCaptionShowsWhole) {
    FrmRedial d;
    d.show();
    for (QWidget* c : d.Frame1->findChildren<QWidget*>()) {
        SCOPED_TRACE(c->objectName().toStdString() + " " + c->metaObject()->className());
        if (!c->isVisible()) continue;
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
        EXPECT_TRUE(d.Frame1->rect().contains(c->geometry())) << "inside the frame";
    }
    for (QPushButton* b : {d.cmdOK, d.cmdCancel}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->width(), b->sizeHint().width());
        EXPECT_TRUE(d.rect().contains(b->geometry()));
        EXPECT_GT(b->y(), d.Frame1->geometry().bottom());
    }
    EXPECT_EQ(d.cmdOK->y(), d.cmdCancel->y());
    EXPECT_GT(d.cmdCancel->x(), d.cmdOK->geometry().right());
    EXPECT_TRUE(d.rect().contains(d.Frame1->geometry()));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    if (GetParam() == 1.0) {
        // The design places, at 15 twips a pixel.
        EXPECT_EQ(d.Frame1->geometry(), QRect(24, 16, 489, 161));
        EXPECT_EQ(d.size(), QSize(537, 237));
        EXPECT_EQ(d.cmdOK->geometry(), QRect(156, 193, 105, 25));
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, RedialSettingsFit, ::testing::Values(1.0, 1.5, 2.0),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param * 96)) + "dpi";
                         });

}  // namespace
