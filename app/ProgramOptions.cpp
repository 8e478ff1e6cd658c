#include "app/ProgramOptions.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace app {

int answerHelpOrVersion(int argc, char** argv, QCommandLineParser& parser, const QString& name,
                        const QString& version) {
    // Qt's own options are words behind one dash ("-stylesheet"), never bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Qt's options are unknown here; only whether help or version is asked for counts.
    (void)parser.parse(arguments);
    if (!parser.isSet(help) && !parser.isSet(versionOption)) return -1;

    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    const QString text = parser.isSet(help) ? parser.helpText() : name + ' ' + version + '\n';
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

int refuseUnknownArguments(QCommandLineParser& parser) {
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n",
                     qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    return -1;
}

}  // namespace app
