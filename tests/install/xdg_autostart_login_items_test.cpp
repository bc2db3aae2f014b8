// Launch at login as an XDG autostart entry: written, read back, switched off by the desktop,
// removed, and read by real tools (the desktop-entry validator and the session's autostart
// reader) when they are installed.
#include "platform/linux/xdg_autostart_login_items.h"

#include "bundle_maker.h"
#include "platform/error.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using Status = LoginItems::Status;

// systemd turns the user's autostart entries into units of the login session.
const QString kAutostartReader =
    QStringLiteral("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator");

class AutostartEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion in `SetUp` ends the test before any step uses the folder.
        ASSERT_TRUE(dir.isValid());
        bundle = dir.path() + QStringLiteral("/Applications/墨舟.app");
        test::makeBundle(bundle);
    }

    // The units the session would start at login, by file name, with their text.
    std::map<QString, QByteArray> sessionUnits() {
        // Cleared on each call so units from an earlier run cannot be counted again.
        const QString units = dir.path() + QStringLiteral("/units");
        QDir(units).removeRecursively();
        QDir().mkpath(units);
        QDir().mkpath(dir.path() + QStringLiteral("/system-config"));
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The reader sees only the fixture's config home. An empty system folder stands in for
        // `XDG_CONFIG_DIRS`, so system-wide autostart entries stay out of the count.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                           dir.path() + QStringLiteral("/system-config"));
        reader.setProcessEnvironment(environment);
        // A systemd generator takes its normal, early and late output folders as three arguments;
        // all three point at one folder here.
        reader.start(kAutostartReader, {units, units, units});
        EXPECT_TRUE(reader.waitForFinished(10000));
        std::map<QString, QByteArray> found;
        // Only `app-*.service` files count as the session's autostart units.
        for (const QFileInfo& unit : QDir(units).entryInfoList({QStringLiteral("app-*.service")})) {
            found[unit.fileName()] = test::readTestFile(unit.filePath());
        }
        return found;
    }

    QTemporaryDir dir;
    QString bundle;
    QString folder = dir.path() + QStringLiteral("/config/autostart");
    // The lambda reads `bundle` each time it is called, so `SetUp` can set the path after
    // construction. `folder` and `bundle` are declared above `items`, so both exist before it is
    // built.
    XdgAutostartLoginItems items{folder, [this] { return bundle; }};
};

// Checks the round trip from not registered, to enabled, to not registered again. The entry must
// name the bundle's executable, quoted, on its own `Exec=` line. The two external tools are
// consulted only when installed.
TEST_F(AutostartEntry, RegisteringWritesAValidEntryThatStartsTheBundleAndRemovingEndsIt) {
    EXPECT_EQ(items.status(), Status::notRegistered);
    items.registerMainApp();
    EXPECT_EQ(items.status(), Status::enabled);
    EXPECT_EQ(items.entryPath(), folder + QStringLiteral("/com.pilo.zovizadud.desktop"));
    const QByteArray text = test::readTestFile(items.entryPath());
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/zovizadud");
    // The leading and trailing newlines make the match cover the whole line.
    EXPECT_TRUE(text.contains("\nExec=\"" + executable.toUtf8() + "\"\n")) << text.toStdString();

    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {items.entryPath()});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty())
            << "no hints or warnings either";
    }
    if (QFileInfo::exists(kAutostartReader)) {
        const auto units = sessionUnits();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units.begin()->first, QStringLiteral("app-com.pilo.zovizadud@autostart.service"));
        EXPECT_TRUE(units.begin()->second.contains(executable.toUtf8()))
            << units.begin()->second.toStdString();
    }

    items.unregisterMainApp();
    EXPECT_EQ(items.status(), Status::notRegistered);
    EXPECT_FALSE(QFileInfo::exists(items.entryPath()));
    if (QFileInfo::exists(kAutostartReader)) {
        EXPECT_TRUE(sessionUnits().empty());
    }
    // A second unregister finds no entry and must not throw.
    items.unregisterMainApp();  // already gone: not an error
}

// The desktop marks an entry off with `Hidden=true`. Spaces around `=` are accepted when reading
// it back. Registering again over a hidden entry turns it back on.
TEST_F(AutostartEntry, AnEntryTheDesktopHidIsOffUntilRegisteredAgain) {
    items.registerMainApp();
    QByteArray text = test::readTestFile(items.entryPath());
    test::writeTestFile(items.entryPath(), text + "Hidden=true\n");
    EXPECT_EQ(items.status(), Status::notRegistered);
    if (QFileInfo::exists(kAutostartReader)) {
        EXPECT_TRUE(sessionUnits().empty());
    }
    test::writeTestFile(items.entryPath(), text + "Hidden = false\n");
    EXPECT_EQ(items.status(), Status::enabled);
    test::writeTestFile(items.entryPath(), text + "Hidden=true\n");
    items.registerMainApp();
    EXPECT_EQ(items.status(), Status::enabled);
}

TEST_F(AutostartEntry, AFolderThatCannotBeWrittenOrAPathThatCannotBeAnEntryIsAnError) {
    // The autostart folder cannot be created under a file, so registering throws and the status
    // stays unchanged.
    test::writeTestFile(dir.path() + QStringLiteral("/config"), "a file, not a folder");
    EXPECT_THROW(items.registerMainApp(), Error);
    EXPECT_EQ(items.status(), Status::notRegistered);

    QTemporaryDir other;
    // `%` starts field codes in desktop-entry `Exec` values. A bundle path containing it is
    // expected to be refused with a described error.
    bundle = other.path() + QStringLiteral("/100%/墨舟.app");
    test::makeBundle(bundle);
    XdgAutostartLoginItems percent{other.path() + QStringLiteral("/autostart"),
                                   [this] { return bundle; }};
    try {
        percent.registerMainApp();
        ADD_FAILURE() << "registered";
    } catch (const Error& error) {
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_EQ(percent.status(), Status::notRegistered);
}

}  // namespace
}  // namespace pilo
