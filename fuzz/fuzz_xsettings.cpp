// The XSETTINGS property any X client may set on the settings manager's window: reading a
// setting out of any bytes stays inside them.
#include "platform/linux/xsettings.h"

#include <QByteArrayView>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes given, so that the sanitizer sees a read past their end.
    const QByteArrayView property(reinterpret_cast<const char*>(data),
                                  static_cast<qsizetype>(size));
    for (const char* name : {"Gtk/EnableAnimations", "Net/ThemeName", "", "A"}) {
        pilo::xsettingsInteger(property, QByteArrayView(name));
    }
    return 0;
}
