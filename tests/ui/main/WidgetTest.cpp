// SPDX-License-Identifier: GPL-3.0-or-later
// How the window answers the mouse and the keyboard: every way to dial presses cmdDial once,
// and the right button pops up the list's menu without touching the selection.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/ui/MainWindowFixture.h"
#include "ui/common/ListBox.h"

namespace uitest {
namespace {

// Through the window system, as a user's hand gives them: a double-click is press, release,
// press (with the double-click), release.
QPoint rowCentre(QListWidget* list, int row) {
    // The rectangle is in viewport coordinates, so the point goes with list->viewport() as target,
    // not with the list itself. The row has to exist, because item() gives null for one out of
    // range.
    return list->visualItemRect(list->item(row)).center();
}
// The event goes to the native window at the mapped point, so Qt itself picks the widget lying
// there, as for a real mouse. The target's window must already be shown, since windowHandle() is
// null before the native window exists.
void doubleClick(QWidget* target, QPoint pos) {
    QWidget* window = target->window();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, pos));
}
void click(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = {}) {
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), button, modifiers, target->mapTo(window, pos));
}

class WindowInput : public MainWindowTest {
protected:
    // Starts with Home selected and its two numbers listed. Work has no section in the settings,
    // so selecting it empties the number list; several tests rely on that difference.
    ui::FrmMain& startCounting() {
        phonebook({"Home", "Work"});
        settingsFile("[Structure]\nAuto=True\nDefault=Home\n[Home]\n0=111\n1=222\n");
        ui::FrmMain& w = start();
        // Presses are counted here instead of running the dial sequence.
        QObject::disconnect(w.cmdDial, &QPushButton::clicked, &w, nullptr);
        QObject::connect(w.cmdDial, &QPushButton::clicked, [this] { ++dials; });
        QApplication::setActiveWindow(&w);
        // Keys and shortcuts depend on the active window, so the tests wait for activation before
        // sending input.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // Starts at 0 in each test, because GoogleTest builds a new fixture object for each one.
    int dials = 0;
};

TEST_F(WindowInput, EnterAndAltDPressDial) {
    ui::FrmMain& w = startCounting();
    QTest::keyClick(w.lstConnections, Qt::Key_Return);
    EXPECT_EQ(dials, 1);
    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    // Polls, since the shortcut's press may be counted only after keyClick has returned and the
    // event loop has run.
    QTRY_COMPARE(dials, 2);
}

TEST_F(WindowInput, DoubleClicksOnEitherListDialOnce) {
    ui::FrmMain& w = startCounting();
    doubleClick(w.lstConnections->viewport(), rowCentre(w.lstConnections, 1));
    EXPECT_EQ(dials, 1);
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Work"))
        << "the double-click selects first";
    // Back to Home, because Work lists no numbers and row 1 of lstNumbers would not exist for the
    // next double-click.
    w.lstConnections->setCurrentRow(0);
    QTest::qWait(600);  // not a triple click
    doubleClick(w.lstNumbers->viewport(), rowCentre(w.lstNumbers, 1));
    EXPECT_EQ(dials, 2);
}

TEST_F(WindowInput, ClickOnThePictureDialsAndADoubleClickDialsOnce) {
    ui::FrmMain& w = startCounting();
    click(w.Picture1, QPoint(30, 30));
    EXPECT_EQ(dials, 1);
    QTest::qWait(600);
    doubleClick(w.Picture1, QPoint(30, 30));
    // One more than before, not two: the first click of the pair must not dial separately.
    EXPECT_EQ(dials, 2);
    QTest::qWait(600);
    click(w.Picture1, QPoint(30, 30), Qt::RightButton);
    EXPECT_EQ(dials, 2);
    EXPECT_EQ(w.Picture1->cursor().shape(), Qt::BitmapCursor) << "a pointer of its own";
}

TEST_F(WindowInput, DisabledDialButtonIgnoresEveryWayToDial) {
    ui::FrmMain& w = startCounting();
    w.cmdDial->setEnabled(false);
    QTest::keyClick(w.lstConnections, Qt::Key_Return);
    click(w.Picture1, QPoint(30, 30));
    QTest::qWait(600);
    doubleClick(w.lstConnections->viewport(), rowCentre(w.lstConnections, 0));
    EXPECT_EQ(dials, 0);
}

TEST_F(WindowInput, RightButtonPopsUpTheListsMenuAndLeavesTheSelection) {
    ui::FrmMain& w = startCounting();
    ASSERT_EQ(selectedText(w.lstConnections), QStringLiteral("Home"));
    QWidget* viewport = w.lstConnections->viewport();
    const QPoint overWork = rowCentre(w.lstConnections, 1);
    // Press and release are sent apart so that the menu can be checked between them.
    QTest::mousePress(viewport, Qt::RightButton, {}, overWork);
    EXPECT_FALSE(w.mnuConnections->isVisible()) << "the release pops it up";
    QTest::mouseRelease(viewport, Qt::RightButton, {}, overWork);
    EXPECT_TRUE(w.mnuConnections->isVisible());
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Home"));
    // Qt keeps the current row apart from the selection, so both are checked.
    EXPECT_EQ(w.lstConnections->currentRow(), 0);
    // An open popup would take the next click, so each menu is closed before going on.
    w.mnuConnections->close();

    QWidget* numbers = w.lstNumbers->viewport();
    QTest::mouseClick(numbers, Qt::RightButton, {}, rowCentre(w.lstNumbers, 0));
    EXPECT_TRUE(w.mnuPhone->isVisible());
    EXPECT_TRUE(w.lstNumbers->selectedItems().isEmpty());
    EXPECT_FALSE(w.mnuPhoneEdit->isEnabled()) << "opening the menu ran mnuPhone_Open";
    w.mnuPhone->close();

    // The pointer is over row 0 while row 1 is selected: the menu's state follows the selection,
    // and the click must not move it.
    w.lstNumbers->setCurrentRow(1);
    QTest::mouseClick(numbers, Qt::RightButton, {}, rowCentre(w.lstNumbers, 0));
    EXPECT_TRUE(w.mnuPhoneEdit->isEnabled());
    EXPECT_EQ(w.lstNumbers->currentRow(), 1);
    w.mnuPhone->close();
    EXPECT_EQ(dials, 0);
}

// What a Windows list box never takes as a deselection, on both lists.
struct KeepSelectionCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas can't capture. A failed ASSERT inside one leaves
    // only the gesture; the test body carries on.
    void (*gesture)(QListWidget* list);
};

