#pragma once

#include "platform/error.h"

namespace pilo {

// A failure from the service, the screenshot steps or the updater; its message is already the
// Chinese sentence to show.
class GatewayError : public Error {
  public:
    explicit GatewayError(const QString& message) : Error(domainName(), 0, message) {}
    const QString& message() const { return localizedDescription(); }
    static QString domainName() { return QStringLiteral("GatewayError"); }
};

namespace gatewayMessages {
inline const QString kTimeout = QStringLiteral("连接超时，请重试。");
inline const QString kTransport = QStringLiteral("连接中断或超时，请检查网络后重试。");
inline const QString kUnavailable = QStringLiteral("服务暂时不可用，请稍后重试。");
inline const QString kNoResult = QStringLiteral("没有收到有效结果，请重试。");
inline const QString kLineMismatch = QStringLiteral("译文行数不匹配，请重新翻译。");
inline const QString kResourcesIncomplete = QStringLiteral("应用资源不完整，请重新安装墨舟。");
inline const QString kCertificateInvalid = QStringLiteral("无法验证服务证书。");
}  // namespace gatewayMessages

// Internal only: a superseded or stopped request never reports it.
inline Error cancellationError() {
    return Error(QStringLiteral("Cancelled"), -999, QStringLiteral("已取消"));
}
inline bool isCancellation(const Error& error) {
    return error.domain() == QLatin1String("Cancelled");
}

}  // namespace pilo
