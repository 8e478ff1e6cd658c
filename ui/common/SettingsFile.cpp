#include "ui/common/SettingsFile.h"

#include "settings/Settings.h"

namespace ui {

QString readSetting(const QString& section, const QString& key) {
    return QString::fromStdString(
        ReadIniValue(strIniFile, section.toStdString(), key.toStdString()));
}

void writeSetting(const QString& section, const QString& key, const QString& value) {
    WriteIniValue(strIniFile, section.toStdString(), key.toStdString(), value.toStdString());
}

}  // namespace ui
