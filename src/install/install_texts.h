#pragma once

#include <QString>

// The texts the user sees from installation and the single-instance check.
namespace pilo::install_texts {

inline const QString kInstanceUnknownMessage = QStringLiteral("无法确认墨舟是否已运行");
inline const QString kInstanceUnknownInformative =
    QStringLiteral("为避免同时运行多个墨舟，本次启动已取消。\n");

// The lock is the user's, the copies this launch can reach are its desktop session's.
inline const QString kRunningElsewhereMessage = QStringLiteral("墨舟已在运行");
inline const QString kRunningElsewhereInformative =
    QStringLiteral("墨舟已在你的另一个桌面会话中打开。请在那里使用，或先在那里退出墨舟。");

inline const QString kInstallerBusyMessage = QStringLiteral("墨舟安装程序已打开");
inline const QString kInstallerBusyInformative = QStringLiteral("请等待已有安装任务完成。");

inline const QString kInstallFailedMessage = QStringLiteral("未能完成安装");
inline const QString kRelaunchFailedMessage = QStringLiteral("已安装，请重新打开墨舟");

inline const QString kDestinationOccupied = QStringLiteral("目标位置有其他同名文件，未覆盖。");
inline const QString kDestinationNotWritable =
    QStringLiteral("没有权限替换现有安装。请使用有权限的账户替换该应用；本次不会安装第二份。");
inline const QString kStillRunning = QStringLiteral("墨舟仍在运行。请先退出已有墨舟，再重新安装。");

}  // namespace pilo::install_texts
