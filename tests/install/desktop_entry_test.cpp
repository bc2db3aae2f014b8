// The applications-menu entry: the bundle path is one argument whatever it holds.
#include "install/desktop_entry.h"
#include "bundle_maker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

TEST(DesktopEntry, QuotesTheExecutableAsOneArgumentOrWritesNothing) {
    struct Case {
        QString folder;
        std::optional<QByteArray> exec;  // after "Exec=" up to the bundle name
    };
    const Case cases[] = {
        {QStringLiteral("plain"), "\"ROOT/plain/"},
        {QStringLiteral("a b"), "\"ROOT/a b/"},
        {QStringLiteral("q\"u`o$te"), "\"ROOT/q\\\\\"u\\\\`o\\\\$te/"},
        {QStringLiteral("back\\slash 100%"), "\"ROOT/back\\\\\\\\slash 100%%/"},
        {QStringLiteral("line\nbreak"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QTemporaryDir dir;
        const QString bundle =
            dir.path() + QLatin1Char('/') + c.folder + QStringLiteral("/墨舟.app");
        test::makeBundle(bundle);
        const QString menu = dir.path() + QStringLiteral("/applications");
        DesktopEntry::write(menu, QStringLiteral("entry.desktop"), bundle);
        const QByteArray text = test::readTestFile(menu + QStringLiteral("/entry.desktop"));
        if (!c.exec) {
            EXPECT_TRUE(text.isEmpty());
            continue;
        }
        QByteArray exec = *c.exec;
        exec.replace("ROOT", dir.path().toUtf8());
        EXPECT_TRUE(text.contains("\nExec=" + exec + "墨舟.app/Contents/MacOS/zovizadud\"\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nName=墨舟\n"));
        // The entry names its bundle, so it can be found once that bundle is gone.
        QDir(bundle).removeRecursively();
        DesktopEntry::removeStale(menu);
        EXPECT_FALSE(QFileInfo::exists(menu + QStringLiteral("/entry.desktop")));
    }
}

}  // namespace
}  // namespace pilo
