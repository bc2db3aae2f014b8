// A bundle's Info.plist as the bundle reader takes it: any bytes parse to a value or to nothing,
// and the entries the application reads come out of a dictionary with their types checked.
#include "platform/property_list.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QVariant> plist = pilo::parsePropertyList(input);
    if (!plist || plist->typeId() != QMetaType::QVariantMap) return 0;
    const QVariantMap info = plist->toMap();
    qsizetype characters = 0;
    for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString",
                            "CFBundleExecutable", "PiloSingleInstanceVersion", "PiloWebsiteURL"}) {
        const QVariant value = info.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString) characters += value.toString().size();
    }
    // Text read out of the file is never longer than the file.
    if (characters > input.size()) __builtin_trap();
    return 0;
}
