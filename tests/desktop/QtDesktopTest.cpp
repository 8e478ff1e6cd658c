// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt desktop with real boxes on the offscreen platform: each box is found while it is up,
// looked at and answered by a click, as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <ostream>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"

namespace {

using desktop::QtDesktop;

// Runs `look` on the modal box as soon as it is up.
void whenModalUp(std::function<void(QWidget*)> look) {
    // Meant to be called before the box is opened, since the call that opens it blocks in its own
    // event loop. The timer keeps ticking inside that loop, which is how `look` gets to run while
    // the caller is still waiting. A tick that finds no visible modal widget does nothing and the
    // next one tries again.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Stopped before `look` runs, so that a `look` which runs events itself cannot be
            // entered a second time. The timer has no parent and frees itself; deleteLater is
            // needed because this code runs inside the timer's own signal, and the captured `look`
            // must outlive the call below.
            timer->stop();
            timer->deleteLater();
            look(w);
        }
    });
    timer->start();
}

// One message code with what it must show and give back. `click` is kept apart from
// `defaultButton`, so a case can press a button other than the default one.
struct BoxCase {
    int code;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton click;
    int answer;
};

class MsgBoxCodes : public ::testing::TestWithParam<BoxCase> {};

// MsgBox returns only after the click, so everything about the box is copied into locals while it
// is up and compared afterwards.
TEST_P(MsgBoxCodes, ShowButtonsIconDefaultAndAnswer) {
    const BoxCase c = GetParam();
    QtDesktop d;
    QMessageBox::Icon icon{};
    QList<QMessageBox::StandardButton> seen;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    QString text, title;
    whenModalUp([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen << box->standardButton(b);
        def = box->standardButton(box->defaultButton());
        text = box->text();
        title = box->windowTitle();
        // The click ends the box, so it comes after all the reading.
        box->button(c.click)->click();
    });
    // The answer is the desktop's own number for the button, not Qt's enum value: in the table Ok
    // gives 1, Cancel 2, Yes 6 and No 7.
    EXPECT_EQ(d.MsgBox(QStringLiteral("Line one\n\nLine two"), c.code), c.answer);
    EXPECT_EQ(icon, c.icon);
    // Equal counts together with the lookups below mean the box has exactly the listed buttons,
    // whatever order the platform's layout puts them in.
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(c.buttons.size()));
    for (auto b : c.buttons) EXPECT_TRUE(seen.contains(b)) << "button " << b;
    EXPECT_EQ(def, c.defaultButton);
    EXPECT_EQ(text, QStringLiteral("Line one\n\nLine two"));
    EXPECT_EQ(title, QStringLiteral("Telvane - Linkwright"));
}

using B = QMessageBox;
// Codes 36 and 292 show the same buttons and icon and differ only in the default, Yes against No.
// Each is clicked both ways, which shows that the answer follows the click and not the default.
INSTANTIATE_TEST_SUITE_P(
    Codes, MsgBoxCodes,
    ::testing::Values(BoxCase{0, {B::Ok}, B::NoIcon, B::Ok, B::Ok, 1},
                      BoxCase{16, {B::Ok}, B::Critical, B::Ok, B::Ok, 1},
                      BoxCase{48, {B::Ok}, B::Warning, B::Ok, B::Ok, 1},
                      BoxCase{36, {B::Yes, B::No}, B::Question, B::Yes, B::Yes, 6},
                      BoxCase{36, {B::Yes, B::No}, B::Question, B::Yes, B::No, 7},
                      BoxCase{292, {B::Yes, B::No}, B::Question, B::No, B::Yes, 6},
                      BoxCase{292, {B::Yes, B::No}, B::Question, B::No, B::No, 7},
                      BoxCase{35, {B::Yes, B::No, B::Cancel}, B::Question, B::Yes, B::Cancel, 2},
                      BoxCase{35, {B::Yes, B::No, B::Cancel}, B::Question, B::Yes, B::No, 7}));

