/*
 * Reads the bundle's website entry and accepts it only as a strictly parsed https URL with a host
 * and no user info; otherwise none.
 */
#include "app/product_website.h"

#include "platform/bundle.h"

namespace pilo {

std::optional<QUrl> productWebsite(const Bundle& bundle) {
    const std::optional<QString> text = bundle.infoString(kWebsiteInfoKey);
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace pilo
