// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/ListBox.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace ui {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every item is one line of the list's font: the list need not measure each of them, which
    // a phonebook of hundreds of entries would otherwise pay for at start-up.
    setUniformItemSizes(true);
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
// Latin script, in which an accented letter sorts beside its base letter, not after Z. Made
// once per locale: a collator is costly to build, and a fill adds every entry in turn.
const QCollator& listCollator() {
    static QString madeFor;
    static QCollator collator;
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (madeFor != locale.name() || madeFor.isEmpty()) {
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        madeFor = locale.name();
    }
    return collator;
}

}  // namespace

QListWidgetItem* addSorted(QListWidget* list, const QString& text) {
    const QCollator& collator = listCollator();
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

std::vector<QListWidgetItem*> addAllSorted(QListWidget* list, const std::vector<QString>& texts) {
    std::vector<QListWidgetItem*> items(texts.size(), nullptr);
    if (list->count() > 0) {
        for (std::size_t i = 0; i < texts.size(); ++i) items[i] = addSorted(list, texts[i]);
        return items;
    }
    // One sort key a text instead of a collation per comparison; a stable sort keeps texts
    // that compare equal in the order they came, as adding them in turn would.
    const QCollator& collator = listCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts) keys.push_back(collator.sortKey(text));
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return keys[a].compare(keys[b]) < 0;
    });
    for (const std::size_t i : order) {
        items[i] = new QListWidgetItem(texts[i]);
        list->addItem(items[i]);
    }
    return items;
}

}  // namespace ui
