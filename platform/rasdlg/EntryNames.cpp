// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasdlg/EntryNames.h"

#include <QString>

namespace rasdlg {

namespace {
// Checks a phonebook entry's name and phone number before they are stored, and compares names
// without regard to case. Each check returns the message of the first rule broken, or an empty
// string when all pass. The messages are only marked for translation in the rasdlg::EntryDialog
// context, so the caller has to translate them. Nothing is kept between calls.
bool hasControl(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        // The casts matter where char is signed: 0xC2 would compare as a negative number and never
        // match. The loop bound keeps a C2 in the last byte from reading past the end.
        if (static_cast<unsigned char>(s[i]) == 0xC2 &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Decoding to QString first lets the comparison fold letters outside ASCII, so "É" matches "é"; a
// bytewise comparison would miss them.
bool sameEntryName(std::string_view a, std::string_view b) {
    const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

std::string entryNameProblem(std::string_view name, const std::vector<std::string>& existing) {
    if (name.empty())
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog", "Enter a name for the entry.");
    if (name.size() > kMaxEntryNameBytes) {
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The name is too long: it can have at most 256 characters.");
    }
    if (hasControl(name))
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The name cannot contain control characters.");
    if (name.find_first_of("[]") != std::string_view::npos) {
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The name cannot contain the characters [ and ].");
    }
    // front() and back() need the empty name to have been turned away above. A tab has already
    // failed as a control character, so in practice this catches spaces.
    if (isBlank(name.front()) || isBlank(name.back())) {
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The name cannot begin or end with a blank.");
    }
    // Only a leading semicolon is refused; "a;b" passes.
    if (name.front() == ';')
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog", "The name cannot begin with a semicolon.");
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Decoding replaces invalid UTF-8, so a lone byte FF comes back as EF BF BD and differs.
    // Checking this before the duplicates keeps a broken name from matching another through its
    // replacement characters.
    if (text.toUtf8().toStdString() != name) {
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The name contains characters that cannot be stored.");
    }
    for (const auto& other : existing) {
        if (sameEntryName(other, name))
            return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                     "An entry with this name already exists.");
    }
    return {};
}

std::string phoneNumberProblem(std::string_view number) {
    if (number.empty())
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog", "Enter the phone number to dial.");
    if (number.size() > kMaxPhoneNumberBytes) {
        return QT_TRANSLATE_NOOP(
            "rasdlg::EntryDialog",
            "The phone number is too long: it can have at most 128 characters.");
    }
    if (hasControl(number))
        return QT_TRANSLATE_NOOP("rasdlg::EntryDialog",
                                 "The phone number cannot contain control characters.");
    return {};
}

}  // namespace rasdlg
