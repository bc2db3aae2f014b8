#pragma once

#include <QString>

namespace pilo {

// A recognised line as Chinese is written: the engines read Chinese as space-separated
// characters, so spaces between two Han characters or Chinese punctuation marks go, and so do
// spaces beside full-width punctuation, which carries its own; spaces next to Latin words stay
// ("使用 Qt 框架"). Leading and trailing white space is trimmed.
QString tidyRecognizedLine(const QString& line);

}  // namespace pilo
