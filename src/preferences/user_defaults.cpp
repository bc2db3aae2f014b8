#include "preferences/user_defaults.h"

#include "preferences/ini_text.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace pilo {

// The INI file holds text only as far as the application is concerned: nothing in it is decoded
// into another type (see ini_text.h).
UserDefaults::UserDefaults(const QString& filePath)
    : filePath_(filePath), settings_(std::make_unique<QSettings>(filePath, ini_text::format())) {}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/com.pilo.zovizadud.ini");
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

bool UserDefaults::contains(const QString& key) const {
    return settings_->contains(key);
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The INI file keeps no types: a Boolean comes back as its text.
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("true")) return true;
        if (value.toString() == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

void UserDefaults::setBool(const QString& key, bool value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void UserDefaults::setString(const QString& key, const QString& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void UserDefaults::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

}  // namespace pilo
