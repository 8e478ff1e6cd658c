// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Desktop.h"

#include "platform/desktop/QtDesktop.h"

namespace desktop {

namespace {

// Hands out the installed desktop, or else a Qt one built on first use.
Desktop* installed = nullptr;

// Built on first call, so static initialisers elsewhere can use it.
QString& titleStore() {
    static QString title = QStringLiteral("Telvane - Linkwright");
    return title;
}

}  // namespace

Desktop& desktop() {
    if (installed) return *installed;
    static QtDesktop qtDesktop;
    return qtDesktop;
}

// Nothing here deletes d, so it must stay alive while installed.
void installDesktop(Desktop* d) { installed = d; }

QString appTitle() { return titleStore(); }

void setAppTitle(const QString& title) { titleStore() = title; }

}  // namespace desktop
