#pragma once

#include "platform/display_session.h"

#include <QString>

// What a screenshot run tells the user.
namespace pilo::screenshot_texts {

inline const QString kWaitForCurrentOperation = QStringLiteral("请等待当前操作完成。");
inline const QString kCaptureFailed = QStringLiteral("无法读取全部屏幕，请检查截屏授权后重试。");
inline const QString kCropFailed = QStringLiteral("选区过大或截屏失败，请缩小范围重试。");
inline const QString kNothingRecognised =
    QStringLiteral("没有识别到文字，请重新选择清晰的文字区域。");
inline const QString kNoServiceClient = QStringLiteral("服务连接失败，请重新打开墨舟。");
inline const QString kRecognising = QStringLiteral("正在识别…");
inline const QString kTranslating = QStringLiteral("正在翻译…");

// The usage hint of a selection. Wayland shows no application the windows of others.
inline QString selectionHint(DisplaySession session) {
    if (session == DisplaySession::wayland) {
        return QStringLiteral("拖动选择区域 · 此桌面不支持单击选中窗口 · Esc 取消");
    }
    return QStringLiteral("单击选中窗口 · 拖动选择区域 · Esc 取消");
}

// "选区文字超过 3000 字，请缩小选区后重试。" or the same with "200 行".
inline QString tooMuchText(bool tooManyScalars) {
    return QStringLiteral("选区文字超过 ") +
           (tooManyScalars ? QStringLiteral("3000 字") : QStringLiteral("200 行")) +
           QStringLiteral("，请缩小选区后重试。");
}

// The screen-recording permission alert.
inline const QString kPermissionMessage = QStringLiteral("墨舟的截屏授权尚未生效");
inline QString permissionInformativeText(const QString& bundlePath) {
    return QStringLiteral(
               "请在系统设置的“隐私与安全性 → 屏幕与系统音频录制”中允许墨舟。\n\n"
               "如果开关已经打开，可能是旧版签名对应的授权：请完全退出墨舟，移除列表里的旧“墨舟”，"
               "再用 + 添加当前应用：\n") +
           bundlePath +
           QStringLiteral("\n\n允许后重新打开墨舟。截图只在本机识字，识别出的文字用于翻译。");
}
inline const QString kPermissionOpenSettings = QStringLiteral("打开系统设置");
inline const QString kPermissionCancel = QStringLiteral("取消");

}  // namespace pilo::screenshot_texts
