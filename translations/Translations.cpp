// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

#include "platform/win32/Programs.h"

namespace i18n {

namespace {

// Owns each installed translator. The list is built on first use and handed out by reference, so
// installing and removing work on the same one.
std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

QLocale& spoken() {
    static QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Loads the best file for `locale` (its UI languages in order, then the bare name) and
// installs it; the translator stays in `installed()` until removeTranslations.
QTranslator* install(const QLocale& locale, const QString& name, const QString& folder) {
    // Held by a unique_ptr, so either early return below frees the translator. Qt is given only
    // the bare pointer; moving the unique_ptr into the list leaves the object at the same address,
    // so that pointer stays good.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) return nullptr;
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    installed().push_back(std::move(translator));
    return installed().back().get();
}

// A prefix test, so "en", "en_US" and "en_GB" all count as English.
bool isEnglish(const QString& language) { return language.startsWith(QLatin1String("en")); }

}  // namespace

QString translationsFolder() {
    return QString::fromStdString(win32::programFolder()) + QStringLiteral("/translations");
}

QLocale installTranslations(const QLocale& locale, const QString& folder) {
    // Starting from none keeps a second call from stacking its translators on the first call's.
    removeTranslations();
    // The English texts' plural forms ("1 attempt", "2 attempts") serve every language that
    // has no translation of its own; one installed later is searched first.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTranslator* base = nullptr;
    auto plurals = std::make_unique<QTranslator>();
    // A missing file is no error: `base` stays null and the other translations are still tried.
    if (plurals->load(QStringLiteral("telvane_en"), folder) &&
        QCoreApplication::installTranslator(plurals.get())) {
        installed().push_back(std::move(plurals));
        base = installed().back().get();
    }
    // The result is ignored, as Qt's own texts do not decide which locale the program's texts
    // speak.
    install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    const QTranslator* own = install(locale, QStringLiteral("telvane"), folder);
    // The locale comes from the language named in the loaded file, not from the one asked for: if
    // de_AT is served by a file marked "de", numbers follow "de". An English file leaves the
    // United States locale, even for en_GB.
    if (own && own != base && !isEnglish(own->language())) {
        spoken() = QLocale(own->language());
    } else {
        spoken() = english;
    }
    return spoken();
}

void removeTranslations() {
    // Qt holds bare pointers to these objects, so each is withdrawn before clear() destroys it.
    for (const auto& translator : installed()) QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    spoken() = QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale textLocale() { return spoken(); }

namespace {

std::string filledIn(const QString& text, std::initializer_list<std::string> arguments) {
    std::vector<QString> a;
    for (const std::string& argument : arguments) a.push_back(QString::fromStdString(argument));
    switch (a.size()) {
        case 0:
            return text.toStdString();
        case 1:
            return text.arg(a[0]).toStdString();
        default:
            // One call with both arguments, not two chained ones: "%1 of %2" with "%2" and "x"
            // gives "%2 of x", where chaining would give "x of x". Arguments after the second are
            // ignored.
            return text.arg(a[0], a[1]).toStdString();
    }
}

}  // namespace

std::string translated(const char* context, const char* source,
                       std::initializer_list<std::string> arguments) {
    return filledIn(QCoreApplication::translate(context, source), arguments);
}

std::string translatedCount(const char* context, const char* source, int count,
                            std::initializer_list<std::string> arguments) {
    // translate() puts the count in for %n before the arguments go in, so a "%n" inside an
    // argument is left alone.
    return filledIn(QCoreApplication::translate(context, source, nullptr, count), arguments);
}

QString Said<QString>::operator()(const char* source) const {
    // Looked up at each call, so a text said after a change of language is in the new one; without
    // a translation the source text itself comes back.
    return QCoreApplication::translate(context_, source);
}

}  // namespace i18n
