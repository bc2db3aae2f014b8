#pragma once

#include "platform/display_session.h"

#include <QString>

namespace pilo::preferences_texts {

inline const QString kHotKeyUnavailable = QStringLiteral("截图翻译快捷键不可用，请在设置中更换。");

// The screenshot hot key could not be set up. Under Wayland the desktop offers no way to register
// it: the user binds the command instead.
inline QString hotKeyUnavailable(DisplaySession session = currentDisplaySession()) {
    if (session == DisplaySession::wayland) {
        return QStringLiteral("请在系统键盘设置中绑定截图命令（见设置）。");
    }
    return kHotKeyUnavailable;
}

// Below the shortcut rows. Wayland lets an application's shortcut work only where the desktop
// offers to bind it; everywhere the user can bind the command in the desktop's own settings.
inline QString shortcutsHint(DisplaySession session) {
    const QString recording = QStringLiteral("点击快捷键按钮后按组合键，Esc 取消。");
    if (session == DisplaySession::wayland) {
        return recording + QStringLiteral(
                               "Wayland 桌面上截图快捷键无效时，请在系统设置的“键盘快捷键”中"
                               "添加自定义快捷键，命令如下：");
    }
    return recording + QStringLiteral("截图快捷键全局生效。");
}

// The command that starts a screenshot translation, as the user types it into the desktop's
// keyboard settings: the executable quoted when its path has spaces.
inline QString screenshotCommand(const QString& executable) {
    const QString program = executable.contains(QLatin1Char(' '))
                                ? QLatin1Char('"') + executable + QLatin1Char('"')
                                : executable;
    return program + QStringLiteral(" --screenshot-translation");
}

}  // namespace pilo::preferences_texts
