#pragma once

#include <QString>

// Where the build put the programs, keys and bundle the tests use. The paths live in one
// generated source instead of compile definitions, so that the test sources compile to the same
// objects in every checkout and a compiler cache shared by clones hits.
namespace pilo::test {

QString devcertsDir();
QString serverProgram();
QString bundleDir();
QString ocrModelsDir();
QString codesignKey();
QString updateKey();
QString codesignTool();
QString releaseTool();
QString ocrTool();
QString trustProbeProgram();
QString textWindowProgram();
QString captureTestWindowsProgram();
QString suitePeerProgram();
QString failingOcrModule();

}  // namespace pilo::test