class KeepSelection : public WindowInput,
                      public ::testing::WithParamInterface<KeepSelectionCase> {};

TEST_P(KeepSelection, LeavesBothListsSelectionAsItWas) {
    ui::FrmMain& w = startCounting();
    // The number list starts with nothing selected, and the loop needs a selection in both lists
    // to see whether it survives.
    w.lstNumbers->setCurrentRow(1);
    for (QListWidget* list : {w.lstConnections, w.lstNumbers}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const QString before = selectedText(list);
        ASSERT_FALSE(before.isEmpty());
        GetParam().gesture(list);
        EXPECT_EQ(selectedText(list), before);
        EXPECT_EQ(ui::listText(list), before);
        QTest::qWait(600);  // the next gesture is no double-click
    }
    EXPECT_EQ(texts(w.lstNumbers), (QStringList{" 111", " 222"})) << "Home stays shown";
    EXPECT_EQ(dials, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, KeepSelection,
    ::testing::Values(KeepSelectionCase{"ClickOnWhiteSpace",
                                        [](QListWidget* list) {
                                            // Below the last item: no item there.
                                            const QPoint below(10, list->viewport()->height() - 5);
                                            // Fails here if the items reach down to the point, as
                                            // the click would then select one.
                                            ASSERT_EQ(list->itemAt(below), nullptr);
                                            click(list->viewport(), below);
                                        }},
                      KeepSelectionCase{"CtrlClickOnTheSelectedItem",
                                        [](QListWidget* list) {
                                            // Qt's own handling of Ctrl+click toggles a selected
                                            // item off, which is what must not happen here.
                                            click(list->viewport(),
                                                  rowCentre(list, ui::listIndex(list)),
                                                  Qt::LeftButton, Qt::ControlModifier);
                                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowInput, KeyboardSelectionShowsTheConnectionsNumbers) {
    ui::FrmMain& w = startCounting();
    w.lstConnections->setFocus();
    QTest::keyClick(w.lstConnections, Qt::Key_Down);
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Work"));
    // Work has no numbers, so moving down clears the list and moving up has to fill it again.
    EXPECT_TRUE(w.lstNumbers->count() == 0);
    QTest::keyClick(w.lstConnections, Qt::Key_Up);
    EXPECT_EQ(texts(w.lstNumbers), (QStringList{" 111", " 222"}));
}

}  // namespace
}  // namespace uitest
