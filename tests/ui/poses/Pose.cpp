// SPDX-License-Identifier: GPL-3.0-or-later
// telvane_ui_pose [--dark] [--language=LOCALE] POSE: shows one window of the program in a state
// worth a picture and waits until it is ended, so that a screenshot of the display can be taken
// (retake-screenshots). --dark gives the windows a dark theme's palette; --language installs
// the translation for LOCALE (de_DE) from $TELVANE_BIN_DIR/translations, as the program does
// for its LANG.
// The windows are the real ones; the RAS table is scripted so that each state comes up at
// once. POSE: progress-dialing, progress-failed, progress-countdown, progress-redial (the
// window of the next number after a busy line, saying why it came), redial-limit,
// redial-settings, message-box, input-box, input-box-long (Add after a very long number),
// help-cannot-open (Help without an editor), main-window (the demonstration's connections with
// one up, its status line under the Dial picture), main-window-dial-focus (the same with the
// keyboard focus on the Dial button), status-dialog (the Status dialog of that
// connection), call-history (Connections, Call History over two days of calls, the real
// modem's call chosen, whose transcript Save Transcript offers); for a real
// modem, on modem emulators laid over the machine's ports: entry-modem-page (the entry
// dialog's Modem page), query-modem (Query Modem's answers), detect-modems (Detect's result
// over several ports), check-message (what a dial says on a machine whose kernel has no PPP);
// for a mobile-broadband stick: entry-mobile-page (the entry dialog's Mobile page),
// status-dialog-mobile (the Status dialog of a call on it), sim-pin (the SIM PIN dialog after
// a refused PIN).
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/kernel/Library.h"
#include "platform/modem/LineCheck.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/ProbeWindows.h"
#include "platform/shell/Start.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Programs.h"
#include "ras/RASEngine.h"
#include "settings/RedialSettings.h"
#include "settings/Settings.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/Palettes.h"
#include "translations/Translations.h"
#include "ui/dial/DialRun.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmCallHistory.h"
#include "ui/dialogs/frmRedial.h"
#include "ui/dialogs/frmSimPin.h"
#include "ui/dialogs/frmStatus.h"
#include "ui/main/frmMain.h"

