#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

#include "app/settings/ui/account_look.h"
#include "app/settings/ui/avatars.h"
#include "core/observable.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::app::auth {
class Identity;
}

namespace pm::app::shell {

// One entry of the account menu: a glyph of the icon font and a text, in one colour.
class AccountMenuRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kTextSize = 12;
    static constexpr int kGlyphSize = 16;

    AccountMenuRow(char16_t glyph, QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t glyph_;
    QColor colour_;
};

// The account menu: a header with the avatar, the handle and the sign-in line, then Settings and
// Sign out. A pop-up: a click outside closes it, and that click goes no further.
class AccountMenu : public QFrame {
    Q_OBJECT

  public:
    static constexpr char16_t kSettingsGlyph = 57684;
    static constexpr char16_t kSignOutGlyph = 57614;
    static constexpr int kHeaderAvatar = 36;

    AccountMenu(auth::Identity& identity, const AccountLook& look,
                HandleAvatar::Options avatarOptions, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QLabel* accountLine() const { return line_; }
    AccountMenuRow* settingsRow() const { return settings_; }
    AccountMenuRow* signOutRow() const { return signOut_; }

  signals:
    void settingsChosen();
    void signOutChosen();

  protected:
    // Its own ground and edge: a pop-up window does not take the main window's palette.
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    auth::Identity& identity_;
    QColor surface_;
    QColor border_;
    QLabel* name_ = nullptr;
    QLabel* line_ = nullptr;
    AccountMenuRow* settings_ = nullptr;
    AccountMenuRow* signOut_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

// Where the account menu opens, in global coordinates: beside the button on the bar's far side
// (its right, or its left right to left), its top a little above the button's; moved up as far
// as it must to end above `room`'s bottom (the window's), and in to lie between its sides.
QPoint accountMenuPosition(const QRect& button, const QSize& menu, const QRect& room, bool rtl);

// The account button at the foot of the activity bar: the trader's avatar; a click opens the
// account menu beside the bar, or closes it when open.
class AccountButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kAvatarSize = 34;
    static constexpr int kMargin = 4;
    // Where the menu opens, from the button's top-left corner.
    static constexpr QPoint kMenuOffset{56, -8};

    struct Options {
        auth::Identity* identity = nullptr;  // none: the process's
        HandleAvatar::Options avatar;
        std::optional<AccountLook> look;  // none: the window's
        // The sign-out confirmation; none: confirmSignOut.
        std::function<void(QWidget* context)> signOut;
    };

    explicit AccountButton(std::function<void()> onSettings, QWidget* parent = nullptr);
    AccountButton(std::function<void()> onSettings, Options options, QWidget* parent = nullptr);
    ~AccountButton() override;

    TraderAvatar* avatar() const { return avatar_; }
    // The open menu, or null.
    AccountMenu* menu() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void toggleMenu();
    AccountLook look() const;

    std::function<void()> onSettings_;
    Options options_;
    auth::Identity& identity_;
    TraderAvatar* avatar_ = nullptr;
    QPointer<AccountMenu> menu_;
    core::ListenerList<>::Handle listening_;
};

// A ring that turns while work runs (the deletion button's busy state).
class BusyRing : public QWidget {
    Q_OBJECT

  public:
    BusyRing(int size, qreal stroke, QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int size_;
    qreal stroke_;
    QColor colour_;
    int angle_ = 0;
    int timer_ = 0;
};

// Deleting the account: the trader types the confirmation word (their handle, or "delete") to
// enable the red button. While the deletion runs nothing takes input and nothing closes it; a
// failure shows under the field and the button can be tried again. On success it closes, then
// runs the after-deletion work. A click beside it never closes it.
class DeleteAccountDialog : public QDialog {
    Q_OBJECT

  public:
    using Operation = std::function<QCoro::Task<void>()>;

    DeleteAccountDialog(QString word, Operation deleteAccount, Operation afterDeletion,
                        const AccountLook& look, QWidget* parent = nullptr);

    const QString& word() const { return word_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // The typed text, trimmed, equals the word exactly.
    bool confirmed() const;

    QLabel* title() const { return title_; }
    QLineEdit* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* goButton() const { return go_; }
    QLabel* errorLabel() const { return errorLabel_; }

  public slots:
    void reject() override;

  private:
    void refresh();
    QCoro::Task<void> runDeletion();

    QString word_;
    Operation delete_;
    Operation after_;
    AccountLook look_;
    bool busy_ = false;
    std::optional<QString> error_;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* go_ = nullptr;
    BusyRing* ring_ = nullptr;
};

}  // namespace pm::app::shell
