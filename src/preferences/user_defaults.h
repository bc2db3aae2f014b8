#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace pilo {

// The application's persistent key–value store of strings and Booleans, written at once on
// every change. An unusable stored value reads as the caller's default and is not rewritten.
class UserDefaults {
  public:
    // The store backed by the given INI file.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own store: "com.pilo.zovizadud.ini" in $XDG_CONFIG_HOME.
    static UserDefaults& standard();
    static QString standardFilePath();

    bool contains(const QString& key) const;
    // The stored Boolean; none when absent or not a Boolean.
    std::optional<bool> boolean(const QString& key) const;
    // The stored text; none when absent.
    std::optional<QString> string(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

    const QString& filePath() const { return filePath_; }

  private:
    QString filePath_;
    std::unique_ptr<QSettings> settings_;
};

namespace defaultsKeys {
inline const QString kZovizadudShortcut = QStringLiteral("zovizadudShortcut");
inline const QString kNewlineShortcut = QStringLiteral("newlineShortcut");
inline const QString kScreenshotShortcut = QStringLiteral("screenshotShortcut");
inline const QString kCapitalization = QStringLiteral("capitalization");
inline const QString kCloseBehavior = QStringLiteral("closeBehavior");
inline const QString kAutoFold = QStringLiteral("autoFold");
inline const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");
inline const QString kLoginDefaultApplied = QStringLiteral("loginDefaultApplied");
inline const QString kPinned = QStringLiteral("pinned");
inline const QString kCollapseHandleFrame = QStringLiteral("collapseHandleFrameV1");
inline const QString kCollapseHandleEdge = QStringLiteral("collapseHandleEdgeV1");
}  // namespace defaultsKeys

}  // namespace pilo