namespace {

constexpr HRASCONN kCall = 0x1A2B;

// The system's own text for a RAS code, as the real client functions give it.
std::string systemText(DWORD code) {
    char text[256] = {};
    RasGetErrorStringA(code, text, sizeof text);
    return text;
}

void showProgress(testing_support::ScriptedRasApi& ras, DWORD state, DWORD error,
                  const char* number = "9, 555-0101") {
    testing_support::FakeConnection& call = ras.addConnection("Northwind Online", kCall);
    call.state = state;
    call.dwError = error;
    if (error != 0) ras.errorTexts[error] = systemText(error);
    ui::FrmAsyncDial& f = ui::frmAsyncDial();
    f.lblDialing->setText(QStringLiteral("Dialing: ") + QString::fromLatin1(number));
    f.Tag = QStringLiteral("1A2B");
    f.show();
    f.tmrGetConnStatus->stop();
    f.tmrGetConnStatus_Timer();
    f.tmrGetConnStatus->stop();
}

// A run of the dial sequence that reaches its limit for real: three numbers, every call
// request answered busy, three attempts allowed. Its message box stays up.
void showRedialLimit(testing_support::ScriptedRasApi& ras) {
    static QTemporaryDir folder;
    win32::overrideProgramFolder(folder.path().toStdString());
    initPaths();
    WriteRedialSettings(strIniFile, RedialSettings{3, 8, false, true});
    ras.addEntry("Northwind Online", "555-0100", "walker", "open sesame");
    ras.failEvery("RasDialA", ERROR_LINE_BUSY);
    static std::shared_ptr<ras::RASEngine> engine = std::make_shared<ras::RASEngine>();
    static QListWidget connections;
    static QListWidget numbers;
    static QPushButton dial;
    static QAction closeOnConnection(nullptr);
    auto* item = new QListWidgetItem(QStringLiteral("Northwind Online"));
    item->setData(Qt::UserRole, 0);
    connections.addItem(item);
    connections.setCurrentRow(0);
    for (const char* n : {" 555-0101", " 555-0102", " 555-0103"})
        numbers.addItem(QString::fromLatin1(n));
    numbers.setCurrentRow(0);
    QTimer::singleShot(0, [] {
        ui::DialRun({&connections, &numbers, &dial, &closeOnConnection, &engine,
                     [](const ras::RaisedError&) {}, [] {}})
            .run();
    });
}

// The demonstration's three connections, Northwind Online up since 10:32 today.
void demonstration(testing_support::ScriptedRasApi& ras) {
    for (const char* name : {"Hillside Internet", "Northwind Online", "Office Remote Access"})
        ras.addEntry(name);
    testing_support::FakeConnection& c = ras.addConnection("Northwind Online", kCall);
    c.deviceName = "Modem";
    // The demonstration's modem is the simulated one: its figures say so.
    c.mobileFlags = RASCD_Simulated;
    c.phoneNumber = "9, 555-0103";
    c.connectSpeed = 33600;
    c.connectedAtMs = static_cast<std::uint64_t>(
        QDateTime(QDate::currentDate(), QTime(10, 32, 5)).toMSecsSinceEpoch());
    c.connectDurationMs = (1 * 3600 + 14 * 60 + 9) * 1000;
    c.bytesKnown = true;
    c.bytesSent = 1113982;
    c.bytesReceived = 6681904;
    c.ipAddress = "10.64.64.64";
    c.serverIpAddress = "10.64.64.1";
    c.dnsAddress = "10.64.0.53";
    c.dnsAddress2 = "10.64.0.54";
    // The engine finds its RAS library where the service is installed.
    kernel::setServiceLookup([] { return std::string("telvane-rasman"); });
}

void showMainWindow(const QString& programFolder, bool dialFocused) {
    std::ofstream(QDir(programFolder).filePath(QStringLiteral("Telvane.ini")).toStdString())
        << "[Structure]\nAuto=False\nDefault=Northwind Online\n\n[Northwind Online]\n"
           "Prefix=9,\n0=555-0101\n1=555-0102\n2=555-0103\n";
    win32::overrideProgramFolder(programFolder.toStdString());
    ui::FrmMain& w = ui::frmMain();
    if (!w.Form_Load()) return;
    w.show();
    if (dialFocused) {
        // As a keyboard user who tabbed to the Dial button sees it: the frame round the picture.
        w.activateWindow();
        w.cmdDial->setFocus(Qt::TabFocusReason);
    }
}

// A morning's attempts and yesterday's evening: busy numbers, a call that stood for an hour,
// a real modem that did not answer, and a connection whose name is too long for its column.
void showCallHistory(testing_support::ScriptedRasApi& ras) {
    const auto at = [](int daysAgo, int hour, int minute) {
        return static_cast<std::uint64_t>(
            QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute, 12))
                .toMSecsSinceEpoch());
    };
    const char* const office = "Office Remote Access (Frankfurt, second ISDN channel)";
    ras.history = {
        {ERROR_LINE_BUSY, at(1, 21, 4), 0, "Northwind Online", "9, 555-0101", "Modem", "", ""},
        {0, at(1, 21, 5), 3725, "Northwind Online", "9, 555-0102", "Modem", "", ""},
        {ERROR_PORT_OR_DEVICE, at(0, 8, 2), 0, office, " 555-0140", "/dev/ttyUSB0",
         "the modem did not answer ATZ", "20240501-060212-4242-7"},
        {ERROR_LINE_BUSY, at(0, 10, 31), 0, "Northwind Online", "9, 555-0101", "Modem", "", ""},
        {0, at(0, 10, 32), 0, "Northwind Online", "9, 555-0102", "Modem", "", ""},
    };
    ras.transcripts["20240501-060212-4242-7"] = "telvane-transcript 1\nend\n";
    for (const DWORD code : {ERROR_LINE_BUSY, ERROR_PORT_OR_DEVICE})
        ras.errorTexts[code] = systemText(code);
    static ui::FrmCallHistory history({});
    history.Reload();
    // The real modem's call, which kept its line transcript: Save Transcript is offered.
    for (int row = 0; row < history.grdCalls->rowCount(); ++row) {
        if (history.grdCalls->item(row, ui::FrmCallHistory::Device)->text() ==
            QLatin1String("/dev/ttyUSB0"))
            history.grdCalls->selectRow(row);
    }
    history.show();
}

