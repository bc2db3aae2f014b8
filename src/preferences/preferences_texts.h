#pragma once

#include <QString>

namespace pilo::preferences_texts {

inline const QString kHotKeyUnavailable = QStringLiteral("截图翻译快捷键不可用，请在设置中更换。");

}  // namespace pilo::preferences_texts
