// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/EntryName.h"

#include <QByteArray>
#include <QListWidgetItem>

#include "ui/common/ListBox.h"

namespace ui {

namespace {

// Item data beside the entry index (Qt::UserRole).
constexpr int kEntryNameRole = Qt::UserRole + 1;

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there starts
// none (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF,
// or a sequence cut short).
std::size_t sequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

QString displayEntryName(const std::string& name) {
    QString shown;
    std::size_t run = 0;  // start of the well-formed text not yet appended
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t length = sequenceLength(name, i);
        if (length > 0) {
            i += length;
            continue;
        }
        shown += QString::fromUtf8(name.data() + run, static_cast<qsizetype>(i - run));
        shown += QStringLiteral("\\x") +
                 QStringLiteral("%1")
                     .arg(static_cast<unsigned char>(name[i]), 2, 16, QLatin1Char('0'))
                     .toUpper();
        run = ++i;
    }
    shown += QString::fromUtf8(name.data() + run, static_cast<qsizetype>(name.size() - run));
    return shown;
}

void setEntryName(QListWidgetItem* item, const std::string& name) {
    item->setData(kEntryNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string entryName(const QListWidgetItem* item) {
    const QVariant kept = item->data(kEntryNameRole);
    if (kept.isValid()) {
        const QByteArray bytes = kept.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return item->text().toStdString();
}

std::string selectedEntryName(const QListWidget* list) {
    const QListWidgetItem* item = selectedItem(list);
    return item ? entryName(item) : std::string();
}

}  // namespace ui
