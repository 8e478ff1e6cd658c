// SPDX-License-Identifier: GPL-3.0-or-later
// The languages of Telvane's programs. The texts the program was given (menu captions such as
// "&Dial", the dialog frames' captions, the message texts, the progress window's states) stay
// as they stand in every language; only the texts of our own (the menus and dialogs added on
// Linux, the status line, our error sentences, --help) go through tr() and are translated.
// The translations are telvane_<language>.qm in the program folder's translations folder
// (share/telvane/translations in an installed copy), Qt's own where the system keeps them.
#pragma once

#include <QLocale>
#include <QString>
#include <initializer_list>
#include <string>

namespace i18n {

// <program folder>/translations.
QString translationsFolder();

// Installs, on the running application, the translations for the user's language `locale`
// (LANG, LC_MESSAGES, LANGUAGE): Qt's own (its standard buttons, the command line's help),
// the plural forms of the English texts, and Telvane's translation from `folder` when there is
// one for that language. Installing again replaces what an earlier call installed. Returns the
// locale the texts now speak (textLocale()).
QLocale installTranslations(const QLocale& locale = QLocale::system(),
                            const QString& folder = translationsFolder());

// Takes away what installTranslations installed: the texts are the source's English again.
void removeTranslations();

// The locale of the language the texts speak, for the numbers inside them: the installed
// translation's, or English (United States) without one.
QLocale textLocale();

// The translation of `source` in `context`, with %1 and %2 replaced in one pass by
// `arguments` (at most two; a "%2" inside the first stays as it is), in UTF-8: for the texts of
// programs that write std::string.
std::string translated(const char* context, const char* source,
                       std::initializer_list<std::string> arguments = {});
// The same for a text with a count (marked with QT_TRANSLATE_N_NOOP): %n is `count`, in the
// plural form of the language ("1 attempt", "2 attempts"; English's from telvane_en).
std::string translatedCount(const char* context, const char* source, int count,
                            std::initializer_list<std::string> arguments = {});

// The one way code speaks its texts of our own: a file holds one `said` for its translation
// context and marks each text for lupdate where it says it,
//     constexpr i18n::Said<QString> said{"ui::PhoneCommands"};
//     said(QT_TRANSLATE_NOOP("ui::PhoneCommands", "The new order of the numbers"))
// Said<QString> for widgets and Qt's own strings; Said<std::string> for the programs that
// write std::string, with %1 and %2 replaced by `arguments` as translated() does.
template <typename Text>
class Said;

template <>
class Said<QString> {
public:
    constexpr explicit Said(const char* context) : context_(context) {}
    QString operator()(const char* source) const;

private:
    const char* context_;
};

template <>
class Said<std::string> {
public:
    constexpr explicit Said(const char* context) : context_(context) {}
    std::string operator()(const char* source,
                           std::initializer_list<std::string> arguments = {}) const {
        return translated(context_, source, arguments);
    }

private:
    const char* context_;
};

}  // namespace i18n