void showStatusDialog() {
    // Both live until the pose is ended, which runs no destructor.
    auto* engine = new ras::RASEngine();
    engine->Connections()->Count();
    auto* status = new ui::FrmStatus({engine->Connections(0), {}});
    status->tmrRefresh->stop();
    status->show();
}

// Modem emulators on real pseudo-terminals, as the machine's serial ports with udev's names.
std::vector<std::unique_ptr<testing_support::ModemEmulator>>& emulators() {
    static std::vector<std::unique_ptr<testing_support::ModemEmulator>> e;
    return e;
}

std::vector<rasdlg::DetectWindow::Port> emulatedPorts() {
    const std::pair<const char*, const char*> kinds[] = {
        {"U.S. Robotics 56K Faxmodem",
         "[Identity]\nATI=5601\nATI3=U.S. Robotics 56K Faxmodem V5.2\nAT+GMI=U.S. Robotics\n"
         "AT+GMM=56K Faxmodem\nAT+GMR=V5.2.12\n"},
        {"Conexant USB Modem", "[Modem]\nQuiet=yes\n[Identity]\nATI=Conexant HSF 56k Data\n"},
        {"", "[Modem]\nSilent=yes\n"},
        {"Zoom 2949L", "[Modem]\nAnswerSpeeds=9600\n[Identity]\nATI=Zoom 2949L 14400\n"}};
    std::vector<modem::TtyDevice> ttys;
    std::vector<rasdlg::DetectWindow::Port> ports;
    for (const auto& [name, rules] : kinds) {
        emulators().push_back(std::make_unique<testing_support::ModemEmulator>(rules));
        const std::string device = emulators().back()->device();
        ttys.push_back(modem::serialPortAt(device, name));
        ports.push_back({device, *name ? std::string(name) + " (" + device + ")" : device});
    }
    modem::setTtySource([ttys] { return ttys; });
    return ports;
}

// Shows a probe's window once its probe is over: the picture is of the answers.
void showWhenFinished(QWidget& window, std::function<bool()> finished) {
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, finished] {
        // The window's own clock shows the result on its first tick after the probe.
        if (!finished()) return;
        timer->stop();
        window.show();
    });
    timer->start(50);
}

void showEntryModemPage() {
    const auto ports = emulatedPorts();
    rasdlg::EntryDialog::Fields fields{"Northwind Online", "555-0101", ports[0].device, {}};
    namespace k = modem::keys;
    const auto set = [&](const char* key, const char* value) {
        for (std::size_t i = 0; i < k::kAll.size(); ++i) {
            if (std::string(k::kAll[i]) == key) fields.modem[i] = value;
        }
    };
    set(k::Speed, "57600");
    set(k::ResetString, "AT&F");
    set(k::Speaker, "on");
    set(k::SpeakerVolume, "low");
    set(k::IdleDisconnect, "10");
    static rasdlg::EntryDialog dialog(true, fields, {});
    dialog.findChild<QTabWidget*>("tabEntry")->setCurrentIndex(1);
    dialog.show();
}

// A stick's ports as udev names them; the Mobile page needs no modem behind them.
void stickPorts() {
    modem::setTtySource([] {
        return std::vector<modem::TtyDevice>{
            modem::serialPortAt("/dev/ttyUSB0", "Huawei Mobile Broadband"),
            modem::serialPortAt("/dev/ttyUSB2", "Huawei Mobile Broadband")};
    });
}

void showEntryMobilePage() {
    stickPorts();
    rasdlg::EntryDialog::Fields fields{"Telvane Mobile", "*99#", "/dev/ttyUSB0", {}};
    namespace k = modem::keys;
    const auto set = [&](const char* key, const char* value) {
        for (std::size_t i = 0; i < k::kAll.size(); ++i) {
            if (std::string(k::kAll[i]) == key) fields.modem[i] = value;
        }
    };
    set(k::MobileBroadband, "yes");
    set(k::Apn, "internet.telvane");
    set(k::StatusPort, "/dev/ttyUSB2");
    rasdlg::EntrySecrets secrets;
    secrets.simPin = "2468";
    static rasdlg::EntryDialog dialog(true, fields, {}, secrets);
    dialog.findChild<QTabWidget*>("tabEntry")->setCurrentIndex(2);
    dialog.show();
}

