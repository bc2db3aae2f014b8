#include "app/product_website.h"
#include "app/bundle_info.h"
#include "platform/bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// A bundle whose Info.plist holds only an identifier, and the website when given one.
Bundle bundleWithWebsite(const QTemporaryDir& dir, const std::optional<QString>& website) {
    const QString path = dir.path() + QStringLiteral("/墨舟.app");
    QDir().mkpath(path + QStringLiteral("/Contents"));
    QFile plist(path + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plist.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>com.pilo.zovizadud</string>\n</dict>\n"
        "</plist>\n");
    plist.close();
    if (website) test::addInfoString(path, kWebsiteInfoKey, *website);
    return Bundle(path);
}

TEST(ProductWebsite, OnlyAnHttpsAddressWithAHost) {
    const struct {
        std::optional<QString> configured;
        std::optional<QString> opened;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {"https://pilo.example/zovizadud", "https://pilo.example/zovizadud"},
        {"https://pilo.example/a?b=1&c=2", "https://pilo.example/a?b=1&c=2"},
        {"http://pilo.example/", std::nullopt},
        {"HTTPS://pilo.example/", "https://pilo.example/"},
        {"https:///no-host", std::nullopt},
        {"https://user:secret@pilo.example/", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"pilo.example", std::nullopt},
        {" https://pilo.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured.value_or("(none)").toStdString());
        const QTemporaryDir dir;
        const std::optional<QUrl> site = productWebsite(bundleWithWebsite(dir, c.configured));
        EXPECT_EQ(site.has_value(), c.opened.has_value());
        if (site && c.opened) {
            EXPECT_EQ(site->toString(), *c.opened);
        }
    }
}

TEST(ProductWebsite, ANonStringEntryIsNone) {
    const QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/墨舟.app");
    QDir().mkpath(path + QStringLiteral("/Contents"));
    QFile plist(path + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>PiloWebsiteURL</key><integer>443</integer>\n</dict>\n</plist>\n");
    plist.close();
    EXPECT_FALSE(productWebsite(Bundle(path)).has_value());
}

}  // namespace
}  // namespace pilo
