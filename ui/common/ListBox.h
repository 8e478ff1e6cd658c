// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for reading a Windows list box from a QListWidget: which item is selected,
// its row (the list's ListIndex) and its text, where a sorted list box puts a new item, and a
// list widget that keeps its selection as a Windows list box does.
#pragma once

#include <QListWidget>
#include <QString>
#include <vector>

namespace ui {

// A single-selection list that never deselects on the user's account: a click on the white
// space below the items, a Ctrl-click or Ctrl+Space on the selected item leave the selection as
// it is. The program itself still clears or moves it.
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
};

// The selected item: the current item when it is selected, else the first selected one; null
// when nothing is selected (a current item alone does not count).
QListWidgetItem* selectedItem(const QListWidget* list);
// The row of the selected item (the list's ListIndex), or -1 when nothing is selected.
int listIndex(const QListWidget* list);
// The selected item's text (the list's Text); empty when nothing is selected.
QString listText(const QListWidget* list);
// Leaves the list with no selected and no current item (a removed item's neighbour would
// otherwise inherit the selection).
void clearListSelection(QListWidget* list);

// Adds `text` where a sorted Windows list box puts it: ordered by the user's locale without
// regard to letter case, after the items that compare equal. Returns the new item.
QListWidgetItem* addSorted(QListWidget* list, const QString& text);
// The same for many texts at once, as if each were added in turn; the items in the order of
// `texts`. A whole phonebook fills the list this way at start-up.
std::vector<QListWidgetItem*> addAllSorted(QListWidget* list, const std::vector<QString>& texts);

}  // namespace ui
