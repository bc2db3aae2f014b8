#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>

// The text of the user defaults' INI file, read and written the way QSettings writes strings
// there ("[General]", keys and values escaped alike), but with nothing in the file decoded into
// another type. QSettings's own INI format rebuilds "@Variant(…)" values from binary streams of
// any Qt type as soon as any key of their section is read: a damaged one may ask for gigabytes
// (13.6 GB for one the fuzz target made) and is written back as whatever came out of it. The
// application only ever stores text and Booleans.
namespace pilo::ini_text {

// The file's values: a plain text as a QString; anything else (a list, or a typed value "@…")
// as a QByteArray of its text exactly as it stands in the file, which write() puts back
// unchanged. Keys outside "[General]" are "section/key".
QSettings::SettingsMap read(QByteArrayView text);

// The file's text: QString values escaped as QSettings escapes them, Booleans as "true" and
// "false", QByteArray values as they were read.
QByteArray write(const QSettings::SettingsMap& values);

// QSettings's format that reads and writes through the two functions above.
QSettings::Format format();

}  // namespace pilo::ini_text
