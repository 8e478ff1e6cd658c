// SPDX-License-Identifier: GPL-3.0-or-later
// Text rules of the whole user interface: trimming (spaces only, as the program's texts are
// compared) and the check that keeps typed text from reaching the settings file with
// characters that would break its one-value-per-line layout.
#pragma once

#include <QString>

namespace ui {

// Removes leading and trailing spaces (code 32) only; tabs and other blanks stay.
inline QString trimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' ')) --last;
    return text.mid(first, last - first);
}

// True when the text holds a line break or another control character. Such a value written
// to the settings file could end its line and start a key or a section of its own.
inline bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029 || (u >= 0x80 && u < 0xA0))
            return true;
    }
    return false;
}

// The text with its control characters removed (offered back after a refusal).
inline QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!hasControlCharacters(QString(c))) out.append(c);
    return out;
}

}  // namespace ui
