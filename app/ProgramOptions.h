// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version of the windowed programs (Telvane, Traylark). Both are answered
// before the application object is made, so they work where there is no display (an
// installed copy read over ssh, a package's build); the rest of the command line is checked
// once QApplication has taken its own options (-platform, -style ...) out of it. The help
// speaks the user's language, as the program does.
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace app {

// Adds --help and --version to `parser` and answers them (and --help-all, the help with Qt's
// own options) when the command line asks: the text is printed and 0 is the exit status. -1
// when none is asked for and the program goes on. `description` is the program's text for
// --help in English, marked for translation with QT_TRANSLATE_NOOP under the program's name
// (`name`) as its context.
int answerHelpOrVersion(int argc, char** argv, QCommandLineParser& parser, const QString& name,
                        const QString& version, const char* description);

// Checks the command line left after QApplication's options: an unknown option or argument
// prints the error and gives 2; -1 when the program goes on. The translations are installed
// by then, so the error speaks the user's language.
int refuseUnknownArguments(QCommandLineParser& parser);

}  // namespace app
