/*
 * Maps the close behaviour to and from its stored text, and reads each setting from the user
 * defaults with a default for an absent key. Auto-fold and pinned default to true, and launch at
 * login to false. Capitalisation and close behaviour read an absent key as an empty string and
 * leave the choice to the text conversion.
 */
#include "preferences/settings_store.h"

#include "preferences/user_defaults.h"

namespace pilo {

QString rawValue(CloseBehavior behavior) {
    switch (behavior) {
        case CloseBehavior::background:
            return QStringLiteral("background");
        case CloseBehavior::quit:
            return QStringLiteral("quit");
        case CloseBehavior::ask:
            // ask falls through to the shared return, so an enum value outside the named cases
            // also becomes the ask text.
            break;
    }
    return QStringLiteral("ask");
}

CloseBehavior closeBehaviorFromRaw(const QString& raw) {
    if (raw == QLatin1String("background")) return CloseBehavior::background;
    if (raw == QLatin1String("quit")) return CloseBehavior::quit;
    // Empty or unknown text, such as that of a removed key, reads as ask.
    return CloseBehavior::ask;
}

const QStringList& closeBehaviorLabels() {
    static const QStringList labels{QStringLiteral("每次询问"), QStringLiteral("收起到后台"),
                                    QStringLiteral("退出软件")};
    return labels;
}

namespace settings_store {

CapitalizationStyle capitalization(const UserDefaults& defaults) {
    return capitalizationStyleFromRaw(
        defaults.string(defaultsKeys::kCapitalization).value_or(QString()));
}

CloseBehavior closeBehavior(const UserDefaults& defaults) {
    return closeBehaviorFromRaw(defaults.string(defaultsKeys::kCloseBehavior).value_or(QString()));
}

bool autoFold(const UserDefaults& defaults) {
    return defaults.boolean(defaultsKeys::kAutoFold).value_or(true);
}

bool launchAtLogin(const UserDefaults& defaults) {
    return defaults.boolean(defaultsKeys::kLaunchAtLogin).value_or(false);
}

bool pinned(const UserDefaults& defaults) {
    return defaults.boolean(defaultsKeys::kPinned).value_or(true);
}

}  // namespace settings_store

}  // namespace pilo
