// SPDX-License-Identifier: GPL-3.0-or-later
// The user interface's side of the object model's window hooks: the dial progress window,
// the mouse pointer and pending events, installed once at start-up.
#pragma once

namespace ui {
void installDialHost();
}  // namespace ui
