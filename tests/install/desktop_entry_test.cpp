// The applications-menu entry: the bundle path is one argument whatever it holds, and only this
// application's own entries are ever removed.
#include "install/desktop_entry.h"
#include "bundle_maker.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// The desktop's own launcher of entries (GLib's, as GNOME, Xfce and others use).
QString entryLauncher() { return QStandardPaths::findExecutable(QStringLiteral("gio")); }

// Launches the entry with the desktop's launcher and answers the path the started program saw
// as its own; empty when it did not start.
QString launchedExecutable(const QString& entry, const QString& executable,
                           const QString& record) {
    const QString gio = entryLauncher();
    // The script records $0, the path it was started through, into record. The record path sits
    // inside single quotes in the shell text.
    test::writeTestFile(executable, "#!/bin/sh\nprintf '%s' \"$0\" > '" + record.toUtf8() + "'\n",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A non-zero exit means the launcher could not start the entry, so there is nothing to wait
    // for.
    if (QProcess::execute(gio, {QStringLiteral("launch"), entry}) != 0) return QString();
    // The launcher returns once the program is spawned, not once it has run.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(5)) {
        // The shell's redirection creates the file before printf fills it, so only a non-empty
        // file counts as written.
        if (QFileInfo(record).size() > 0) return QString::fromUtf8(test::readTestFile(record));
    }
    return QString();
}

