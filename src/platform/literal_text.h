#pragma once

#include <QString>

namespace pilo {

// Qt shows tooltips (and labels left on automatic format) as HTML as soon as the text looks like
// markup. Text from outside (service messages, versions, results) goes through here first: text
// with a '<' is escaped and wrapped so it reads exactly as it came, tags and all; other text is
// left as it is.
inline QString literalText(const QString& text) {
    if (!text.contains(QLatin1Char('<'))) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace pilo
