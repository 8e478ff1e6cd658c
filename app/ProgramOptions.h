// --help and --version of the windowed programs (Telvane, Traylark). Both are answered
// before the application object is made, so they work where there is no display (an
// installed copy read over ssh, a package's build); the rest of the command line is checked
// once QApplication has taken its own options (-platform, -style ...) out of it.
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace app {

// Adds --help and --version to `parser` (whose description the caller set) and answers them
// when the command line asks: the text is printed and 0 is the exit status. -1 when neither
// is asked for and the program goes on.
int answerHelpOrVersion(int argc, char** argv, QCommandLineParser& parser, const QString& name,
                        const QString& version);

// Checks the command line left after QApplication's options: an unknown option or argument
// prints the error and gives 2; -1 when the program goes on.
int refuseUnknownArguments(QCommandLineParser& parser);

}  // namespace app