TEST(DesktopEntry, QuotesTheExecutableAsOneArgumentOrWritesNothing) {
    struct Case {
        QString folder;
        std::optional<QByteArray> exec;  // after "Exec=" up to the bundle name
    };
    // The test asserts gio is present rather than skipping, so a missing launcher fails loudly.
    ASSERT_FALSE(entryLauncher().isEmpty())
        << "gio (Debian libglib2.0-bin) is needed to launch the entries as a desktop does";
    // Each expected prefix is C++ text. For q"u`o$te, each of ", ` and $ is preceded by two
    // backslashes in the file: the Exec quoting adds one, and the desktop-file string escaping
    // doubles it. A single backslash in a folder name becomes four. For a folder containing '%' or
    // a line break, write must produce no file at all.
    const Case cases[] = {
        {QStringLiteral("plain"), "\"ROOT/plain/"},
        {QStringLiteral("a b"), "\"ROOT/a b/"},
        {QStringLiteral("q\"u`o$te"), "\"ROOT/q\\\\\"u\\\\`o\\\\$te/"},
        {QStringLiteral("back\\slash"), "\"ROOT/back\\\\\\\\slash/"},
        // Launchers refuse "%%" inside quotes and expand a lone '%'.
        {QStringLiteral("100%"), std::nullopt},
        {QStringLiteral("%f"), std::nullopt},
        {QStringLiteral("line\nbreak"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QTemporaryDir dir;
        const QString bundle =
            dir.path() + QLatin1Char('/') + c.folder + QStringLiteral("/墨舟.app");
        test::makeBundle(bundle);
        const QString menu = dir.path() + QStringLiteral("/applications");
        const QString entry = menu + QStringLiteral("/entry.desktop");
        DesktopEntry::write(menu, QStringLiteral("entry.desktop"), bundle);
        // When write refused the path, no file exists and this reads empty.
        const QByteArray text = test::readTestFile(entry);
        if (!c.exec) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        QByteArray exec = *c.exec;
        // ROOT stands for the temporary folder, whose path is only known at run time.
        exec.replace("ROOT", dir.path().toUtf8());
        // The whole executable path sits inside one pair of quotes, ending the line.
        EXPECT_TRUE(text.contains("\nExec=" + exec + "墨舟.app/Contents/MacOS/zovizadud\"\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nName=墨舟\n"));
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/zovizadud");
        // Launching through gio proves the quoting round-trips: the script's $0 must equal the
        // exact executable path.
        EXPECT_EQ(
            launchedExecutable(entry, executable, dir.path() + QStringLiteral("/launched"))
                .toStdString(),
            executable.toStdString());
        // The entry names its bundle, so it can be found once that bundle is gone.
        QDir(bundle).removeRecursively();
        // With the bundle gone, the entry written by write counts as stale, so removeStale must
        // delete it.
        DesktopEntry::removeStale(menu);
        EXPECT_FALSE(QFileInfo::exists(entry));
    }
}

TEST(DesktopEntry, RemovesOnlyThisApplicationsEntriesWhoseBundleIsGone) {
    QTemporaryDir dir;
    const QString menu = dir.path() + QStringLiteral("/applications");
    const auto bundleAt = [&dir](const char* relative) {
        return dir.path() + QLatin1Char('/') + QString::fromUtf8(relative);
    };
    // Builds entries by hand, as older versions or sibling applications would write them. An empty
    // identifier leaves out the X-Pilo-Bundle-Identifier key.
    const auto entryFor = [](const QString& bundle, const QByteArray& identifier) {
        QByteArray text =
            "[Desktop Entry]\nType=Application\nName=X\nX-Pilo-Bundle=" + bundle.toUtf8() + "\n";
        if (!identifier.isEmpty()) text += "X-Pilo-Bundle-Identifier=" + identifier + "\n";
        return text;
    };
    struct Case {
        const char* name;
        std::function<void(const QString& entry)> prepare;
        bool removed;
    };
    // An entry is removed in three situations: when it is ours and its bundle is gone, when it is
    // ours and its bundle now carries another identifier, or when it is an old keyless entry whose
    // bundle is gone. An entry naming a sibling's identifier is kept whether or not its bundle
    // exists. A keyless entry whose bundle still exists is kept.
    const Case cases[] = {
        {"ours, bundle gone",
         [&](const QString& entry) {
             const QString bundle = bundleAt("gone/墨舟.app");
             test::makeBundle(bundle);
             DesktopEntry::write(menu, QFileInfo(entry).fileName(), bundle);
             QDir(bundle).removeRecursively();
         },
         true},
        {"ours, bundle still this application",
         [&](const QString& entry) {
             const QString bundle = bundleAt("kept/墨舟.app");
             // The identifier differs from the default, yet the entry must survive. What matters
             // is that the bundle at the path still matches what was written there.
             test::makeBundle(bundle, {.identifier = QStringLiteral("com.pilo.zovizadud.desktop")});
             DesktopEntry::write(menu, QFileInfo(entry).fileName(), bundle);
         },
         false},
        {"ours, bundle now another application",
         [&](const QString& entry) {
             const QString bundle = bundleAt("replaced/墨舟.app");
             test::makeBundle(bundle);
             DesktopEntry::write(menu, QFileInfo(entry).fileName(), bundle);
             QDir(bundle).removeRecursively();
             // The same path is rebuilt under another identifier. The entry still records the
             // earlier bundle, so it must go.
             test::makeBundle(bundle, {.identifier = QStringLiteral("com.other")});
         },
         true},
        {"ours from before the identifier key, bundle gone",
         [&](const QString& entry) {
             test::writeTestFile(entry, entryFor(bundleAt("old/墨舟.app"), {}));
         },
         true},
        {"a sibling's, its bundle there",
         [&](const QString& entry) {
             const QString bundle = bundleAt("Applications/棱镜.app");
             test::makeBundle(bundle, {.identifier = QStringLiteral("com.pilo.sibling")});
             test::writeTestFile(entry, entryFor(bundle, "com.pilo.sibling"));
         },
         false},
        {"a sibling's without the identifier key, its bundle there",
         [&](const QString& entry) {
             const QString bundle = bundleAt("Applications/墨卷.app");
             test::makeBundle(bundle, {.identifier = QStringLiteral("com.pilo.another")});
             test::writeTestFile(entry, entryFor(bundle, {}));
         },
         false},
        {"a sibling's, its bundle gone",
         [&](const QString& entry) {
             test::writeTestFile(entry, entryFor(bundleAt("gone/墨舟.app"), "com.pilo.sibling"));
         },
         false},
        {"our key outside the main group",
         [&](const QString& entry) {
             // X-Pilo-Bundle appears only in a Desktop Action group, not in [Desktop Entry], so
             // the file must not count as ours.
             test::writeTestFile(entry,
                                 "[Desktop Entry]\nName=X\n[Desktop Action new]\n"
                                 "X-Pilo-Bundle=" +
                                     bundleAt("gone/墨舟.app").toUtf8() + "\n");
         },
         false},
        {"someone else's",
         [&](const QString& entry) { test::writeTestFile(entry, "[Desktop Entry]\nName=Other\n"); },
         false},
    };
    // All nine entries, entry0 to entry8, share one folder and are judged by a single removeStale
    // call. The index in each file name maps back to its case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        cases[i].prepare(menu + QStringLiteral("/entry%1.desktop").arg(i));
    }
    DesktopEntry::removeStale(menu);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The file must exist exactly when its case expects it to be kept.
        EXPECT_EQ(QFileInfo::exists(menu + QStringLiteral("/entry%1.desktop").arg(i)),
                  !cases[i].removed)
            << cases[i].name;
    }
}

}  // namespace
}  // namespace pilo
