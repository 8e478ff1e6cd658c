// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs as the Windows shell does, without a command interpreter: an argument
// vector, never a command string. "NOTEPAD.EXE file" opens the file in the desktop's text
// editor; "Name.exe" is the installed executable "Name" of the program folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Starts `program` with `arguments` detached, in a normal window; gives the task id (the
// process id), or 0 when nothing could be started (no such program, or its exec failed).
// The program outlives the caller; its standard input and output are /dev/null and its
// standard error is the caller's (the user's journal at login).
//
// How `program` is found ("\" and "/" both separate folders, letter case ignored):
//  - a path naming an executable file: that file;
//  - "Name.exe" (any case), with or without a folder: an executable "Name" in that folder,
//    else in the program folder, else on PATH;
//  - "NOTEPAD.EXE" (or "notepad"), whose one argument is a file: the desktop's text editor
//    with that file, tried in this order: xdg-open; then $VISUAL, else $EDITOR (split at
//    blanks, no shell), directly when it is a graphical editor (gedit, kate, mousepad, code
//    ...), else inside the first terminal emulator found (x-terminal-emulator -e, then
//    gnome-terminal, konsole, xfce4-terminal, mate-terminal, kitty, alacritty, foot, xterm);
//    then the first of gnome-text-editor, gedit, kate, kwrite, mousepad, pluma, xed,
//    featherpad, leafpad found on PATH. A program text "NOTEPAD.EXE <file>" with no
//    arguments is read as the editor with the rest of the text as the one file, blanks kept.
std::int64_t startProgram(const std::string& program, const std::vector<std::string>& arguments);

// What to install when Notepad could not be started: a sentence for the failure box, in
// English; its translation is QCoreApplication::translate("shell", ...).
const char* missingEditorAdvice();

// The executable that `program` names by the rules above (not Notepad); "" when none.
std::string resolveProgram(const std::string& program);

// Starts the executable at `path` with argv[0] = path and the arguments, detached; the
// process id, or 0 when fork or exec failed.
std::int64_t spawnDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace shell
