#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pilo {

class Bundle;

// The Info.plist key that holds the product website's address, set at build time.
inline const QString kWebsiteInfoKey = QStringLiteral("PiloWebsiteURL");

// The product website of the bundle: an https address with a host, or none when the bundle
// names none or names something else (no other scheme is handed to the desktop's opener).
std::optional<QUrl> productWebsite(const Bundle& bundle);

}  // namespace pilo
