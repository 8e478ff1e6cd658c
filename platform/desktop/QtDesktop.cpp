// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/QtDesktop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

#include "platform/shell/Start.h"

namespace desktop {

namespace {

struct ButtonSet {
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;  // in order, with answers
};

ButtonSet buttonSet(int code) {
    using B = QMessageBox;
    switch (code & 0x0F) {
        case 1:
            return {{{B::Ok, vbOK}, {B::Cancel, vbCancel}}};
        case 2:
            return {{{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}}};
        case 3:
            return {{{B::Yes, vbYes}, {B::No, vbNo}, {B::Cancel, vbCancel}}};
        case 4:
            return {{{B::Yes, vbYes}, {B::No, vbNo}}};
        case 5:
            return {{{B::Retry, 4}, {B::Cancel, vbCancel}}};
        default:
            return {{{B::Ok, vbOK}}};
    }
}

QMessageBox::Icon iconOf(int code) {
    switch (code & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QString titleOr(const QString& title) { return title.isEmpty() ? appTitle() : title; }

// Boxes are modal over the window the user works in.
QWidget* ownerWindow() {
    QWidget* w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

// Ends a modal loop once its form is hidden or gone.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* form, QEventLoop* loop) : form_(form), loop_(loop) {
        form->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_ && event->type() == QEvent::Hide && !form_->isVisible()) loop_->quit();
        return false;
    }

private:
    QPointer<QWidget> form_;
    QEventLoop* loop_;
};

// The width a box needs for its caption to show whole in its title bar, as a Windows box
// widens itself for it: the title in a bold title-bar font, the frame's buttons (close and
// the two a window manager may add) and a margin on either side.
int captionWidth(const QWidget& box, const QString& title) {
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int titleBar = std::max(
        box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box), metrics.height() + 8);
    return metrics.horizontalAdvance(title) + 3 * titleBar + 2 * metrics.height();
}

// The part of the screen a box comes up on: its owner's screen, else the primary one.
QRect screenArea(const QWidget* owner) {
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

// Room left on either side of a box for the window manager's frame.
constexpr int kFrameAllowance = 16;

// How wide the text of a box may run before it wraps: half the screen, at most 500 pixels,
// as a message box wraps its text.
int textWidth(const QRect& screen) { return std::min(screen.width() / 2, 500); }

// The lines `text` makes at `width` in `font` with the wrap mode `mode`.
QStringList lines(const QString& text, const QFont& font, int width, QTextOption::WrapMode mode) {
    QStringList made;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        made << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return made.isEmpty() ? QStringList{text} : made;
}

// `text` with a line break inside every word that is wider than `width` on its own (a long
// number has no blank to wrap at); the rest is left for the box to wrap.
QString longWordsBroken(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& paragraph : paragraphs) {
        QStringList words = paragraph.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (metrics.horizontalAdvance(word) > width)
                word = lines(word, font, width, QTextOption::WrapAnywhere).join(QLatin1Char('\n'));
        }
        paragraph = words.join(QLatin1Char(' '));
    }
    return paragraphs.join(QLatin1Char('\n'));
}

// `text` in lines no wider than `width`: broken at blanks, and inside a word too wide for a
// line; the line breaks it has stay.
QString wrapped(const QString& text, const QFont& font, int width) {
    QStringList all;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        all << lines(paragraph, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    return all.join(QLatin1Char('\n'));
}

// A message box that stays within the screen it comes up on: the box sizes itself again
// whenever it is shown or its layout changes, and widens itself for a long caption up to the
// whole screen's width, which leaves no room for the window's frame.
class ScreenBoundBox : public QMessageBox {
public:
    ScreenBoundBox(Icon icon, const QString& title, QWidget* owner, const QRect& screen)
        : QMessageBox(icon, title, {}, NoButton, owner), screen_(screen) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        keepOnScreen();
    }
    bool event(QEvent* event) override {
        const bool done = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && isVisible()) keepOnScreen();
        return done;
    }

private:
    void keepOnScreen() {
        const int widest = screen_.width() - 2 * kFrameAllowance;
        if (width() > widest) {
            layout()->activate();
            const int high = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widest)
                                                           : height();
            setFixedSize(widest, high);
        }
        const QRect frame = frameGeometry();
        const QPoint inside(
            std::clamp(frame.left(), screen_.left(),
                       std::max(screen_.left(), screen_.right() + 1 - frame.width())),
            std::clamp(frame.top(), screen_.top(),
                       std::max(screen_.top(), screen_.bottom() + 1 - frame.height())));
        if (inside != frame.topLeft()) move(inside);
    }

    QRect screen_;
};

