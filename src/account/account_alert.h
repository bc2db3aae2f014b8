#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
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
    // Asked when a button is pressed; the alert closes only when it answers true (closing it
    // otherwise, with Escape or the close box, is never refused).
    void setCheck(std::function<bool(int button)> check) { check_ = std::move(check); }
    // Shows the message in red right under the field (a child of the accessory), and puts the
    // focus in the field; the field keeps what the user typed.
    void showMistake(QWidget* field, const QString& message);
    // Shows the alert modally; the index of the button pressed, -1 when closed otherwise.
    int run();
    QPushButton* button(int index) const { return buttons_.value(index); }

  private:
    QVBoxLayout* text_ = nullptr;
    QList<QPushButton*> buttons_;
    int pressed_ = -1;
    std::function<bool(int)> check_;
    QColor mistakeColor_;
    QLabel* mistake_ = nullptr;
};

}  // namespace pilo
