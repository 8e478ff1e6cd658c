// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-logon: run by the desktop session at login through its autostart entry; starts the
// shortcuts of the Startup folder that the registry names, as the Windows shell does. The
// runner itself lies in platform/shell.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/shell/LogonRunner.h"
#include "platform/win32/ErrorCodes.h"
#include "translations/Translations.h"

namespace {
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The text of the REG_SZ value "StartUp" of the Shell Folders key, up to its first NUL; ""
// when the key or the value is missing or the value is no string.
std::string registeredStartupFolder() {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::string folder;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, "StartUp", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        std::string buffer(size, '\0');
        DWORD cb = size;
        if (RegQueryValueExA(key, "StartUp", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &cb) == ERROR_SUCCESS) {
            folder = buffer.substr(0, std::min<std::size_t>(cb, buffer.find('\0')));
        }
    }
    RegCloseKey(key);
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvane-logon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION));
    // Its --help speaks the user's language, as Telvane does.
    i18n::installTranslations();
    constexpr i18n::Said<QString> said{"telvane-logon"};
    QCommandLineParser parser;
    parser.setApplicationDescription(said(QT_TRANSLATE_NOOP(
        "telvane-logon",
        "Starts the shortcuts of Telvane's Startup folder: Telvane or Traylark, as chosen in\n"
        "Telvane's Startup Options. Your desktop session runs it when you log in, through the\n"
        "autostart entry telvane-logon.desktop, which the Startup Options write.")));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption root(
        QStringLiteral("system-root"),
        said(QT_TRANSLATE_NOOP("telvane-logon",
                               "Uses FOLDER as the system root instead of the user's own.")),
        QStringLiteral("FOLDER"));
    parser.addOption(root);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString problem =
            parser.errorText().isEmpty()
                ? said(QT_TRANSLATE_NOOP("telvane-logon", "unexpected argument '%1'"))
                      .arg(parser.positionalArguments().constFirst())
                : parser.errorText();
        std::cerr << "telvane-logon: " << problem.toStdString()
                  << "\nusage: telvane-logon [--system-root FOLDER]\n";
        return 2;
    }
    // The help with Qt's own options; process() prints it and ends the program.
    if (parser.isSet(QStringLiteral("help-all"))) parser.process(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::cout << parser.helpText().toStdString();
        return 0;
    }
    if (parser.isSet(version)) {
        std::cout << "telvane-logon " << TELVANE_VERSION << "\n";
        return 0;
    }
    if (parser.isSet(root)) {
        ::setenv("TELVANE_SYSTEM_ROOT", parser.value(root).toLocal8Bit().constData(), 1);
    }
    const std::string folder = registeredStartupFolder();
    if (folder.empty()) {
        std::cerr << "telvane-logon: the registry names no Startup folder; nothing started\n";
        return 0;
    }
    const shell::LogonResult result = shell::runStartupFolder(folder, std::cerr);
    return result.skipped == 0 ? 0 : 1;
}
