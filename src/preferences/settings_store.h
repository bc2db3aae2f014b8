#pragma once

#include "translation/capitalization_style.h"

#include <QString>
#include <QStringList>

namespace pilo {

class UserDefaults;

// What closing the translation window does.
enum class CloseBehavior { ask, background, quit };

QString rawValue(CloseBehavior behavior);
// "background" and "quit"; any other text means ask.
CloseBehavior closeBehaviorFromRaw(const QString& raw);
// The popup's labels, in the order of the enumeration.
const QStringList& closeBehaviorLabels();

// The stored settings as the application reads them: an absent or unusable value reads as the
// default, and nothing is repaired in the store.
namespace settings_store {

CapitalizationStyle capitalization(const UserDefaults& defaults);
CloseBehavior closeBehavior(const UserDefaults& defaults);
bool autoFold(const UserDefaults& defaults);
bool launchAtLogin(const UserDefaults& defaults);
bool pinned(const UserDefaults& defaults);

}  // namespace settings_store

}  // namespace pilo
