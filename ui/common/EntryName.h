// SPDX-License-Identifier: GPL-3.0-or-later
// A connection's name is its phonebook entry's name as bytes: any ANSI byte string names an
// entry, valid UTF-8 or not. The connection list shows the name readably and keeps the exact
// bytes with the item; every RAS call and every Telvane.ini section takes those bytes.
#pragma once

#include <QString>
#include <string>

class QListWidget;
class QListWidgetItem;

namespace ui {

// The name as the list shows it: valid UTF-8 as its text, every other byte as \xNN.
QString displayEntryName(const std::string& name);

// Keeps the exact bytes with a connection item.
void setEntryName(QListWidgetItem* item, const std::string& name);
// The bytes of a connection item: those kept with it, else its text in UTF-8.
std::string entryName(const QListWidgetItem* item);
// The bytes of the list's selected connection; empty when none is selected.
std::string selectedEntryName(const QListWidget* list);

}  // namespace ui
