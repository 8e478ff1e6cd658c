// The user interface's one way to Telvane.ini: a value of a section read or written through
// the settings module on the program's settings path (strIniFile), as Qt text.
#pragma once

#include <QString>

namespace ui {

// The value as ReadIniValue gives it: "" when the key is missing.
QString readSetting(const QString& section, const QString& key);
// Writes through WriteIniValue; as there, the outcome is not examined.
void writeSetting(const QString& section, const QString& key, const QString& value);

}  // namespace ui
