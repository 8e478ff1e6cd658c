// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramOptions.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "translations/Translations.h"

namespace app {

namespace {

// The options of a windowed program; Qt's translation of their own texts applies when it is
// installed before this runs.
void describe(QCommandLineParser& parser, const QString& name, const char* description) {
    // Qt's own options are words behind one dash ("-stylesheet"), never bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QCoreApplication::translate(name.toUtf8().constData(), description));
    parser.addHelpOption();
    parser.addVersionOption();
}

}  // namespace

int answerHelpOrVersion(int argc, char** argv, QCommandLineParser& parser, const QString& name,
                        const QString& version, const char* description) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser asked;
    describe(asked, name, description);
    // Qt's options are unknown here; only whether help or version is asked for counts.
    (void)asked.parse(arguments);
    const bool helpAll = asked.isSet(QStringLiteral("help-all"));
    const bool help = helpAll || asked.isSet(QStringLiteral("help"));
    if (!help && !asked.isSet(QStringLiteral("version"))) {
        describe(parser, name, description);
        return -1;
    }

    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    i18n::installTranslations();
    describe(parser, name, description);
    // The help with Qt's own options; process() prints it and ends the program.
    if (helpAll) parser.process(arguments);
    (void)parser.parse(arguments);
    const QString text = help ? parser.helpText() : name + ' ' + version + '\n';
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    i18n::removeTranslations();
    return 0;
}

int refuseUnknownArguments(QCommandLineParser& parser) {
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(QCoreApplication::translate("app", "unexpected argument '%1'")
                                    .arg(parser.positionalArguments().constFirst())));
        return 2;
    }
    return -1;
}

}  // namespace app
