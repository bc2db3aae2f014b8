#pragma once

#include <QString>

// The operations the user sees named in file errors, most followed by the path and the reason
// (fileError); some open a sentence of their own.
namespace pilo::file_texts {

inline const QString kCannotRead = QStringLiteral("无法读取");
inline const QString kCannotWrite = QStringLiteral("无法写入");
inline const QString kCannotCreateFolder = QStringLiteral("无法创建文件夹");
inline const QString kCannotCreateFile = QStringLiteral("无法创建文件");
inline const QString kCannotSetPermissions = QStringLiteral("无法设置权限");

}  // namespace pilo::file_texts
