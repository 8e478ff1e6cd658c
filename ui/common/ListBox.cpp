#include "ui/common/ListBox.h"

#include <QCollator>
#include <QLocale>

namespace ui {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    // White space selects nothing, so it must not clear either.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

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

void clearListSelection(QListWidget* list) {
    list->clearSelection();
    list->setCurrentItem(nullptr);
}

namespace {

// The user's locale; a user who chose none (the C locale) gets the common order of the
// Latin script, in which an accented letter sorts beside its base letter, not after Z.
QCollator listCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

QListWidgetItem* addSorted(QListWidget* list, const QString& text) {
    const QCollator collator = listCollator();
    int lo = 0, hi = list->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (collator.compare(list->item(mid)->text(), text) <= 0) {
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
