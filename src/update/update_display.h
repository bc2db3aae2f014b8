#pragma once

#include <QString>

namespace pilo::update_display {

// The settings panel's update button: its title and whether it can be pressed in each state.
inline QString buttonTitle(const QString& state) {
    if (state == QLatin1String("ready")) return QStringLiteral("更新并重启");
    if (state == QLatin1String("preparing")) return QStringLiteral("后台准备中…");
    if (state == QLatin1String("downloading")) return QStringLiteral("后台下载中…");
    if (state == QLatin1String("installing")) return QStringLiteral("正在更新…");
    return QStringLiteral("检查更新");
}

inline bool buttonEnabled(const QString& state) {
    return state != QLatin1String("checking") && state != QLatin1String("downloading") &&
           state != QLatin1String("preparing") && state != QLatin1String("installing");
}

}  // namespace pilo::update_display
