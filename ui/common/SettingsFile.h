// SPDX-License-Identifier: GPL-3.0-or-later
// The user interface's one way to Telvane.ini: a value of a section read or written through
// the settings module on the program's settings path (strIniFile), as Qt text. A connection's
// section is named by the connection's entry name as bytes (EntryName.h).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "settings/RedialSettings.h"

namespace ui {

// The value as ReadIniValue gives it: "" when the key is missing.
QString readSetting(const QString& section, const QString& key);
QString readSetting(const std::string& section, const QString& key);
// Writes through WriteIniValue; as there, the outcome is not examined.
void writeSetting(const QString& section, const QString& key, const QString& value);
void writeSetting(const std::string& section, const QString& key, const QString& value);

// A write whose outcome the caller acts on: a change that was not stored is never confirmed.
struct SettingsSave {
    bool saved = true;
    QString file;    // the file the write went to
    QString reason;  // why it failed, in words
};
SettingsSave saveSetting(const std::string& section, const QString& key, const QString& value);
// Removes a connection's section (its numbers and prefix).
SettingsSave removeSettingsSection(const std::string& section);
// Tells the user that `what` ("555-0777", "The prefix") could not be saved, naming the file
// and why.
void reportUnsaved(const QString& what, const SettingsSave& save);

// Writes a value that names a connection (the default connection), as bytes.
void writeSettingBytes(const QString& section, const QString& key, const std::string& value);

// A connection's numbers in display form, as its dial plan in Telvane.ini gives them
// (dialplan/DialPlan.h); the key of the number at a position, and a number's display form, as
// Qt text.
QStringList listedNumbers(const std::string& section);
QString numberKey(int position);
QString displayForm(const QString& prefix, const QString& number);
// The default connection's name, as bytes.
std::string readDefaultConnection();

// The [Redial] options (settings/RedialSettings.h) of Telvane.ini. A save stops at the first
// value that was not stored, and says so.
RedialSettings readRedialSettings();
SettingsSave saveRedialSettings(const RedialSettings& settings);

}  // namespace ui
