// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-dial: dials a connection of the phonebook from the command line, with the argument
// shapes of the Windows command-line dialer, on the same object model as Telvane.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/binding/RasStandIn.h"
#include "app/dial/CommandLine.h"
#include "app/dial/DialCommand.h"
#include "app/dial/Password.h"
#include "platform/win32/Wipe.h"
#include "translations/Translations.h"

namespace {

void onStopSignal(int) { dialcli::requestStop(); }
void onBrokenPipe(int) { dialcli::requestStop(dialcli::StopCause::OutputClosed); }

// Ctrl+C, a closed terminal, a kill, or an output nobody reads any more (telvane-dial X |
// head -1) end the call being set up instead of leaving it behind. No SA_RESTART: a password
// prompt waiting on the terminal returns at once. A handler, not SIG_IGN, for SIGPIPE: the
// programs started from here (the service, pppd) get theirs back.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    action.sa_handler = onBrokenPipe;
    sigaction(SIGPIPE, &action, nullptr);
}

// A standard descriptor the program was started without is /dev/null, as for output sent
// there: else the next file or socket opened (the line to the service) would take its number,
// and the dial's lines would be written into it.
void openStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        } else if (opened == fd) {
            // Inherited by the programs started from here, as the descriptor it stands for.
            ::fcntl(fd, F_SETFD, 0);
        }
    }
}

const char* const kDescription = QT_TRANSLATE_NOOP(
    "telvane-dial",
    "Dials a dial-up connection of the phonebook and waits until it is connected, printing\n"
    "each state of the call on a line.\n"
    "\n"
    "  telvane-dial NAME [USER [PASSWORD|*]] [/PHONE:NUMBER]   dial NAME\n"
    "  telvane-dial NAME /DISCONNECT                           hang NAME up\n"
    "  telvane-dial                                            list the connections up\n"
    "  telvane-dial --status [NAME]                            show their figures\n"
    "\n"
    "Without USER the account kept for NAME is used; with USER alone, the password kept for\n"
    "that user. * asks for the password without showing it (or reads a line from standard\n"
    "input when that is no terminal); a password given as an argument can be seen by other\n"
    "users of the machine. Without /PHONE: the numbers of NAME in Telvane.ini are dialled in\n"
    "order behind their prefix, moving on to the next on a busy line, as Telvane does, with\n"
    "the pause and the attempt limit of its Redial Settings ([Redial] Pause= and Attempts=).\n"
    "Ctrl+C, or standard output closed (telvane-dial NAME | head -1), hangs up the call being\n"
    "set up.\n"
    "\n"
    "Exit status: 0 when connected (or hung up, or listed); for a failure the RAS code less\n"
    "600 (676, the line is busy, exits 76; 631, stopped, 31; 638, --timeout ran out, 38), and\n"
    "255 for other codes and for arguments that fit no shape. The code and its text are\n"
    "written to standard error.");

constexpr i18n::Said<QString> said{"telvane-dial"};

}  // namespace

