/*
 * Gathers the translation window's fixed Chinese status and button texts as shared constants.
 * kTooLong spells out the 3000 limit itself, so it has to change together with kMaxSourceScalars.
 */
#pragma once

#include <QString>

// What the translation window says, in one place.
namespace pilo::translation_texts {

inline const QString kHint = QStringLiteral("输入中文，表达简单一点。");
inline const QString kConnecting = QStringLiteral("正在连接…");
inline const QString kTranslating = QStringLiteral("正在翻译…");
inline const QString kTranslated = QStringLiteral("翻译完成");
inline const QString kCopied = QStringLiteral("已复制");
inline const QString kEdited = QStringLiteral("内容已更改，请重新翻译。");
inline const QString kTooLong = QStringLiteral("文字超过 3000 字，请缩短后翻译。");
inline const QString kNoServiceClient = QStringLiteral("服务连接失败，请重新打开墨舟。");
inline const QString kServiceClientFailed = QStringLiteral("服务连接失败，请检查网络后重试。");
inline const QString kTranslateTitle = QStringLiteral("翻译");
inline const QString kTranslatingTitle = QStringLiteral("翻译中…");

}  // namespace pilo::translation_texts
