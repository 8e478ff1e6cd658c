// The one rule for reading a Windows list box from a QListWidget: which item is selected,
// its row (the list's ListIndex) and its text, and where a sorted list box puts a new item.
#pragma once

#include <QString>

class QListWidget;
class QListWidgetItem;

namespace ui {

// The selected item: the current item when it is selected, else the first selected one; null
// when nothing is selected (a current item alone does not count).
QListWidgetItem* selectedItem(const QListWidget* list);
// The row of the selected item (the list's ListIndex), or -1 when nothing is selected.
int listIndex(const QListWidget* list);
// The selected item's text (the list's Text); empty when nothing is selected.
QString listText(const QListWidget* list);

// Adds `text` where a sorted Windows list box puts it: ordered without regard to letter
// case, after the items that compare equal. Returns the new item.
QListWidgetItem* addSorted(QListWidget* list, const QString& text);

}  // namespace ui
