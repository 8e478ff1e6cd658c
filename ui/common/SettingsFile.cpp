#include "ui/common/SettingsFile.h"

#include "settings/Settings.h"

namespace ui {

QString readSetting(const QString& section, const QString& key) {
    return readSetting(section.toStdString(), key);
}

QString readSetting(const std::string& section, const QString& key) {
    return QString::fromStdString(ReadIniValue(strIniFile, section, key.toStdString()));
}

void writeSetting(const QString& section, const QString& key, const QString& value) {
    writeSetting(section.toStdString(), key, value);
}

void writeSetting(const std::string& section, const QString& key, const QString& value) {
    WriteIniValue(strIniFile, section, key.toStdString(), value.toStdString());
}

std::string readSettingBytes(const QString& section, const QString& key) {
    return ReadIniValue(strIniFile, section.toStdString(), key.toStdString());
}

void writeSettingBytes(const QString& section, const QString& key, const std::string& value) {
    WriteIniValue(strIniFile, section.toStdString(), key.toStdString(), value);
}

RedialSettings readRedialSettings() { return ReadRedialSettings(strIniFile); }

void writeRedialSettings(const RedialSettings& settings) {
    WriteRedialSettings(strIniFile, settings);
}

}  // namespace ui
