#pragma once

#include <QSet>
#include <QString>

namespace pilo {

// The reasons, named by the subsystems that hold them, why translating is impossible right now
// (a screenshot run, an update being installed, the account changing, ...).
class TranslationBlockers {
  public:
    void add(const QString& reason) { reasons_.insert(reason); }
    void remove(const QString& reason) { reasons_.remove(reason); }
    bool contains(const QString& reason) const { return reasons_.contains(reason); }
    bool isEmpty() const { return reasons_.isEmpty(); }

  private:
    QSet<QString> reasons_;
};

// The reasons other rules look for by name.
namespace blockerReasons {
inline const QString kScreenshot = QStringLiteral("screenshot");
inline const QString kUpdateInstalling = QStringLiteral("updateInstalling");
}  // namespace blockerReasons

}  // namespace pilo
