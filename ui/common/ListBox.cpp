#include "ui/common/ListBox.h"

#include <QListWidget>

namespace ui {

QListWidgetItem* selectedItem(const QListWidget* list) {
    QListWidgetItem* current = list->currentItem();
    if (current && current->isSelected()) return current;
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

int listIndex(const QListWidget* list) {
    const QListWidgetItem* item = selectedItem(list);
    return item ? list->row(item) : -1;
}

QString listText(const QListWidget* list) {
    const QListWidgetItem* item = selectedItem(list);
    return item ? item->text() : QString();
}

QListWidgetItem* addSorted(QListWidget* list, const QString& text) {
    int lo = 0, hi = list->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (QString::compare(list->item(mid)->text(), text, Qt::CaseInsensitive) <= 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    auto* item = new QListWidgetItem(text);
    list->insertItem(lo, item);
    return item;
}

}  // namespace ui
