// The settings file as the application reads it at launch: the stored shortcuts, choices and
// the folded handle's place. Whatever the file holds, every value reads as a usable one or as
// its default, and a usable one survives being written in its stored form and read again. The
// same bytes, split into lines, are also stored as texts: every text written reads back as it
// was.
#include "platform/geometry.h"
#include "preferences/editor_shortcut.h"
#include "preferences/ini_text.h"
#include "preferences/settings_store.h"
#include "preferences/shortcut_settings.h"
#include "preferences/user_defaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cmath>
#include <cstdint>

namespace {

void checkShortcut(const pilo::EditorShortcut& shortcut) {
    if (shortcut.keyCode() >= 128 || (shortcut.modifiers() & ~pilo::kModifierMask) != 0)
        __builtin_trap();
    if (pilo::EditorShortcut::fromRawValue(shortcut.rawValue()) != shortcut) __builtin_trap();
    if (shortcut.label().isEmpty()) __builtin_trap();
}

// The lines of the input as texts under keys of the top section and of two others.
void roundTrip(const QByteArray& input) {
    QSettings::SettingsMap values;
    const QList<QByteArray> lines = input.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString key = i % 3 == 0 ? QStringLiteral("key%1").arg(i)
                                       : QStringLiteral("group%1/key%2").arg(i % 3).arg(i);
        values.insert(key, QString::fromUtf8(lines[i]));
    }
    values.insert(QStringLiteral("General/flag"), true);
    const QSettings::SettingsMap read = pilo::ini_text::read(pilo::ini_text::write(values));
    values.insert(QStringLiteral("General/flag"), QStringLiteral("true"));
    if (read != values) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = [] {
        const QString path =
            QDir::tempPath() + QStringLiteral("/pilo-fuzz-settings-%1").arg(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    // A new name each time: QSettings keeps what it read of a file by its name.
    static quint64 serial = 0;
    const QString path = folder + QStringLiteral("/settings-%1.ini").arg(++serial);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        pilo::UserDefaults defaults(path);
        pilo::settings_store::capitalization(defaults);
        pilo::settings_store::closeBehavior(defaults);
        pilo::settings_store::autoFold(defaults);
        pilo::settings_store::launchAtLogin(defaults);
        pilo::settings_store::pinned(defaults);
        defaults.boolean(pilo::defaultsKeys::kLoginDefaultApplied);

        const pilo::ShortcutSettings shortcuts(defaults);
        checkShortcut(shortcuts.zovizadud());
        checkShortcut(shortcuts.newline());
        checkShortcut(shortcuts.screenshot());

        if (const auto frame = defaults.string(pilo::defaultsKeys::kCollapseHandleFrame)) {
            if (const auto rect = pilo::parseRectString(*frame)) {
                if (!std::isfinite(rect->minX()) || !std::isfinite(rect->minY()) ||
                    !std::isfinite(rect->width()) || !std::isfinite(rect->height()))
                    __builtin_trap();
                if (pilo::parseRectString(pilo::rectString(*rect)) != rect) __builtin_trap();
            }
        }
        if (const auto edge = defaults.string(pilo::defaultsKeys::kCollapseHandleEdge)) {
            if (const auto parsed = pilo::dockEdgeFromRaw(*edge)) {
                if (pilo::dockEdgeFromRaw(pilo::rawValue(*parsed)) != parsed) __builtin_trap();
            }
        }
    }
    QFile::remove(path);

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    pilo::ini_text::write(pilo::ini_text::read(input));
    roundTrip(input);
    return 0;
}
