#pragma once

#include <QString>

// What the user reads when on-device recognition cannot run or fails.
namespace pilo::ocrMessages {
inline const QString kModuleMissing = QStringLiteral("文字识别组件缺失，请重新安装墨舟。");
inline const QString kEngineUnavailable = QStringLiteral("无法启动文字识别，请重新安装墨舟。");
inline const QString kRecognitionFailed = QStringLiteral("文字识别失败，请重新选择区域。");
}  // namespace pilo::ocrMessages
