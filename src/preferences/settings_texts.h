/*
 * Holds the user-visible status and prompt texts as inline constants, so every translation unit
 * shares one definition. Several are prefixes: the controller appends a style label or an error's
 * localized description to them.
 */
#pragma once

#include <QString>

namespace pilo::settings_texts {

inline const QString kCapitalizationSet = QStringLiteral("已设置：");
inline const QString kLoginChangeFailed = QStringLiteral("无法更改开机启动：");
inline const QString kLoginEnabled = QStringLiteral("已启用登录时启动");
// Shown when registration was asked for and raised no error, but the login item is still not
// enabled.
inline const QString kLoginNeedsApproval = QStringLiteral("请在系统设置中允许墨舟登录时启动。");
inline const QString kLoginDisabled = QStringLiteral("已关闭登录时启动");
inline const QString kCacheCleared = QStringLiteral("本地译文已清除。");
inline const QString kCacheClearFailed = QStringLiteral("无法清除本地译文，请稍后重试。");
inline const QString kDefaultsRestored = QStringLiteral("已恢复默认设置");
inline const QString kRestoredButLoginFailed = QStringLiteral("设置已恢复，但无法开启登录时启动：");
inline const QString kDefaultHotKeyUnavailable =
    QStringLiteral("默认截图快捷键不可用，请重新设置。");

inline const QString kClosePromptMessage = QStringLiteral("关闭墨舟后要怎么做？");
inline const QString kClosePromptInformative =
    QStringLiteral("收起后，可点击侧边条或小图标继续使用。退出软件将结束运行。");
inline const QString kClosePromptBackground = QStringLiteral("收起到后台");
inline const QString kClosePromptQuit = QStringLiteral("退出软件");
inline const QString kClosePromptCancel = QStringLiteral("取消");
inline const QString kClosePromptSuppression = QStringLiteral("不再提示，记住本次选择");

}  // namespace pilo::settings_texts