int main(int argc, char** argv) {
    // A password may be held from the first moment (the command line, the prompt, the kept
    // one): no core file and no tracer by other processes of the user get at it.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    openStandardDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    const dialcli::Request request = dialcli::readArguments(args);

    // A password from the command line is taken out of it at once, so that it stays visible
    // to other processes no longer than the start took.
    std::string password;
    if (request.passwordIndex > 0 && request.passwordIndex < argc) {
        char* given = argv[request.passwordIndex];
        password.reserve(dialcli::kMaxPassword);
        password.assign(given);
        std::memset(given, 'x', std::strlen(given));
        win32::wipe(args[static_cast<std::size_t>(request.passwordIndex) - 1]);
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvane-dial"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION));
    // The help and our own sentences speak the user's language, the states of a call and
    // the system's texts for its codes stay as they stand.
    i18n::installTranslations();

    QCommandLineParser parser;
    // "-t" and "--terse" alike, as readArguments reads them; no bundled letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(said(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("status")},
        said(QT_TRANSLATE_NOOP("telvane-dial",
                               "Shows the figures of each connection up (of NAME alone when "
                               "given): device, number, time online, speed, addresses, DNS "
                               "servers and bytes."))));
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("t"), QStringLiteral("terse")},
        said(QT_TRANSLATE_NOOP("telvane-dial",
                               "Writes lines of fields for scripts, separated by ':' (a ':' in "
                               "a field as \\:, a backslash as \\\\), without decoration."))));
    parser.addOption(QCommandLineOption(
        QStringList{QStringLiteral("timeout")},
        said(QT_TRANSLATE_NOOP("telvane-dial",
                               "Ends the dial, all its attempts, when it is not connected "
                               "within SECONDS, and hangs up the call being set up (exit "
                               "status 38).")),
        QStringLiteral("SECONDS")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("transcript"),
        said(QT_TRANSLATE_NOOP("telvane-dial",
                               "Writes what the modem and pppd said on the call to FILE, to "
                               "attach to a bug report (a call on a serial line).")),
        QStringLiteral("FILE")));
    parser.addPositionalArgument(
        QStringLiteral("NAME"),
        said(QT_TRANSLATE_NOOP("telvane-dial", "The connection: a phonebook entry's name.")),
        QStringLiteral("[NAME"));
    parser.addPositionalArgument(QStringLiteral("USER"),
                                 said(QT_TRANSLATE_NOOP("telvane-dial", "The user name.")),
                                 QStringLiteral("[USER"));
    parser.addPositionalArgument(
        QStringLiteral("PASSWORD"),
        said(QT_TRANSLATE_NOOP("telvane-dial", "The password, or * to be asked for it.")),
        QStringLiteral("[PASSWORD|*]]]"));
    parser.addPositionalArgument(
        QStringLiteral("/PHONE:NUMBER"),
        said(QT_TRANSLATE_NOOP("telvane-dial", "Dials NUMBER once instead of the listed ones.")),
        QStringLiteral("[/PHONE:NUMBER]"));
    parser.addPositionalArgument(
        QStringLiteral("/DISCONNECT"),
        said(QT_TRANSLATE_NOOP("telvane-dial", "Hangs the connection up (also /D).")),
        QStringLiteral("[/DISCONNECT]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        win32::wipe(password);
        std::cerr
            << "telvane-dial: " << parser.errorText().toStdString() << "\n"
            << said(QT_TRANSLATE_NOOP("telvane-dial", "Try 'telvane-dial --help'.")).toStdString()
            << "\n";
        return 255;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // The help with Qt's own options; process() prints it and ends the program.
        win32::wipe(password);
        parser.process(QCoreApplication::arguments());
    }
    if (parser.isSet(help)) {
        std::cout << parser.helpText().toStdString();
        return 0;
    }
    if (parser.isSet(version)) {
        std::cout << "telvane-dial " << TELVANE_VERSION << "\n";
        return 0;
    }
    if (!request.problem.empty()) {
        win32::wipe(password);
        QString problem = said(request.problem.c_str());
        if (!request.problemArgument.empty())
            problem = problem.arg(QString::fromStdString(request.problemArgument));
        std::cerr
            << "telvane-dial: " << problem.toStdString() << "\n"
            << said(QT_TRANSLATE_NOOP("telvane-dial", "Try 'telvane-dial --help'.")).toStdString()
            << "\n";
        return 255;
    }
    if (request.password == dialcli::Request::Password::Given) {
        std::cerr << "telvane-dial: "
                  << said(QT_TRANSLATE_NOOP("telvane-dial",
                                            "warning: a password given on the command line can be "
                                            "seen by other users of this machine; give * to be "
                                            "asked for it instead."))
                         .toStdString()
                  << "\n";
    }

    catchStopSignals();
    app::bindStandInClientRas();
    const dialcli::Outcome outcome =
        dialcli::runRequest(request, password, std::cout, std::cerr, STDOUT_FILENO);
    std::cout.flush();
    return dialcli::exitStatusFor(outcome.code);
}
