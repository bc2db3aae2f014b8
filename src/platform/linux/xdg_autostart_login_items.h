#pragma once

#include "platform/login_items.h"

#include <QString>

#include <functional>

namespace pilo {

// The login item as an XDG autostart entry of the user: it is on when the entry exists and is
// not hidden, and it starts the bundle the application runs from (the installed one).
class XdgAutostartLoginItems final : public LoginItems {
  public:
    static inline const QString kEntryName = QStringLiteral("com.pilo.zovizadud.desktop");

    // `folder` is the user's autostart folder; `bundlePath` answers the bundle to start.
    XdgAutostartLoginItems(QString folder, std::function<QString()> bundlePath);

    // "autostart" in $XDG_CONFIG_HOME.
    static QString userAutostartFolder();

    QString entryPath() const;

    Status status() const override;
    void registerMainApp() override;
    void unregisterMainApp() override;

  private:
    QString folder_;
    std::function<QString()> bundlePath_;
};

}  // namespace pilo
