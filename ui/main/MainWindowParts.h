// Helpers that the main window's files share: the selected item of a list, the sorted insert
// of a Windows sorted list box, and the settings access with the program's settings path.
#pragma once

#include <QString>

class QListWidget;
class QListWidgetItem;

namespace ui {

// The selected item, or null when nothing is selected (a current item alone does not count).
QListWidgetItem* selectedItem(QListWidget* list);

// Adds `text` where a sorted Windows list box puts it: ordered without regard to letter
// case, after the items that compare equal. Returns the new item.
QListWidgetItem* addSorted(QListWidget* list, const QString& text);

QString readSetting(const QString& section, const QString& key);
void writeSetting(const QString& section, const QString& key, const QString& value);

}  // namespace ui
