/*
 * Chinese messages the updater shows the user, each an inline const QString, so every file that
 * includes this header shares one object per name. None has a placeholder, so each is shown
 * exactly as written. Blank lines group them into three sets: checks of a release and its package,
 * the install location and preparing the update, and applying the plan.
 */
#pragma once

#include <QString>

namespace pilo::update_texts {

inline const QString kSignatureInvalid = QStringLiteral("更新发布签名无效。");
inline const QString kVersionInvalid = QStringLiteral("更新版本信息无效。");
inline const QString kNoPackage = QStringLiteral("此系统没有可用的更新包。");
inline const QString kPackageCorrupt = QStringLiteral("更新文件校验失败，请重新下载。");

inline const QString kLocationNotWritable =
    QStringLiteral("当前安装位置没有写入权限。请用有权限的账户安装更新；原版本继续运行。");
// Two adjacent literals are joined at compile time, so the closing full stop belongs to this same
// message.
inline const QString kLocationShared = QStringLiteral(
    "其他用户也能更改当前安装位置，无法安全更新。请把墨舟放在只有你能更改的文件夹；原版本继续运行"
    "。");
inline const QString kAppMismatch = QStringLiteral("更新应用身份或版本不符，已保留当前版本。");
inline const QString kToolFailed = QStringLiteral("无法准备更新，请重试。");
inline const QString kHelperMissing = QStringLiteral("无法找到更新组件。");
inline const QString kRolledBackBefore = QStringLiteral("此更新上次未能正常启动，已跳过自动安装。");

inline const QString kPlanInvalid = QStringLiteral("更新计划无效。");
inline const QString kParentStillRunning = QStringLiteral("墨舟尚未退出，本次更新已取消。");
inline const QString kInstallationBusy = QStringLiteral("另一个安装正在进行，请稍后重试。");
inline const QString kReopened = QStringLiteral("墨舟被再次打开，本次更新已取消。");
inline const QString kCannotOpen = QStringLiteral("无法打开墨舟。");
inline const QString kNewVersionFailed = QStringLiteral("新版未能正常启动，已尝试恢复原版本。");
inline const QString kNoBackup = QStringLiteral("找不到旧版本备份，请重新安装。");
inline const QString kApplyAlertMessage = QStringLiteral("更新未完成");

}  // namespace pilo::update_texts
