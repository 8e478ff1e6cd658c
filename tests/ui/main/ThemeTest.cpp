// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in a light and a dark theme, and for the keyboard and a screen reader: the
// Dial picture's ink and rings read against its background in either palette (also after the
// theme changes while the program runs), the Dial button's focus shows as a frame around the
// picture that lies over it, and the lists and status fields have names.
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <map>
#include <vector>

#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/Palettes.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/main/Artwork.h"

namespace uitest {
namespace {

class Theme : public MainWindowTest {
protected:
    Theme() : original(QApplication::palette()) {}
    ~Theme() override {
        destroyWindows();
        QApplication::setPalette(original);
    }

    ui::FrmMain& startWindow() {
        phonebook({"Hillside", "Northwind Online"});
        settingsFile("[Structure]\nAuto=False\n[Hillside]\n0=555-0101\n");
        return start();
    }

    QImage picture() {
        return w().Picture1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The picture's colours by how many pixels show them, most first.
    static std::vector<std::pair<QRgb, int>> colours(const QImage& image) {
        std::map<QRgb, int> count;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
        std::vector<std::pair<QRgb, int>> sorted(count.begin(), count.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        return sorted;
    }

    // What the picture draws with: every colour of its own that covers at least 1/300 of it
    // (the rings' pen covers about 1/200; antialiased edges mix two colours, each mixture
    // covering far less), the background excepted.
    static std::vector<QColor> drawnColours(const QImage& image, QRgb background) {
        std::vector<QColor> drawn;
        const int least = image.width() * image.height() / 300;
        for (const auto& [rgb, n] : colours(image))
            if (rgb != background && n >= least) drawn.emplace_back(rgb);
        return drawn;
    }

    // The picture as a reader sees it: its background is the window's colour, its ink (the
    // colour most of the drawing has) reads as text on it, and whatever else it draws (the
    // rings) reads as a graphic.
    void expectReadable(const QPalette& palette) {
        const QImage image = picture();
        ASSERT_FALSE(image.isNull());
        const QRgb background = colours(image).front().first;
        EXPECT_EQ(QColor(background), palette.color(QPalette::Window));
        const std::vector<QColor> drawn = drawnColours(image, background);
        ASSERT_GE(drawn.size(), 2u) << "the ink and the rings";
        EXPECT_GE(ui::contrastRatio(drawn.front(), QColor(background)), 4.5)
            << drawn.front().name().toStdString() << " on "
            << QColor(background).name().toStdString();
        for (const QColor& c : drawn)
            EXPECT_GE(ui::contrastRatio(c, QColor(background)), 3.0)
                << c.name().toStdString() << " on " << QColor(background).name().toStdString();
    }

    // The picture's edge, where the focus frame lies: one pixel in from the middle of each side.
    std::vector<QColor> edge() {
        const QImage image = picture();
        const int w = image.width(), h = image.height();
        return {image.pixel(w / 2, 1), image.pixel(w / 2, h - 2), image.pixel(1, h / 2),
                image.pixel(w - 2, h / 2)};
    }

    void activate() {
        QApplication::setActiveWindow(&w());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    const QPalette original;
};

// The palettes are made once the application is there.
struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

QPalette lightPalette() { return QApplication::style()->standardPalette(); }

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class Palettes : public Theme, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(Palettes, DialPictureReadsAgainstItsBackground) {
    const QPalette palette = GetParam().palette();
    QApplication::setPalette(palette);
    startWindow();
    expectReadable(palette);
}

INSTANTIATE_TEST_SUITE_P(Themes, Palettes,
                         ::testing::Values(PaletteCase{"Light", lightPalette},
                                           PaletteCase{"Dark", darkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Theme, DialPictureFollowsAThemeChangedWhileTheProgramRuns) {
    startWindow();
    const QImage light = picture();
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    EXPECT_NE(picture(), light);
    expectReadable(darkPalette());
}

TEST_F(Theme, DialButtonsFocusShowsAsAFrameAroundThePicture) {
    QApplication::setPalette(darkPalette());
    ui::FrmMain& window = startWindow();
    activate();
    window.lstConnections->setFocus(Qt::TabFocusReason);
    const QColor background = darkPalette().color(QPalette::Window);
    for (const QColor& c : edge()) EXPECT_EQ(c, background) << "no frame without the focus";

    // Tab from the number list reaches the button, as a keyboard user gets there.
    window.lstNumbers->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.lstNumbers, Qt::Key_Tab);
    ASSERT_TRUE(window.cmdDial->hasFocus())
        << QApplication::focusWidget()->objectName().toStdString();
    for (const QColor& c : edge()) {
        EXPECT_NE(c, background);
        EXPECT_GE(ui::contrastRatio(c, background), 3.0) << c.name().toStdString();
    }

    window.lstConnections->setFocus(Qt::TabFocusReason);
    for (const QColor& c : edge()) EXPECT_EQ(c, background) << "the frame goes with the focus";
}

// The names a screen reader reads for the lists and the status fields, which show no label
// of their own.
TEST_F(Theme, ListsAndStatusFieldsHaveAccessibleNames) {
    ui::FrmMain& window = startWindow();
    ui::FrmAsyncDial& progress = ui::frmAsyncDial();
    const std::pair<QWidget*, QString> named[] = {
        {window.lstConnections, "Connections"},
        {window.lstNumbers, "Phone Numbers"},
        {window.lblLineStatus, "Connection status"},
        {progress.txtCallStatus, "Call status"},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr) << widget->objectName().toStdString();
        EXPECT_EQ(face->text(QAccessible::Name), name) << widget->objectName().toStdString();
    }
}

// The status box's plain text takes the theme's text colour, black in a light theme, so it
// does not vanish on a dark one; a failure stays bold pure red.
TEST_F(Theme, ProgressStatusTextReadsInADarkTheme) {
    QApplication::setPalette(darkPalette());
    ui::FrmAsyncDial& progress = ui::frmAsyncDial();
    progress.Tag = QStringLiteral("0");
    progress.show();
    const QPalette shown = progress.txtCallStatus->palette();
    EXPECT_GE(ui::contrastRatio(shown.color(QPalette::Text), shown.color(QPalette::Base)), 4.5)
        << shown.color(QPalette::Text).name().toStdString();
    progress.Unload();
}

}  // namespace
}  // namespace uitest
