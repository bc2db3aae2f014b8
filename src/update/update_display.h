#pragma once

#include "update/update_state.h"

#include <QString>

namespace pilo::update_display {

// The settings panel's update button: its title and whether it can be pressed in each state.
inline QString buttonTitle(UpdateState state) {
    switch (state) {
        case UpdateState::ready:
            return QStringLiteral("更新并重启");
        case UpdateState::preparing:
            return QStringLiteral("后台准备中…");
        case UpdateState::downloading:
            return QStringLiteral("后台下载中…");
        case UpdateState::installing:
            return QStringLiteral("正在更新…");
        default:
            return QStringLiteral("检查更新");
    }
}

inline bool buttonEnabled(UpdateState state) {
    return state != UpdateState::checking && state != UpdateState::downloading &&
           state != UpdateState::preparing && state != UpdateState::installing;
}

}  // namespace pilo::update_display
