// SPDX-License-Identifier: GPL-3.0-or-later
// The main window itself: its controls and menus, start-up, the connection list, the Help
// menu and the end of the program. The commands behind the menus are classes of their own;
// the window gives each the part of itself it needs and forwards its handlers to them.
#include "ui/main/frmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "platform/shell/Files.h"
#include "platform/shell/Start.h"
#include "platform/win32/FailureDetail.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "settings/Settings.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/Twips.h"
#include "ui/dial/DialRun.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/dialogs/PhoneCommands.h"
#include "ui/dialogs/StartupCommand.h"
#include "ui/dialogs/frmRedial.h"
#include "ui/main/Artwork.h"
#include "ui/main/ConnectionCommands.h"
#include "ui/main/StatusLine.h"

namespace ui {

namespace {

// The text recorded with the RAS code behind an object-model error, up to its NUL; empty for
// the engine's own errors (1911 to 1913), which carry their full text already.
QString startupRasText(const ras::RaisedError& error) {
    const std::int32_t code = error.Number - ras::kObjectErrorBase;
    if (code < 600 || code > 800 || ras::lngLastError != code) return {};
    const std::string& recorded = ras::strLastError;
    const auto nul = recorded.find('\0');
    return QString::fromStdString(recorded.substr(0, nul)).trimmed();
}

FrmMain* theWindow = nullptr;
bool programEnded = false;
bool statusLineShown = true;

std::function<void()>& programEnd() {
    static std::function<void()> end = [] {
        // At once: no destructor runs, so the engine never hangs up a connection.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return end;
}

void endProgram() {
    programEnded = true;
    programEnd()();
}

// The outer size of the window; the menu bar comes on top of the client area, which keeps
// below the Dial button the margin the frames keep above their top.
constexpr int kWidthTwips = 7575;
constexpr int kClientHeightTwips = 2760 + 1455 + 120;
// The status line spans both frames, one line of the window's font below the Dial button,
// with the same margin below it.
constexpr int kLineLeftTwips = 200;
constexpr int kLineWidthTwips = 7400 - 200;
constexpr int kLineMarginTwips = 120;

QAction* addItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* addBar(QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

// A check mark that only its command changes: Qt inverts a checkable item before the
// command runs, so the click's own inversion is undone first.
void connectCheckCommand(QAction* action, std::function<void()> command) {
    QObject::connect(action, &QAction::triggered, action, [action, command] {
        action->setChecked(!action->isChecked());
        command();
    });
}

// "True"/"False" in any letter case, or a number; any other text counts as the default True.
bool autoSetting(const QString& text) {
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (isNumber) return value != 0.0;
    return true;
}

// An access key needs "&" as itself to be written twice.
QString menuText(const QString& text) {
    QString t = text;
    return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(desktop::appTitle());
    setWindowIcon(programIcon());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("frmMainClient"));
    setCentralWidget(client);

    Frame1 = new QGroupBox(QStringLiteral("Connections"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    placeInTwips(Frame1, 200, 120, 3500, 2535);
    lstConnections = new ListBox(Frame1);
    lstConnections->setObjectName(QStringLiteral("lstConnections"));
    // A screen reader names each list after the frame that names it on screen.
    lstConnections->setAccessibleName(Frame1->title());
    placeInTwips(lstConnections, 105, 360, 3300, 2010);

    Frame2 = new QGroupBox(QStringLiteral("Phone Numbers"), client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    placeInTwips(Frame2, 3900, 120, 3500, 2535);
    lstNumbers = new ListBox(Frame2);
    lstNumbers->setObjectName(QStringLiteral("lstNumbers"));
    lstNumbers->setAccessibleName(Frame2->title());
    placeInTwips(lstNumbers, 105, 360, 3300, 2010);

    // Single selection that only a click on an item or the program changes (ListBox).
    for (QListWidget* list : {lstConnections, lstNumbers}) {
        list->setSortingEnabled(false);  // the connection list sorts as Windows does
        // The right button pops up our menu and must not reach the list (it would select).
        list->setContextMenuPolicy(Qt::PreventContextMenu);
        list->viewport()->installEventFilter(this);
    }

    cmdDial = new QPushButton(QStringLiteral("&Dial"), client);
    cmdDial->setObjectName(QStringLiteral("cmdDial"));
    placeInTwips(cmdDial, 800, 2760, 6100, 1455);
    cmdDial->setDefault(true);
    // The picture hides the button's own focus frame; it draws one around itself instead.
    cmdDial->installEventFilter(this);

    Picture1 = new QLabel(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    placeInTwips(Picture1, 950, 2820, 5800, 1335);
    Picture1->setFrameShape(QFrame::NoFrame);
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Window);
    Picture1->setCursor(dialPointer());
    Picture1->setAccessibleName(QStringLiteral("Dial"));
    Picture1->installEventFilter(this);
    Picture1->raise();
    drawDialPicture();

    // Enter presses the default button, as in a Windows form (Qt does so only in dialogs).
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, cmdDial, [this] { cmdDial->click(); });
    }

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("frmMainMenu"));
    mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = addItem(mnuFile, "mnuExit", QStringLiteral("E&xit"));

    mnuConnections = bar->addMenu(QStringLiteral("&Connections"));
    mnuConnections->setObjectName(QStringLiteral("mnuConnections"));
    mnuConnAdd = addItem(mnuConnections, "mnuConnAdd", QStringLiteral("&Add"));
    mnuConnEdit = addItem(mnuConnections, "mnuConnEdit", QStringLiteral("&Edit"));
    mnuConnDelete = addItem(mnuConnections, "mnuConnDelete", tr("&Delete…"));
    mnuConnDefault = addItem(mnuConnections, "mnuConnDefault", QStringLiteral("&Set as Default"));
    mnuConnDefault->setCheckable(true);
    mnuConnDefault->setChecked(false);
    mnuConnBar = addBar(mnuConnections, "mnuConnBar");
    mnuConnName = addItem(mnuConnections, "mnuConnName", QStringLiteral("&Name and Password"));
    mnuConnBar2 = addBar(mnuConnections, "mnuConnBar2");
    mnuConnPrefix = addItem(mnuConnections, "mnuConnPrefix", QStringLiteral("&Prefix Numbers"));
    mnuConnBar3 = addBar(mnuConnections, "mnuConnBar3");
    // Our own items (the status and history of the line, the redial options) speak the
    // user's language; the given captions stay as they stand.
    mnuConnHangUp = addItem(mnuConnections, "mnuConnHangUp", tr("&Hang Up"));
    mnuConnStatus = addItem(mnuConnections, "mnuConnStatus", tr("S&tatus…"));
    mnuConnHistory = addItem(mnuConnections, "mnuConnHistory", tr("&Call History…"));

    mnuPhone = bar->addMenu(QStringLiteral("&Phone Numbers"));
    mnuPhone->setObjectName(QStringLiteral("mnuPhone"));
    mnuPhoneAdd = addItem(mnuPhone, "mnuPhoneAdd", QStringLiteral("&Add"));
    mnuPhoneEdit = addItem(mnuPhone, "mnuPhoneEdit", QStringLiteral("&Edit"));
    mnuPhoneRemove = addItem(mnuPhone, "mnuPhoneRemove", QStringLiteral("&Remove"));
    mnuPhoneUp = addItem(mnuPhone, "mnuPhoneUp", QStringLiteral("Move &Up"));
    mnuPhoneUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    mnuPhoneDown = addItem(mnuPhone, "mnuPhoneDown", QStringLiteral("Move &Down"));
    mnuPhoneDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));

