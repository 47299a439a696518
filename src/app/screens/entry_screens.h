#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "core/observable.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::shell {
class Analytics;
}

namespace pm::app::screens {

// The entry screens of the main window: sign-in, the name claim, settings and the analytics
// consent card.
//
// Placeholders until the entry screens land: each does the least the router and the shell need
// of it (the sign-in buttons and their snack bars, the name claim, a titled settings page, the
// consent card's two answers). Their full design comes with their own work.

// The page of "/": the product's name and slogan, the sign-in buttons (rectangular under an
// ink-style theme) and `extra` below them. A finished sign-in shows "signIn.authenticated" in a
// snack bar, a failure "signIn.authFailed" in an error snack bar.
class SignInScreen : public QWidget {
    Q_OBJECT

  public:
    explicit SignInScreen(QWidget* extra = nullptr, QWidget* parent = nullptr);

    QWidget* buttons() const { return buttons_; }

  private:
    QWidget* buttons_ = nullptr;
};

// The page of "/username": the trader claims a public name ("username-field",
// "username-continue"); the accepted name is recorded with Identity::named. "username-sign-out"
// signs this device out.
class UsernameScreen : public QWidget {
    Q_OBJECT

  public:
    struct Services {
        // Claims the name; gives the name the server now holds.
        std::function<QCoro::Task<QString>(QString name)> claim;
        std::function<QCoro::Task<bool>()> signOut;
        auth::Identity* identity = nullptr;

        // The process-wide client's username endpoint, identity and sign-out.
        static Services fromProcess();
    };

    explicit UsernameScreen(Services services, QWidget* parent = nullptr);
    explicit UsernameScreen(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* signOutButton() const { return signOut_; }
    QLabel* errorLabel() const { return error_; }
    bool busy() const { return busy_; }

  private:
    QCoro::Task<void> claim();
    QCoro::Task<void> signOut();
    void refresh();

    Services services_;
    QLineEdit* field_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* signOut_ = nullptr;
    QLabel* error_ = nullptr;
    bool busy_ = false;
};

// Wraps a page; while the analytics consent is pending, the consent card ("consent-card", with
// "consent-allow" and "consent-decline") lies over the page's bottom edge.
class ConsentBanner : public QWidget {
    Q_OBJECT

  public:
    ConsentBanner(QWidget* page, shell::Analytics& analytics, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    QWidget* card() const { return card_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void place();

    shell::Analytics& analytics_;
    QPointer<QWidget> page_;
    QWidget* card_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::screens
