// Chinese is typed through the desktop's input method: Qt reaches it through a platform input
// context plugin named by QT_IM_MODULE. Each input method the README names must have one that
// Qt finds and can load on this machine.
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kInputContextInterface =
    QStringLiteral("org.qt-project.Qt.QPlatformInputContextFactoryInterface.5.1");

// The plugin files Qt would take for this QT_IM_MODULE value, searched as Qt searches: the
// "platforminputcontexts" folder of every library path, keys from the plugins' metadata.
QStringList pluginsFor(const QString& module) {
    QStringList found;
    for (const QString& root : QCoreApplication::libraryPaths()) {
        const QDir folder(root + QStringLiteral("/platforminputcontexts"));
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(folder.filePath(name)).metaData();
            if (meta.value(QStringLiteral("IID")).toString() != kInputContextInterface) continue;
            const QJsonArray keys = meta.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const auto& key : keys) {
                if (key.toString().compare(module, Qt::CaseInsensitive) == 0) {
                    found << folder.filePath(name);
                }
            }
        }
    }
    return found;
}

TEST(InputMethods, QtFindsAndLoadsThePluginOfEachSupportedInputMethod) {
    // The search can come up empty: a module nothing provides.
    EXPECT_TRUE(pluginsFor(QStringLiteral("no-such-input-method")).isEmpty());

    // The values the input method frameworks set QT_IM_MODULE to: fcitx5 (Debian
    // fcitx5-frontend-qt6) and IBus (Qt's own plugin).
    for (const QString module : {QStringLiteral("fcitx"), QStringLiteral("ibus")}) {
        const QStringList plugins = pluginsFor(module);
        ASSERT_FALSE(plugins.isEmpty()) << "no input context plugin for " << module.toStdString();
        QPluginLoader loader(plugins.first());
        EXPECT_TRUE(loader.load()) << loader.errorString().toStdString();
        EXPECT_NE(loader.instance(), nullptr) << module.toStdString();
    }
}

}  // namespace
