#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QVBoxLayout;

namespace pilo {

struct AccountLook;

// A modal alert: icon, message, informative text, an optional accessory (fields), and buttons
// given in order of importance; the first is the default and sits rightmost.
class AccountAlert : public QDialog {
    Q_OBJECT
  public:
    AccountAlert(const AccountLook& look, const QString& message, const QString& informativeText,
                 const QStringList& buttons, QWidget* parent = nullptr);

    // Placed under the informative text; the alert takes ownership.
    void setAccessory(QWidget* accessory);
    // Shows the alert modally; the index of the button pressed, -1 when closed otherwise.
    int run();
    QPushButton* button(int index) const { return buttons_.value(index); }

  private:
    QVBoxLayout* text_ = nullptr;
    QList<QPushButton*> buttons_;
    int pressed_ = -1;
};

}  // namespace pilo
