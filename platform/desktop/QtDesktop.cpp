#include "platform/desktop/QtDesktop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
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

}  // namespace

QString boxText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    QString shown = nul < 0 ? text : text.left(nul);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

int QtDesktop::MsgBox(const QString& prompt, int buttons, const QString& title) {
    QMessageBox box(iconOf(buttons), titleOr(title), boxText(prompt), QMessageBox::NoButton,
                    ownerWindow());
    // Names and numbers come from files and users: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    const ButtonSet set = buttonSet(buttons);
    std::vector<QPushButton*> made;
    for (const auto& [b, answer] : set.buttons) made.push_back(box.addButton(b));
    const std::size_t defaultIndex = static_cast<std::size_t>((buttons >> 8) & 0x3);
    box.setDefaultButton(made[defaultIndex < made.size() ? defaultIndex : 0]);
    // A message box sizes itself to its text; a strut across its grid makes it as wide as its
    // caption needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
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
    QInputDialog dialog(ownerWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(boxText(prompt));
    dialog.setTextValue(defaultText);
    // The dialog sizes itself to its layout (made by the size hint); a strut across it makes it
    // as wide as its caption needs.
    dialog.minimumSizeHint();
    if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout()))
        column->addStrut(captionWidth(dialog, dialog.windowTitle()));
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
