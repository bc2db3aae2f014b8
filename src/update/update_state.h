#pragma once

#include <QString>

namespace pilo {

// Where the updater stands, as the window, the handle and the settings panel show it.
enum class UpdateState { idle, checking, downloading, preparing, ready, installing, error };

// The state's name in logs and test records.
inline QString updateStateName(UpdateState state) {
    switch (state) {
        case UpdateState::idle:
            return QStringLiteral("idle");
        case UpdateState::checking:
            return QStringLiteral("checking");
        case UpdateState::downloading:
            return QStringLiteral("downloading");
        case UpdateState::preparing:
            return QStringLiteral("preparing");
        case UpdateState::ready:
            return QStringLiteral("ready");
        case UpdateState::installing:
            return QStringLiteral("installing");
        case UpdateState::error:
            return QStringLiteral("error");
    }
    return QString();
}

}  // namespace pilo