// The prompt carries markup, a CR LF pair and a NUL with text behind it. The box must hold the
// tags as literal characters, a single line feed, and nothing from the NUL on.
TEST(QtDesktopBoxes, TextEndsAtNulAndCrLfIsOneBreakAndTitleIsKept) {
    QtDesktop d;
    QString text, title;
    Qt::TextFormat format{};
    whenModalUp([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        text = box->text();
        title = box->windowTitle();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QString prompt = QStringLiteral("<b>Busy</b>\r\nnext");
    // The NUL is appended as a character of its own, so the QString really contains it and goes on
    // behind it; "padding" is there to be cut off.
    prompt += QChar(0);
    prompt += QStringLiteral("   padding");
    d.MsgBox(prompt, 16, QStringLiteral("Error: 676"));
    EXPECT_EQ(text, QStringLiteral("<b>Busy</b>\nnext"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(title, QStringLiteral("Error: 676"));
}

// A box is at least as wide as its caption needs in its title bar: the title in bold and the
// frame's three buttons beside it, each as wide as the bar is high.
struct CaptionCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // made of letters, digits or underscores only.
    const char* name;
    bool input;
    QString prompt;
    QString title;  // empty: the application title
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class BoxCaption : public ::testing::TestWithParam<CaptionCase> {};

// The width needed is worked out from the box's own font and style while it is up, so the test
// holds for whatever font the machine has.
TEST_P(BoxCaption, FitsInTheBoxesWidth) {
    const CaptionCase& c = GetParam();
    QtDesktop d;
    int width = 0, needed = 0;
    QString shownTitle;
    whenModalUp([&](QWidget* w) {
        shownTitle = w->windowTitle();
        QFont bold = w->font();
        bold.setBold(true);
        // The bar is the style's title bar height, but at least the bold text's height plus 8.
        // With a bar of 24 and a caption 100 pixels wide, the box needs 100 + 3 * 24 = 172 pixels.
        const int bar = std::max(w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w),
                                 QFontMetrics(bold).height() + 8);
        needed = QFontMetrics(bold).horizontalAdvance(shownTitle) + 3 * bar;
        width = w->width();
        // Message boxes and input dialogs are both QDialogs, so one call closes either kind; the
        // answer plays no part here.
        qobject_cast<QDialog*>(w)->reject();
    });
    if (c.input) {
        d.InputBox(c.prompt, c.title);
    } else {
        d.MsgBox(c.prompt, desktop::vbOKOnly, c.title);
    }
    EXPECT_EQ(shownTitle, c.title.isEmpty() ? QStringLiteral("Telvane - Linkwright") : c.title);
    EXPECT_GE(width, needed);
}

// The prompts are about as short as their captions or shorter, so a box sized by its text alone
// could come out too narrow for its title.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxCaption,
    ::testing::Values(
        CaptionCase{"MessageUnderTheApplicationTitle", false, QStringLiteral("Sure?"), {}},
        CaptionCase{"ErrorWithANegativeNumber", false, QStringLiteral("RAS Failure"),
                    QStringLiteral("Error: -2147220393")},
        CaptionCase{"InputWithItsOwnTitle", true, QStringLiteral("Enter New Phone Number"),
                    QStringLiteral("Edit Phone Number")},
        CaptionCase{"InputUnderTheApplicationTitle", true, QStringLiteral("Number?"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs two boxes in turn, one with a detail and one without, to show that the informative text
// appears only when asked for.
TEST(QtDesktopBoxes, DetailShowsBelowTheTextAsPlainTextAndOnlyWhenGiven) {
    QtDesktop d;
    QString text, informative;
    const QLabel* detailLabel = nullptr;
    Qt::TextFormat detailFormat{};
    whenModalUp([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        text = box->text();
        informative = box->informativeText();
        // This is the object name Qt itself gives the label. QMessageBox creates that label only
        // once informative text is set, so a null result means that no detail is shown.
        detailLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (detailLabel) detailFormat = detailLabel->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QString detail = QStringLiteral("Install <b>xdg-utils</b>\r\nor an editor");
    detail += QChar(0);
    detail += QStringLiteral("padding");
    d.MsgBox(QStringLiteral("Can't open /opt/Using Telvane.txt with Notepad"), desktop::vbOKOnly,
             {}, detail);
    EXPECT_EQ(text, QStringLiteral("Can't open /opt/Using Telvane.txt with Notepad"));
    EXPECT_EQ(informative, QStringLiteral("Install <b>xdg-utils</b>\nor an editor"));
    // The pointer is only tested for null, because the box may be gone by now; the label's format
    // was copied while the box was up.
    ASSERT_NE(detailLabel, nullptr);
    EXPECT_EQ(detailFormat, Qt::PlainText);

    // `informative` still holds the first box's detail, so finding it empty afterwards also proves
    // that this second look has run.
    whenModalUp([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        informative = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    d.MsgBox(QStringLiteral("Sure?"));
    EXPECT_TRUE(informative.isEmpty());
}

// A box with a long text or title stays on the screen it is on, so that its buttons can be
// reached: the text wraps (a number without blanks breaks anywhere), and no character of it is
// lost.
struct LongBoxCase {
    const char* name;
    bool input;
    QString prompt;
    QString title;
    // Goes to MsgBox only; the input cases leave it empty.
    QString detail;
};

void PrintTo(const LongBoxCase& c, std::ostream* os) { *os << c.name; }

// 300 digits without a blank give word wrapping no place to break, so the box must be able to
// break inside the number.
const QString kLongNumber = QString(300, QLatin1Char('5'));
// The opposite kind of long text: 98 characters with blanks, yet with two runs of 40 letters. Two
// of these in a row also serve as an overlong title.
const QString kLongName = QStringLiteral("Northwind Online ") + QString(40, QLatin1Char('x')) +
                          QStringLiteral(" ") + QString(40, QLatin1Char('y'));

class LongBox : public ::testing::TestWithParam<LongBoxCase> {};

// The visible text of the box's prompt label, line breaks taken out.
QString shownPrompt(QWidget* box) {
    // The text comes back as the dialog holds it, line breaks included; the test strips them
    // before it compares. A widget that is not a message box is taken to be an input dialog, so
    // pass no other kind.
    if (auto* message = qobject_cast<QMessageBox*>(box)) return message->text();
    return qobject_cast<QInputDialog*>(box)->labelText();
}

// Geometry, buttons and text are gathered while the box is up and judged after it has closed, so
// the checks need no live widget.
TEST_P(LongBox, StaysOnTheScreenWithItsTextWrapped) {
    const LongBoxCase& c = GetParam();
    QtDesktop d;
    QRect screen, frame;
    QList<QRect> buttons;
    QString shown;
    int promptLines = 0;
    whenModalUp([&](QWidget* w) {
        screen = w->screen()->availableGeometry();
        frame = w->frameGeometry();
        for (const QPushButton* b : w->findChildren<QPushButton*>()) {
            // Mapped to global coordinates, because a button's own position is relative to its
            // parent while the screen's rectangle is not.
            if (b->isVisible()) buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        }
        shown = shownPrompt(w);
        const QLabel* label = nullptr;
        for (const QLabel* l : w->findChildren<QLabel*>()) {
            // The prompt label is taken to be the visible label with the longest text. Empty
            // labels, such as one that holds only an icon, drop out, and the detail label is
            // excluded by name so that its lines are never counted as the prompt's.
            if (l->isVisible() && !l->text().isEmpty() &&
                l->objectName() != QStringLiteral("qt_msgbox_informativelabel") &&
                (!label || l->text().size() > label->text().size()))
                label = l;
        }
        // Whole lines only: a label 50 pixels high at a line spacing of 16 counts as 3. If no
        // label was found the count stays 0 and the last check fails.
        if (label) promptLines = label->height() / label->fontMetrics().lineSpacing();
        qobject_cast<QDialog*>(w)->reject();
    });
    if (c.input) {
        d.InputBox(c.prompt, c.title, QStringLiteral("1"));
    } else {
        d.MsgBox(c.prompt, desktop::vbYesNoCancelQuestion, c.title, c.detail);
    }
    // The rectangle starts out empty, so this stops the test if the box was never looked at,
    // before the checks below compare meaningless values.
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_LE(frame.width(), screen.width()) << "the box is wider than the screen";
    EXPECT_TRUE(screen.contains(frame)) << "the box leaves the screen";
    // Without this the loop below would pass on an empty list.
    EXPECT_FALSE(buttons.isEmpty());
    for (const QRect& b : buttons) EXPECT_TRUE(screen.contains(b)) << "a button is off-screen";
    // Wrapping may put breaks into the prompt, so breaks are removed from both sides before
    // comparing. Added breaks are thus allowed, while a single lost or changed digit still fails.
    QString unbroken = shown;
    unbroken.remove(QLatin1Char('\n'));
    QString asked = desktop::boxText(c.prompt);
    asked.remove(QLatin1Char('\n'));
    EXPECT_EQ(unbroken, asked) << "the prompt lost or changed characters";
    EXPECT_GE(promptLines, 3) << "the long prompt is not wrapped";
}

// Long prompts, long titles and a long detail are combined over both kinds of box, since each of
// them can push the width or the height past the screen.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LongBox,
    ::testing::Values(
        LongBoxCase{"AddAfterALongNumber", true,
                    kLongNumber + QStringLiteral(" has been added.\n\nEnter New Phone Number "
                                                 "for 'Northwind Online'"),
                    QStringLiteral("Phone Number Entry"), {}},
        LongBoxCase{"AddForALongName", true,
                    QStringLiteral("Enter New Phone Number for '") + kLongName +
                        QStringLiteral("' and ") + kLongName + QStringLiteral("'"),
                    QStringLiteral("Phone Number Entry"), {}},
        LongBoxCase{"InputUnderALongTitle", true, kLongNumber, kLongName + kLongName, {}},
        LongBoxCase{"AlreadyListed", false, kLongNumber + QStringLiteral(" is already listed"),
                    {}, {}},
        LongBoxCase{"MessageUnderALongTitleWithALongDetail", false,
                    kLongNumber + QStringLiteral(" is already listed"), kLongName + kLongName,
                    kLongNumber}),
    [](const auto& info) { return std::string(info.param.name); });

// Code 36 has no Cancel button and its default is Yes, yet dismissing the box must count as No.
// The reject call does what the Escape key does in a QDialog; no key event is sent.
TEST(QtDesktopBoxes, YesNoClosedWithEscapeAnswersNo) {
    QtDesktop d;
    whenModalUp([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(d.MsgBox(QStringLiteral("Sure?"), 36), desktop::vbNo);
}

// The first dialog is accepted and the second rejected, each after its text was changed, so the
// result can be told apart from the default passed in.
TEST(QtDesktopBoxes, InputBoxGivesTextOrEmptyOnCancel) {
    QtDesktop d;
    QString title, label, shownDefault;
    whenModalUp([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        title = dialog->windowTitle();
        label = dialog->labelText();
        shownDefault = dialog->textValue();
        dialog->setTextValue(QStringLiteral("0123 456"));
        dialog->accept();
    });
    EXPECT_EQ(d.InputBox(QStringLiteral("Enter New Phone Number"), {}, QStringLiteral("555")),
              QStringLiteral("0123 456"));
    EXPECT_EQ(title, QStringLiteral("Telvane - Linkwright"));
    EXPECT_EQ(label, QStringLiteral("Enter New Phone Number"));
    EXPECT_EQ(shownDefault, QStringLiteral("555"));

    whenModalUp([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        dialog->setTextValue(QStringLiteral("typed, then cancelled"));
        dialog->reject();
    });
    // Neither the typed text nor the default "1" may come back. A null QString compares equal to
    // an empty one, so the test accepts either.
    EXPECT_EQ(d.InputBox(QStringLiteral("Number?"), QStringLiteral("Edit Phone Number"),
                         QStringLiteral("1")),
              QString());
}

TEST(QtDesktopModal, PlainWidgetReturnsOnceHidden) {
    QtDesktop d;
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    bool wasModal = false;
    // Armed before showModal, which blocks until the form is hidden. The modal state has to be
    // noted in here, because it can no longer be seen once the call returns.
    QTimer::singleShot(20, [&] {
        wasModal = form.isVisible() && form.isModal();
        form.close();
    });
    d.showModal(&form);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(form.isVisible());
}

TEST(QtDesktopPointer, OverrideCursorFollowsPointerAndDefaultRestoresIt) {
    QtDesktop d;
    d.setMousePointer(desktop::vbHourglass);
    // An assertion that ends the test, because the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack. This change must replace the hourglass and not pile up
    // on it, or the single return to the default below would leave the hourglass showing.
    d.setMousePointer(desktop::vbArrowHourglass);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(d.mousePointer(), desktop::vbArrowHourglass);
    d.setMousePointer(desktop::vbDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Setting the default again with no override in place must change nothing.
    d.setMousePointer(desktop::vbDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The size is that of the whole primary screen, without leaving out panels: a width of 800 pixels
// gives 12000 twips. The way back divides, so 7575 twips make 505 pixels.
TEST(QtDesktopScreen, SizeIsInTwipsAtFifteenAPixel) {
    QtDesktop d;
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(d.screenWidthTwips(), g.width() * 15);
    EXPECT_EQ(d.screenHeightTwips(), g.height() * 15);
    EXPECT_EQ(desktop::twipsToPixels(7575), 505);
}

TEST(DesktopTitle, DefaultsToTheProgramsTitleAndCanBeChanged) {
    EXPECT_EQ(desktop::appTitle(), QStringLiteral("Telvane - Linkwright"));
    desktop::setAppTitle(QStringLiteral("... duplicate instance."));
    EXPECT_EQ(desktop::appTitle(), QStringLiteral("... duplicate instance."));
    // The title is shared by the whole process and other tests here expect the usual one, so it is
    // put back. The checks above do not end the test on failure, so this line is still reached.
    desktop::setAppTitle(QStringLiteral("Telvane - Linkwright"));
}

}  // namespace
