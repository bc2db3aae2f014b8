#pragma once

#include <QString>

namespace pilo::update_texts {

inline const QString kSignatureInvalid = QStringLiteral("更新发布签名无效。");
inline const QString kVersionInvalid = QStringLiteral("更新版本信息无效。");
inline const QString kNoPackage = QStringLiteral("此系统没有可用的更新包。");
inline const QString kPackageCorrupt = QStringLiteral("更新文件校验失败，请重新下载。");

}  // namespace pilo::update_texts
