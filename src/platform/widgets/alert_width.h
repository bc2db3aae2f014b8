#pragma once

class QMessageBox;
class QWidget;

namespace pilo {

// How wide a dialog must be for the window manager to show its whole title beside the title
// bar's buttons, and for a comfortable line of text.
int widthForTitle(const QWidget& window);

// A message box is only as wide as its texts: with short ones the window manager cuts its title
// ("无法保… 捷键"). Adds room under the texts for the title. Call it once the texts, icon,
// buttons and check box are set: setting those rebuilds the box's layout.
void widenForTitle(QMessageBox& box);

}  // namespace pilo