    mnuOptions = bar->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuStartup = addItem(mnuOptions, "mnuStartup", QStringLiteral("&Startup Options"));
    mnuOptBar = addBar(mnuOptions, "mnuOptBar");
    mnuOptClose = addItem(mnuOptions, "mnuOptClose", QStringLiteral("&Close on Connection"));
    mnuOptClose->setCheckable(true);
    mnuOptClose->setChecked(true);
    mnuOptRedial = addItem(mnuOptions, "mnuOptRedial", tr("&Redial Settings..."));

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // The separator stays above "&About" even when no help file item is visible before it.
    mnuHelp->setSeparatorsCollapsible(false);
    QAction* firstText = addItem(mnuHelp, "mnuTextFile", QStringLiteral("&Help Text File"));
    firstText->setProperty("Index", 0);
    mnuTextFile.push_back(firstText);
    connect(firstText, &QAction::triggered, this, [this] { mnuTextFile_Click(0); });
    mnuHelpBar = addBar(mnuHelp, "mnuHelpBar");
    mnuAbout = addItem(mnuHelp, "mnuAbout", QStringLiteral("&About"));

    connect(lstConnections, &QListWidget::itemSelectionChanged, this,
            [this] { lstConnections_Click(); });
    connect(cmdDial, &QPushButton::clicked, this, [this] { cmdDial_Click(); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExit_Click(); });
    connect(mnuConnAdd, &QAction::triggered, this, [this] { mnuConnAdd_Click(); });
    connect(mnuConnEdit, &QAction::triggered, this, [this] { mnuConnEdit_Click(); });
    connect(mnuConnDelete, &QAction::triggered, this, [this] { mnuConnDelete_Click(); });
    connectCheckCommand(mnuConnDefault, [this] { mnuConnDefault_Click(); });
    connect(mnuConnName, &QAction::triggered, this, [this] { mnuConnName_Click(); });
    connect(mnuConnPrefix, &QAction::triggered, this, [this] { mnuConnPrefix_Click(); });
    connect(mnuConnHangUp, &QAction::triggered, this, [this] { mnuConnHangUp_Click(); });
    connect(mnuConnStatus, &QAction::triggered, this, [this] { mnuConnStatus_Click(); });
    connect(mnuConnHistory, &QAction::triggered, this, [this] { mnuConnHistory_Click(); });
    connect(mnuPhone, &QMenu::aboutToShow, this, [this] { mnuPhone_Open(); });
    connect(mnuPhoneAdd, &QAction::triggered, this, [this] { mnuPhoneAdd_Click(); });
    connect(mnuPhoneEdit, &QAction::triggered, this, [this] { mnuPhoneEdit_Click(); });
    connect(mnuPhoneRemove, &QAction::triggered, this, [this] { mnuPhoneRemove_Click(); });
    connect(mnuPhoneUp, &QAction::triggered, this, [this] { mnuPhoneUp_Click(); });
    connect(mnuPhoneDown, &QAction::triggered, this, [this] { mnuPhoneDown_Click(); });
    connect(mnuStartup, &QAction::triggered, this, [this] { mnuStartup_Click(); });
    connectCheckCommand(mnuOptClose, [this] { mnuOptClose_Click(); });
    connect(mnuOptRedial, &QAction::triggered, this, [this] { mnuOptRedial_Click(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { mnuAbout_Click(); });

    // The status line adds its own band at the bottom; nothing above it moves.
    int clientHeight = desktop::twipsToPixels(kClientHeightTwips);
    if (statusLineShown) {
        lblLineStatus = new QLabel(client);
        lblLineStatus->setObjectName(QStringLiteral("lblLineStatus"));
        const int lineHeight = lblLineStatus->fontMetrics().height();
        lblLineStatus->setGeometry(desktop::twipsToPixels(kLineLeftTwips), clientHeight,
                                   desktop::twipsToPixels(kLineWidthTwips), lineHeight);
        lblLineStatus->setTextFormat(Qt::PlainText);
        lblLineStatus->setAccessibleName(tr("Connection status"));
        clientHeight += lineHeight + desktop::twipsToPixels(kLineMarginTwips);
        // The line follows the connections when they change; where RAS gives no notice of a
        // change it asks once a second instead.
        tmrLineStatus = new QTimer(this);
        tmrLineStatus->setObjectName(QStringLiteral("tmrLineStatus"));
        tmrLineStatus->setInterval(1000);
        connect(tmrLineStatus, &QTimer::timeout, this, [this] { tmrLineStatus_Timer(); });
        lineNotice_ = std::make_unique<ras::ChangeNotice>();
        if (lineNotice_->valid()) {
            lineNotifier_ = new QSocketNotifier(lineNotice_->fd(), QSocketNotifier::Read, this);
            lineNotifier_->setObjectName(QStringLiteral("lineNotifier"));
            connect(lineNotifier_, &QSocketNotifier::activated, this, [this] {
                lineNotice_->acknowledge();
                tmrLineStatus_Timer();
            });
        }
        statusLine_ = std::make_unique<StatusLine>(lblLineStatus, [this](bool active) {
            mnuConnHangUp->setEnabled(active);
            mnuConnStatus->setEnabled(active);
        });
        // Until the first read nothing is known to be up.
        mnuConnHangUp->setEnabled(false);
        mnuConnStatus->setEnabled(false);
        // What the menu offers is what is up when it opens.
        connect(mnuConnections, &QMenu::aboutToShow, this, [this] { tmrLineStatus_Timer(); });
    }

    // The fixed layout of the form: the client area holds the controls, the menu bar sits
    // above it.
    client->setFixedSize(desktop::twipsToPixels(kWidthTwips), clientHeight);
    setFixedSize(client->width(), client->height() + bar->sizeHint().height());

    setCloseOnConnectionOption(mnuOptClose);
}

FrmMain::~FrmMain() {
    if (theWindow == this) theWindow = nullptr;
    delete lineNotifier_;
    lineNotice_.reset();
}

bool FrmMain::Form_Load() {
    programEnded = false;

    // 1. A second instance ends here.
    CheckPrevInstance();
    if (programEnded) return false;

    // 2. Centred on the screen, in twips.
    auto& d = desktop::desktop();
    const int leftTwips = (d.screenWidthTwips() - desktop::pixelsToTwips(width())) / 2;
    const int topTwips = (d.screenHeightTwips() - desktop::pixelsToTwips(height())) / 2;
    move(desktop::twipsToPixels(leftTwips), desktop::twipsToPixels(topTwips));

    // 3. The program folder and the settings file in it.
    initPaths();

    // 4. Close on Connection is on until the user turns it off.
    const QLatin1String structure(dialplan::kStructureSection);
    const QLatin1String autoKey(dialplan::kAutoKey);
    if (readSetting(structure, autoKey).isEmpty())
        writeSetting(structure, autoKey, QStringLiteral("True"));

    // 5. One Help menu item per text file of the program folder.
    std::vector<shell::FileEntry> files;
    std::vector<shell::FileEntry> listed;
    // A folder that cannot be listed has no help files to offer.
    if (shell::listFiles(strAppPath + "*.txt", listed)) {
        for (shell::FileEntry& f : listed) {
            constexpr DWORD notPlain = shell::FILE_ATTRIBUTE_DIRECTORY |
                                       shell::FILE_ATTRIBUTE_HIDDEN | shell::FILE_ATTRIBUTE_SYSTEM;
            if ((f.attributes & notPlain) == 0) files.push_back(std::move(f));
        }
    }
    // In name order as a Windows folder lists them: letter case does not count.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return QString::compare(QString::fromStdString(a.name), QString::fromStdString(b.name),
                                Qt::CaseInsensitive) < 0;
    });
    if (files.empty()) mnuTextFile[0]->setVisible(false);
    for (std::size_t n = 1; n <= files.size(); ++n) {
        if (n > 1) {
            auto* item = new QAction(mnuHelp);
            item->setObjectName(QStringLiteral("mnuTextFile"));
            item->setProperty("Index", static_cast<int>(n - 1));
            mnuHelp->insertAction(mnuHelpBar, item);
            mnuTextFile.push_back(item);
            const int index = static_cast<int>(n - 1);
            connect(item, &QAction::triggered, this, [this, index] { mnuTextFile_Click(index); });
        }
        const QString name = QString::fromStdString(files[n - 1].name);
        QAction* item = mnuTextFile[n - 1];
        item->setText(QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + menuText(name));
        item->setData(name);
    }

