#pragma once

#include "account/account_look.h"
#include "account/account_view.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pilo {

// The "我的账号" panel: the account's header, the bound phone, the password row, a message line,
// the legal links and the logout button. Shows what it is given; the controller wires its
// buttons.
class AccountPanel : public QWidget {
    Q_OBJECT
  public:
    explicit AccountPanel(const AccountLook& look, QWidget* parent = nullptr);

    // The panel is this wide; it is as tall as what it shows.
    static constexpr int kContentWidth = 450;

    void setView(const AccountView& view);
    // Errors in red; progress and success in the account's green.
    void setMessage(const QString& text, bool error);
    // Stays above other windows like the translation window when that one is pinned.
    void setStaysOnTop(bool onTop);

  protected:
    // Escape closes the panel, like the close button.
    void keyPressEvent(QKeyEvent* event) override;

  public:
    QLabel* accountPhone = nullptr;
    QLabel* accountSubtitle = nullptr;
    QLabel* accountBadge = nullptr;
    QLabel* accountMessage = nullptr;
    QPushButton* accountPasswordButton = nullptr;
    QPushButton* accountLogoutButton = nullptr;
    QPushButton* serviceLink = nullptr;
    QPushButton* privacyLink = nullptr;

  private:
    QWidget* row(const QString& title, QWidget* control);
    QWidget* separator();

    AccountLook look_;
};

}  // namespace pilo