// The width a strut may give a box with `layout` so that the box still fits on `screen`.
int widestStrut(const QLayout* layout, const QRect& screen) {
    const QMargins margins = layout->contentsMargins();
    return screen.width() - 2 * kFrameAllowance - margins.left() - margins.right();
}

}  // namespace

QString boxText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    QString shown = nul < 0 ? text : text.left(nul);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

int QtDesktop::MsgBox(const QString& prompt, int buttons, const QString& title,
                      const QString& detail) {
    QWidget* owner = ownerWindow();
    const QRect screen = screenArea(owner);
    ScreenBoundBox box(iconOf(buttons), titleOr(title), owner, screen);
    // Names and numbers come from files and users: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    // The box wraps its text at blanks; a word wider than a line is broken here, or the box
    // would grow past the screen's edge.
    box.setText(longWordsBroken(boxText(prompt), box.font(), textWidth(screen)));
    if (!detail.isEmpty()) {
        box.setInformativeText(longWordsBroken(boxText(detail), box.font(), textWidth(screen)));
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    const ButtonSet set = buttonSet(buttons);
    std::vector<QPushButton*> made;
    for (const auto& [b, answer] : set.buttons) made.push_back(box.addButton(b));
    const std::size_t defaultIndex = static_cast<std::size_t>((buttons >> 8) & 0x3);
    box.setDefaultButton(made[defaultIndex < made.size() ? defaultIndex : 0]);
    // A message box sizes itself to its text; a strut across its grid makes it as wide as its
    // caption needs, as far as the screen allows.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int strut =
            std::min(captionWidth(box, box.windowTitle()), widestStrut(grid, screen));
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) return set.buttons[i].second;
    }
    // Closed without a button: the answer a Windows box gives to Escape.
    if (set.buttons.size() == 1) return set.buttons[0].second;
    for (const auto& [b, answer] : set.buttons) {
        if (answer == vbCancel) return vbCancel;
    }
    return set.buttons.back().second;
}

QString QtDesktop::InputBox(const QString& prompt, const QString& title,
                            const QString& defaultText) {
    QWidget* owner = ownerWindow();
    const QRect screen = screenArea(owner);
    QInputDialog dialog(owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(titleOr(title));
    // The prompt label does not wrap by itself: its lines are made here, as an input box
    // wraps its prompt, so that a long one cannot push the buttons off the screen.
    dialog.setLabelText(wrapped(boxText(prompt), dialog.font(), textWidth(screen)));
    dialog.setTextValue(defaultText);
    // The dialog sizes itself to its layout (made by the size hint); a strut across it makes it
    // as wide as its caption needs, as far as the screen allows.
    dialog.minimumSizeHint();
    if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout())) {
        column->addStrut(
            std::min(captionWidth(dialog, dialog.windowTitle()), widestStrut(column, screen)));
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue();
}

void QtDesktop::setMousePointer(int pointer) {
    pointer_ = pointer;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (pointer) {
        case vbHourglass:
            shape = Qt::WaitCursor;
            break;
        case vbArrowHourglass:
            shape = Qt::BusyCursor;
            break;
        case vbCustom:
            shape = Qt::PointingHandCursor;
            break;
        default:
            if (cursorOverridden_) QApplication::restoreOverrideCursor();
            cursorOverridden_ = false;
            return;
    }
    if (cursorOverridden_) {
        QApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QApplication::setOverrideCursor(QCursor(shape));
        cursorOverridden_ = true;
    }
}

void QtDesktop::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtDesktop::showModal(QWidget* form) {
    if (!form) return;
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(form);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    HideWatcher watcher(form, &loop);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    if (guard && guard->isVisible()) loop.exec(QEventLoop::DialogExec);
}

int QtDesktop::screenWidthTwips() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return pixelsToTwips(screen ? screen->geometry().width() : 640);
}

int QtDesktop::screenHeightTwips() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return pixelsToTwips(screen ? screen->geometry().height() : 480);
}

// The program's start: the running instance is asked to come forward only once it has a
// window on screen, so its first paint does not wait for the socket.
bool QtDesktop::prevInstance() {
    return channel_.otherInstanceRuns(InstanceChannel::Answering::AfterFirstPaint);
}

bool QtDesktop::activateRunningInstance(const QString& title) {
    return InstanceChannel::askToActivate(title);
}

qint64 QtDesktop::Shell(const QString& program, const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    return shell::startProgram(program.toStdString(), args);
}

}  // namespace desktop