    // 6. The engine and the connection list; without them there is no program.
    try {
        objRASEng = std::make_shared<ras::RASEngine>();
        lstConnections->clear();
        const int count = objRASEng->PhoneEntries()->Count();
        std::vector<std::string> names;
        std::vector<QString> shown;
        for (int i = 0; i < count; ++i) {
            names.push_back(objRASEng->PhoneEntries(i)->EntryName());
            shown.push_back(displayEntryName(names.back()));
        }
        const std::vector<QListWidgetItem*> items = addAllSorted(lstConnections, shown);
        for (int i = 0; i < count; ++i) {
            items[static_cast<std::size_t>(i)]->setData(Qt::UserRole, i);
            setEntryName(items[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i)]);
        }
        // The line that is up, whoever placed it, shows with the window.
        if (statusLine_) {
            statusLine_->tick();
            if (!lineNotifier_) tmrLineStatus->start();
        }
    } catch (const ras::RaisedError& error) {
        d.setMousePointer(desktop::vbDefault);
        // The box says the error's number and description. "RAS Failure" alone does not tell a
        // user what went wrong, so its detail gives the system's text for the recorded RAS
        // code (a damaged phonebook, say) and why the stand-in could not do it (a refused
        // folder, a full disk), where it knows.
        const QString text = QString::number(error.Number) + QLatin1Char(' ') +
                             QString::fromStdString(error.Description);
        QStringList detail;
        if (const QString rasText = startupRasText(error); !rasText.isEmpty()) detail << rasText;
        if (const std::string& why = win32::failureDetail(); !why.empty())
            detail << QString::fromStdString(why);
        d.MsgBox(text, desktop::vbOKCritical, {}, detail.join(QStringLiteral("\n\n")));
        endProgram();
        return false;
    }

    // 7. The default connection and Close on Connection.
    const std::string defaultName = readDefaultConnection();
    mnuOptClose->setChecked(autoSetting(readSetting(structure, autoKey)));

    // 8. The default connection, or else the first, is selected.
    if (lstConnections->count() > 0) {
        int row = 0;
        for (int i = 0; i < lstConnections->count(); ++i) {
            if (entryName(lstConnections->item(i)) == defaultName) {
                row = i;
                break;
            }
        }
        lstConnections->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    } else {
        // 9. Nothing to list: offer to add a connection.
        OfferAddAtStartup();
    }
    return !programEnded;
}

