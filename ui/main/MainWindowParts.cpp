/*
 * Stateless helpers for the main window's lists and settings; the settings pair reads strIniFile
 * at each call.
 */
#include "ui/main/MainWindowParts.h"

#include <QListWidget>

#include "settings/Settings.h"

namespace settings {}  // namespace settings

namespace ui {

using namespace settings;

QListWidgetItem* selectedItem(QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

QListWidgetItem* addSorted(QListWidget* list, const QString& text) {
    // Binary search for the first item greater than the text, so the list must already be in this
    // order. With apple, Bob, bob, cat and the text BOB, row 2 compares equal and row 3 greater,
    // so BOB goes in at row 3.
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

QString readSetting(const QString& section, const QString& key) {
    return QString::fromStdString(
        ReadIniValue(strIniFile, section.toStdString(), key.toStdString()));
}

void writeSetting(const QString& section, const QString& key, const QString& value) {
    WriteIniValue(strIniFile, section.toStdString(), key.toStdString(), value.toStdString());
}

}  // namespace ui