// A stick up since 14:02, on a 4G network with a fair signal, read before the dial.
void showMobileStatusDialog(testing_support::ScriptedRasApi& ras) {
    ras.addEntry("Telvane Mobile");
    testing_support::FakeConnection& c = ras.addConnection("Telvane Mobile", kCall);
    c.deviceName = "/dev/ttyUSB0";
    c.phoneNumber = "*99#";
    c.connectedAtMs = static_cast<std::uint64_t>(
        QDateTime(QDate::currentDate(), QTime(14, 2, 41)).toMSecsSinceEpoch());
    c.connectDurationMs = (0 * 3600 + 23 * 60 + 17) * 1000;
    c.bytesKnown = true;
    c.bytesSent = 2417730;
    c.bytesReceived = 31904566;
    c.ipAddress = "10.201.77.14";
    c.serverIpAddress = "10.64.64.64";
    c.dnsAddress = "10.74.210.210";
    c.dnsAddress2 = "10.74.210.211";
    c.mobileFlags = RASCD_Mobile;
    c.operatorName = "Telvane Net";
    c.signalQuality = 17;
    c.accessTech = 7;
    kernel::setServiceLookup([] { return std::string("telvane-rasman"); });
    showStatusDialog();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The translations are installed as the program's main() installs them: English (with its
    // plural forms) unless a language is asked for.
    const QByteArray bin = qgetenv("TELVANE_BIN_DIR");
    const QString folder = bin.isEmpty()
                               ? i18n::translationsFolder()
                               : QString::fromLocal8Bit(bin) + QStringLiteral("/translations");
    QLocale language(QLocale::English, QLocale::UnitedStates);
    QByteArray pose;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--dark") {
            QApplication::setPalette(uitest::darkPalette());
        } else if (argument.startsWith("--language=")) {
            language = QLocale(QString::fromLatin1(argument.mid(11)));
        } else if (pose.isEmpty()) {
            pose = argument;
        } else {
            pose.clear();
            break;
        }
    }
    if (pose.isEmpty()) {
        std::fprintf(stderr, "usage: telvane_ui_pose [--dark] [--language=LOCALE] POSE\n");
        return 2;
    }
    if (i18n::installTranslations(language, folder).language() != language.language()) {
        std::fprintf(stderr, "telvane_ui_pose: no translation for %s in %s\n",
                     qPrintable(language.name()), qPrintable(folder));
        return 2;
    }
    static desktop::QtDesktop qtDesktop;
    desktop::installDesktop(&qtDesktop);
    testing_support::ScriptedRasApi ras;
    installRasApi(&ras);

    if (pose == "progress-dialing") {
        showProgress(ras, RASCS_Authenticate, 0);
    } else if (pose == "progress-failed") {
        showProgress(ras, RASCS_ConnectDevice, ERROR_HARDWARE_FAILURE);
    } else if (pose == "progress-countdown") {
        // The second of ten attempts met a busy line; eight seconds to the third.
        ui::RedialPlan plan;
        plan.pauseSeconds = 8;
        plan.attempt = 2;
        plan.attempts = 10;
        ui::setRedialPlan(plan);
        showProgress(ras, RASCS_ConnectDevice, ERROR_LINE_BUSY);
    } else if (pose == "progress-redial") {
        // The first number was busy; with a pause set, the second's window says so.
        ui::RedialPlan plan;
        plan.pauseSeconds = 8;
        plan.attempt = 2;
        plan.attempts = 10;
        plan.redial = true;
        plan.reason = QCoreApplication::translate("ui::DialRun", "%1 was busy.")
                          .arg(QStringLiteral("9, 555-0101"));
        ui::setRedialPlan(plan);
        showProgress(ras, RASCS_Authenticate, 0, "9, 555-0102");
    } else if (pose == "redial-limit") {
        showRedialLimit(ras);
    } else if (pose == "redial-settings") {
        static ui::FrmRedial dialog;
        dialog.showSettings(RedialSettings{10, 8, true, true});
        dialog.show();
    } else if (pose == "message-box") {
        QTimer::singleShot(0, [] {
            // A short text under the application title: the box is as wide as its caption.
            desktop::desktop().MsgBox(QStringLiteral("555-0101 is already listed"));
        });
    } else if (pose == "input-box") {
        QTimer::singleShot(0, [] {
            desktop::desktop().InputBox(QStringLiteral("Enter New Phone Number"),
                                        QStringLiteral("Edit Phone Number"),
                                        QStringLiteral("555-0101"));
        });
    } else if (pose == "input-box-long") {
        QTimer::singleShot(0, [] {
            // Add, after a number of 300 digits: the prompt wraps and the box fits the screen.
            desktop::desktop().InputBox(
                QString(300, QLatin1Char('5')) +
                    QStringLiteral(" has been added.\n\nEnter New Phone Number for 'Northwind "
                                   "Online'"),
                QStringLiteral("Phone Number Entry"));
        });
    } else if (pose == "help-cannot-open") {
        QTimer::singleShot(0, [] {
            // Help without an editor: the fixed text, and what to install below it.
            desktop::desktop().MsgBox(
                QStringLiteral("Can't open /usr/share/telvane/Using Telvane.txt with Notepad"),
                desktop::vbOKOnly, {}, QString::fromUtf8(shell::missingEditorAdvice()));
        });
    } else if (pose == "main-window" || pose == "main-window-dial-focus") {
        demonstration(ras);
        static QTemporaryDir folder;
        showMainWindow(folder.path(), pose == "main-window-dial-focus");
    } else if (pose == "call-history") {
        showCallHistory(ras);
    } else if (pose == "status-dialog") {
        demonstration(ras);
        showStatusDialog();
    } else if (pose == "entry-modem-page") {
        showEntryModemPage();
    } else if (pose == "entry-mobile-page") {
        showEntryMobilePage();
    } else if (pose == "status-dialog-mobile") {
        showMobileStatusDialog(ras);
    } else if (pose == "sim-pin") {
        ui::FrmSimPin::Question q;
        q.entryName = QStringLiteral("Telvane Mobile");
        q.attemptsLeft = 2;
        q.refused = true;
        static ui::FrmSimPin dialog(q);
        dialog.show();
    } else if (pose == "query-modem") {
        const auto ports = emulatedPorts();
        static testing_support::TempDir locks;
        static rasdlg::QueryWindow window(ports[0].device, 115200, locks.path(), nullptr);
        showWhenFinished(window, [] { return window.finished(); });
    } else if (pose == "detect-modems") {
        const auto ports = emulatedPorts();
        static testing_support::TempDir locks;
        modem::DetectTiming timing;
        timing.answerMs = 300;
        static rasdlg::DetectWindow window(ports, "", locks.path(), timing, nullptr);
        showWhenFinished(window, [] { return window.finished(); });
    } else if (pose == "check-message") {
        const auto ports = emulatedPorts();
        modem::PppSettings ppp;
        ppp.program = "/bin/true";
        // The kernel's own device where it has none, as on the machine the pictures are
        // taken on; else a name no kernel has.
        ppp.kernelDevice = ::access("/dev/ppp", F_OK) != 0 ? "/dev/ppp" : "/dev/ppp-none";
        const auto problem = modem::checkLine(ports[0].device, ppp);
        const QString text = QString::fromStdString(systemText(ERROR_PORT_NOT_AVAILABLE)) +
                             QStringLiteral("\n\n") +
                             QString::fromStdString(problem ? problem->message : "");
        QTimer::singleShot(0, [text] {
            desktop::desktop().MsgBox(text, desktop::vbOKCritical, QStringLiteral("Error: 633"));
        });
    } else {
        std::fprintf(stderr, "telvane_ui_pose: no pose %s\n", pose.constData());
        return 2;
    }
    return QApplication::exec();
}