void FrmMain::CheckPrevInstance() {
    auto& d = desktop::desktop();
    if (!d.prevInstance()) return;
    d.MsgBox(desktop::appTitle() + QStringLiteral(" is already Running"), desktop::vbOKExclamation);

    // From here every step is tried and a failing one is skipped without a word: the steps
    // raise nothing, and whether the running instance came forward is not looked at.
    const QString title = desktop::appTitle();
    desktop::setAppTitle(QStringLiteral("... duplicate instance."));
    setWindowTitle(QStringLiteral("... duplicate instance."));
    d.activateRunningInstance(title);
    endProgram();
}

void FrmMain::lstConnections_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    if (!connection) return;
    lstNumbers->clear();
    const std::string section = entryName(connection);
    lstNumbers->addItems(listedNumbers(section));
    mnuConnDefault->setChecked(readDefaultConnection() == section);
}

void FrmMain::mnuTextFile_Click(int index) {
    // Every step is tried; a failing one is skipped without a word. Only the start can fail,
    // and it says so with the task id 0 (a start that fails counts as 0).
    if (index < 0 || static_cast<std::size_t>(index) >= mnuTextFile.size()) return;
    const QAction* item = mnuTextFile[static_cast<std::size_t>(index)];
    QString name = item->data().toString();
    if (name.isEmpty()) name = item->text().mid(item->text().indexOf(QLatin1Char(' ')) + 1);
    const QString path = QString::fromStdString(strAppPath) + name;
    const qint64 taskId = desktop::desktop().Shell(QStringLiteral("NOTEPAD.EXE"), {path});
    if (taskId == 0) {
        // What to install is the box's detail, below its own text.
        desktop::desktop().MsgBox(
            QStringLiteral("Can't open ") + path + QStringLiteral(" with Notepad"),
            desktop::vbOKOnly, {},
            QCoreApplication::translate("shell", shell::missingEditorAdvice()));
    }
}

