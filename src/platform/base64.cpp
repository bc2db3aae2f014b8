/*
 * Rejects anything but whole four-character groups with optional final padding, before Qt's
 * lenient decoder ever sees the text.
 */
#include "platform/base64.h"

#include <QRegularExpression>

namespace pilo {

std::optional<QByteArray> strictBase64Decode(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("\\A(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?\\z"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    return QByteArray::fromBase64(text.toLatin1());
}

}  // namespace pilo
