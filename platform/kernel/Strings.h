// SPDX-License-Identifier: GPL-3.0-or-later
// lstrcpyA as on Windows: an unbounded copy including the terminator. Bounded copies into
// fixed fields are win32::copyToField (platform/win32/Ansi.h).
#pragma once

// Copies `source` with its terminator into `dest` and returns `dest`; null when either is null.
char* lstrcpyA(char* dest, const char* source);