void FrmMain::mnuExit_Click() { Unload(); }

void FrmMain::Unload() {
    endProgram();
    hide();
}

void FrmMain::drawDialPicture() {
    Picture1->setPixmap(dialPicture(Picture1->size(), Picture1->palette(), cmdDial->hasFocus()));
}

void FrmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    Unload();
}

// Every way to dial presses cmdDial, so that none dials while the button is disabled (a dial
// under way).
bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == cmdDial && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        drawDialPicture();
        return QMainWindow::eventFilter(watched, event);
    }
    // A theme switched while the program runs (a dark palette, another style) reaches the
    // picture last, once its palette is the new one: it is drawn again in those colours.
    if (watched == Picture1 && (type == QEvent::PaletteChange || type == QEvent::StyleChange)) {
        drawDialPicture();
        return QMainWindow::eventFilter(watched, event);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QMainWindow::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    if (watched == Picture1) {
        // A double-click is one click, as on Windows: the release that ends it is no click.
        if (type == QEvent::MouseButtonDblClick) {
            Picture1->setProperty("inDoubleClick", true);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            const bool second = Picture1->property("inDoubleClick").toBool();
            Picture1->setProperty("inDoubleClick", false);
            if (!second && Picture1->rect().contains(mouse->position().toPoint())) cmdDial->click();
        }
        return false;
    }

    QMenu* popup = nullptr;
    if (watched == lstConnections->viewport()) popup = mnuConnections;
    if (watched == lstNumbers->viewport()) popup = mnuPhone;
    if (!popup) return QMainWindow::eventFilter(watched, event);

    if (mouse->button() == Qt::RightButton) {
        // The right button leaves the selection alone; its release pops up the menu.
        if (type == QEvent::MouseButtonRelease) popup->popup(mouse->globalPosition().toPoint());
        return true;
    }
    if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
        // Qt has selected the item with the first click; the double-click dials.
        cmdDial->click();
        return true;
    }
    return false;
}

