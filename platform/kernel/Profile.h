// SPDX-License-Identifier: GPL-3.0-or-later
// GetPrivateProfileStringA and WritePrivateProfileStringA over real files, with the Windows
// private-profile semantics (see PLATFORM-NOTES.md); every write replaces the file atomically.
// A file read is parsed once and kept while it is unchanged, so every read sees the last
// write, also one that another process made a moment before (FileSnapshot.h).
//
// Paths accept `\` and `/` as separators. A name without any separator ("win.ini") lies in the
// system root, as a bare name lies in the Windows folder on Windows. Names match without
// regard to letter case, Unicode letters included (CaseFold.h). Text is bytes (UTF-8 on this
// platform); a NUL inside a value ends it.
#pragma once

#include <string>

#include "platform/win32/Win32Types.h"

// Copies the value of `key` in `section` into `buffer` and returns the number of characters
// copied (without the terminator). At most size-1 characters are copied, cut on a UTF-8
// character boundary, then a terminator; size 0 copies nothing and returns 0. A missing file,
// section or key gives `defaultValue` (null is "") with its trailing blanks removed, copied by
// the same rule; nothing is created. A null `key` lists the key names of the section, a null
// `section` the section names: each name NUL-terminated, then one more NUL; when the list does
// not fit it is cut and size-2 is returned. Does not change the last error.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* file);

// Sets `key` in `section` to `value`, creating the key, the section or the file when missing,
// and keeps every other line byte for byte. A null value deletes the key, a null key deletes
// the section. Returns nonzero on success; 0 with the last error set when the file or its
// folder is read-only (mode without the owner's write bit, enforced even for root: 5), the
// folder is missing (3), a name holds a line break or a key holds '=' or starts with '[' or ';'
// (87), or the file cannot be written (29, 39 for a full disk). A failed write leaves the
// file as it was.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file);

// The program's own settings file, <program folder>/Telvane.ini (win32::programFolder(), the
// name in any letter case), is redirected for an installed copy (win32::installedCopy(),
// whoever runs it, root included) and wherever the program folder cannot be written (no
// owner's write bit or no write access for this user), as Windows redirects a legacy
// program's writes under Program Files: writes go to $XDG_CONFIG_HOME/telvane/Telvane.ini
// (~/.config/telvane), a private folder made 0700, whose first write starts from the program
// folder's copy; reads take that file once it exists. No other file is redirected, and a
// read-only file in a writable folder stays a failed write.

namespace kernel {
// The path a profile function uses for `file`: `\` made `/`; a bare name in the system root.
std::string profilePath(const char* file);
// The file a profile write of `file` goes to now: profilePath(file), or the redirected file.
std::string profileWritePath(const char* file);
}  // namespace kernel
