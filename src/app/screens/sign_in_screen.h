#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/settings/legal_links.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "core/observable.h"

class QLabel;
class QStackedLayout;

namespace pm::api {
class AuthInfoListenable;
}
namespace pm::app::terminal {
class WindowContext;
class WrappedLabel;
}

namespace pm::app::screens {

class LandingPage;

// Asks the overlay host of the widget's window for a snack bar with the text in `foreground`
// on `background`, for 5 seconds.
void showSnackBar(const QWidget* context, const QColor& background, const QColor& foreground,
                  const QString& text);

// Below the sign-in card: the consent sentence with its two legal links ("sign-in-consent")
// and the game disclaimer ("sign-in-disclaimer"), centred.
class SignInFooter : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kLineHeight = 1.45;

    explicit SignInFooter(QWidget* parent = nullptr);

    terminal::WrappedLabel* consent() const { return consent_; }
    terminal::WrappedLabel* disclaimer() const { return disclaimer_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void openLink(const QString& anchor);

    terminal::WrappedLabel* consent_ = nullptr;
    terminal::WrappedLabel* disclaimer_ = nullptr;
    QPointer<terminal::WindowContext> context_;
};

// The page of "/": while nobody is signed in, the landing frame with the sign-in buttons
// (rectangular under an ink-style theme, else pills) and the footer; once a session is held,
// `child` alone, until the router moves on. A finished sign-in shows "signIn.authenticated",
// a failure "signIn.authFailed" with its text, in snack bars; the provider's answer that ended a
// sign-in (a Cancel on its page, its refusal) is said in its own sentence.
class SignInScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSnackSeconds = 5;

    struct Services {
        // The session's sign-in changes.
        api::AuthInfoListenable* signIns = nullptr;
        // Makes the buttons; by default shell::buildSignInWidget.
        std::function<QWidget*(shell::SignInSucceeded, shell::SignInFailed, bool rectangular,
                               QWidget* parent)>
            buttons;

        // The process-wide client's session manager; a core::StateError when the client has
        // none.
        static Services fromProcess();
    };

    explicit SignInScreen(QWidget* child, QWidget* parent = nullptr);
    SignInScreen(QWidget* child, Services services, QWidget* parent = nullptr);
    ~SignInScreen() override;

    bool signedIn() const { return signedIn_; }
    QWidget* child() const { return child_; }
    LandingPage* landing() const { return landing_; }
    QWidget* buttons() const { return buttons_; }
    SignInFooter* footer() const { return footer_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void updateSignedInState();
    void onSucceeded();
    void onFailed(const auth::SignInFailure& failure);
    void followTheme();

    Services services_;
    QWidget* child_;
    QStackedLayout* stack_ = nullptr;
    LandingPage* landing_ = nullptr;
    QWidget* buttons_ = nullptr;
    SignInFooter* footer_ = nullptr;
    bool signedIn_ = false;
    core::ListenerList<>::Handle signInListener_;
    QPointer<terminal::WindowContext> context_;
};

}  // namespace pm::app::screens