// The handlers that run a command class: each gets the part of the window it works on.
namespace {

ConnectionCommands connectionCommands(FrmMain& w) {
    return ConnectionCommands({w.lstConnections, w.lstNumbers, w.mnuConnDefault, w.mnuOptClose,
                               &w.objRASEng,
                               [&w](const ras::RaisedError& e) { w.fcnErrorHandler(e); },
                               [&w] { w.mnuConnName_Click(); },
                               [&w] {
                                   if (!w.statusLine()) return;
                                   w.statusLine()->invalidate();
                                   w.tmrLineStatus_Timer();
                               }});
}

DialogCommands dialogCommands(FrmMain& w) {
    return DialogCommands({w.lstConnections, &w.objRASEng,
                           [&w](const ras::RaisedError& e) { w.fcnErrorHandler(e); },
                           [&w] { w.lstConnections_Click(); }});
}

PhoneCommands phoneCommands(FrmMain& w) {
    return PhoneCommands({w.lstConnections, w.lstNumbers, w.mnuPhoneEdit, w.mnuPhoneRemove,
                          w.mnuPhoneUp, w.mnuPhoneDown});
}

DialRun dialRun(FrmMain& w) {
    return DialRun({w.lstConnections, w.lstNumbers, w.cmdDial, w.mnuOptClose, &w.objRASEng,
                    [&w](const ras::RaisedError& e) { w.fcnErrorHandler(e); },
                    [&w] { w.Unload(); }});
}

}  // namespace

