// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/SettingsFile.h"

#include <QCoreApplication>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "settings/Settings.h"
#include "translations/Translations.h"

namespace ui {

namespace {

// The message is a text of our own and speaks the user's language; a reason the profile layer
// gives in words (its detail) is put in as it stands.
constexpr i18n::Said<QString> said{"ui::SettingsFile"};

// Words from the profile layer win over the error code; the code picks a sentence only when
// `detail` is empty.
QString reasonOf(const IniWriteOutcome& outcome) {
    if (!outcome.detail.empty()) return QString::fromStdString(outcome.detail);
    switch (outcome.error) {
        case ERROR_ACCESS_DENIED:
            return said(QT_TRANSLATE_NOOP(
                "ui::SettingsFile",
                "The file or its folder is read-only, or you may not write there."));
        case ERROR_PATH_NOT_FOUND:
            return said(QT_TRANSLATE_NOOP("ui::SettingsFile", "Its folder is missing."));
        case ERROR_HANDLE_DISK_FULL:
            return said(QT_TRANSLATE_NOOP("ui::SettingsFile", "The disk is full."));
        default:
            // The number goes in after translation, so the lookup uses the text with %1 still in
            // it.
            return said(QT_TRANSLATE_NOOP("ui::SettingsFile",
                                          "The file could not be written (error %1)."))
                .arg(outcome.error);
    }
}

// Turns the profile layer's outcome into what the user interface shows. `reason` is filled only on
// failure and stays empty after a successful save.
SettingsSave saveOf(const IniWriteOutcome& outcome) {
    SettingsSave save;
    save.saved = outcome.saved();
    save.file = QString::fromStdString(outcome.file);
    if (!save.saved) save.reason = reasonOf(outcome);
    return save;
}

}  // namespace

// Unlike writeSetting, this hands the outcome back, so the caller can pass a failed save to
// reportUnsaved.
SettingsSave saveSetting(const std::string& section, const QString& key, const QString& value) {
    return saveOf(
        WriteIniValueChecked(strIniFile, section, key.toStdString(), value.toStdString()));
}

SettingsSave removeSettingsSection(const std::string& section) {
    return saveOf(DeleteIniSection(strIniFile, section));
}

// Meant for a save that failed: after a successful one `reason` is empty and the message would end
// without a cause.
void reportUnsaved(const QString& what, const SettingsSave& save) {
    desktop::desktop().MsgBox(
        said(QT_TRANSLATE_NOOP(
                 "ui::SettingsFile",
                 "%1 could not be saved: Telvane could not write its settings file %2.\n\n%3"))
            .arg(what, save.file, save.reason),
        desktop::vbOKExclamation);
}

// Converts the section to UTF-8 and goes on to the overload below.
QString readSetting(const QString& section, const QString& key) {
    return readSetting(section.toStdString(), key);
}

// The section goes through as bytes. An entry name that is not valid UTF-8 must come this way,
// since a trip through QString would change it and name another section.
QString readSetting(const std::string& section, const QString& key) {
    return QString::fromStdString(ReadIniValue(strIniFile, section, key.toStdString()));
}

void writeSetting(const QString& section, const QString& key, const QString& value) {
    writeSetting(section.toStdString(), key, value);
}

// The outcome of the write is not passed on, so a caller that must tell the user about a failure
// needs saveSetting instead.
void writeSetting(const std::string& section, const QString& key, const QString& value) {
    WriteIniValue(strIniFile, section, key.toStdString(), value.toStdString());
}

// Section and key become UTF-8, but the value is written byte for byte, for values such as entry
// names that a QString could not carry unchanged.
void writeSettingBytes(const QString& section, const QString& key, const std::string& value) {
    WriteIniValue(strIniFile, section.toStdString(), key.toStdString(), value);
}

// Reads the dial plan anew at each call and keeps the order in which listed() gives the numbers.
QStringList listedNumbers(const std::string& section) {
    QStringList shown;
    for (const std::string& number : dialplan::readDialPlan(strIniFile, section).listed())
        shown << QString::fromStdString(number);
    return shown;
}

QString numberKey(int position) { return QString::fromStdString(dialplan::numberKey(position)); }

QString displayForm(const QString& prefix, const QString& number) {
    return QString::fromStdString(
        dialplan::displayForm(prefix.toStdString(), number.toStdString()));
}

// Stays a std::string, so the name can serve as a section in the byte overloads above without
// conversion.
std::string readDefaultConnection() { return dialplan::readDefaultConnection(strIniFile); }

RedialSettings readRedialSettings() { return ReadRedialSettings(strIniFile); }

// Gives the same result type as saveSetting, so a failure here can be reported in the same way.
SettingsSave saveRedialSettings(const RedialSettings& settings) {
    return saveOf(WriteRedialSettings(strIniFile, settings));
}

}  // namespace ui
