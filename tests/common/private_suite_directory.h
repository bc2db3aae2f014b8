#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace pilo::test {

// The suite's dock directory of this test process, so that applications built by tests never
// publish into the user's data folder nor meet another test's handles. Kept while it lives,
// unless the environment already names one.
class PrivateSuiteDirectory {
  public:
    PrivateSuiteDirectory() {
        if (!qEnvironmentVariableIsEmpty("PILO_SUITE_DOCK_DIR") || !folder_.isValid()) return;
        qputenv("PILO_SUITE_DOCK_DIR", QFile::encodeName(folder_.path() + "/dock-v1"));
    }

  private:
    QTemporaryDir folder_;
};

}  // namespace pilo::test