void FrmMain::OfferAddAtStartup() { connectionCommands(*this).OfferAddAtStartup(); }
void FrmMain::mnuConnAdd_Click() { connectionCommands(*this).mnuConnAdd_Click(); }
void FrmMain::mnuConnEdit_Click() { connectionCommands(*this).mnuConnEdit_Click(); }
void FrmMain::mnuConnDelete_Click() { connectionCommands(*this).mnuConnDelete_Click(); }
void FrmMain::mnuConnDefault_Click() { connectionCommands(*this).mnuConnDefault_Click(); }
void FrmMain::mnuOptClose_Click() { connectionCommands(*this).mnuOptClose_Click(); }
void FrmMain::mnuConnHangUp_Click() { connectionCommands(*this).mnuConnHangUp_Click(); }
void FrmMain::mnuConnStatus_Click() { connectionCommands(*this).mnuConnStatus_Click(); }
void FrmMain::mnuConnHistory_Click() { connectionCommands(*this).mnuConnHistory_Click(); }

void FrmMain::tmrLineStatus_Timer() {
    if (statusLine_) statusLine_->tick();
}

void FrmMain::mnuAbout_Click() { dialogCommands(*this).mnuAbout_Click(); }
void FrmMain::mnuConnName_Click() { dialogCommands(*this).mnuConnName_Click(); }
void FrmMain::mnuConnPrefix_Click() { dialogCommands(*this).mnuConnPrefix_Click(); }

void FrmMain::mnuPhone_Open() { phoneCommands(*this).mnuPhone_Open(); }
void FrmMain::mnuPhoneAdd_Click() { phoneCommands(*this).mnuPhoneAdd_Click(); }
void FrmMain::mnuPhoneEdit_Click() { phoneCommands(*this).mnuPhoneEdit_Click(); }
void FrmMain::mnuPhoneRemove_Click() { phoneCommands(*this).mnuPhoneRemove_Click(); }
void FrmMain::mnuPhoneUp_Click() { phoneCommands(*this).mnuPhoneUp_Click(); }
void FrmMain::mnuPhoneDown_Click() { phoneCommands(*this).mnuPhoneDown_Click(); }

void FrmMain::mnuStartup_Click() { StartupCommand().mnuStartup_Click(); }

void FrmMain::mnuOptRedial_Click() { RedialCommand().mnuOptRedial_Click(); }

void FrmMain::cmdDial_Click() {
    // A connection without numbers would dial nothing, without a word: it says what to do.
    if (QListWidgetItem* connection = selectedItem(lstConnections);
        connection && lstNumbers->count() == 0) {
        desktop::desktop().MsgBox(
            tr("%1 has no phone number to dial.\n\nAdd one with Phone Numbers, Add (or a right "
               "click in the list of phone numbers), then press Dial again.")
                .arg(connection->text()),
            desktop::vbOKExclamation);
        return;
    }
    dialRun(*this).run();
}

FrmMain& frmMain() {
    if (!theWindow) theWindow = new FrmMain;
    return *theWindow;
}

bool frmMainExists() { return theWindow != nullptr; }

void destroyFrmMain() {
    delete theWindow;
    theWindow = nullptr;
}

void setProgramEnd(std::function<void()> end) { programEnd() = std::move(end); }

void setStatusLineShown(bool shown) { statusLineShown = shown; }

}  // namespace ui
