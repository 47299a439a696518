#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>

class QLabel;
class QPushButton;

namespace pm::app::auth {
class AccountActions;
class Identity;
}  // namespace pm::app::auth

namespace pm::app::shell {

// "Sign out?": Cancel ("sign-out-cancel") answers false, Sign out ("sign-out-confirm") true;
// closing it otherwise gives no answer (rejected).
class SignOutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SignOutDialog(QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* body() const { return body_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

  private:
    QLabel* title_;
    QLabel* body_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

struct AccountDialogOptions {
    auth::AccountActions* actions = nullptr;  // none: the process's
    auth::Identity* identity = nullptr;       // none: the process's
};

// Asks, then signs this device out. A sign-out the server did not confirm, or one that failed,
// shows "shell.signOutFailed" in the window's snack bar; a good one needs no word (the router
// leaves for the sign-in page). Never fails.
QCoro::Task<void> confirmSignOut(QWidget* context, AccountDialogOptions options = {});

// The account-deletion dialog. The window's snack bar and the trader's id are taken before it
// opens: after the deletion the trader's kept assistant chats go, the session is cleared, and
// "shell.accountDeleted" shows in that snack bar while the router leaves. Ends when the dialog
// closes. Never fails.
QCoro::Task<void> confirmDeleteAccount(QWidget* context, AccountDialogOptions options = {});

}  // namespace pm::app::shell
