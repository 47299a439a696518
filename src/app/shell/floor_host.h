#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/push/push_targets.h"
#include "app/terminal/account_alerts.h"
#include "app/terminal/toast_kind.h"
#include "core/observable.h"
#include "core/stream.h"

namespace pm::chart {
class ChartController;
}
namespace pm::app::chat {
class ChatController;
}
namespace pm::app::push {
class Push;
}
namespace pm::app::terminal {
class AccountFeed;
class DeskWindow;
class SymbolDesk;
struct FloorServices;
struct SignInState;
}  // namespace pm::app::terminal
namespace pm::app::terminal::chart_controls {
class IndicatorLayout;
}

namespace pm::app::shell {

// Who is signed in to the process-wide client, for the desks made on it.
terminal::SignInState processSignIn();

// The trading services of one signed-in session in the main window: the account feed, the
// floor chat, the main window's symbol desk with its desk window and indicator layout. It lives
// exactly while a shell branch (or the phone shell) is shown; while it lives the published
// FloorServices handle holds its feed, chat and desk window, and no one else sets that handle.
// The feed's alerts become toasts and voice lines, its errors error toasts, and tapped push
// notifications are opened once the shell around it exists.
//
// Widget-free: the view that holds it gives it a Surface (toasts, the push card, "after the
// next frame"); everything it does after dispose() is dropped.
class FloorHostState : public QObject {
    Q_OBJECT

  public:
    // The main desk's symbol when the address names none.
    static inline const QString kDefaultSymbol = QStringLiteral("CLD");

    struct Services {
        std::function<std::unique_ptr<terminal::AccountFeed>()> makeFeed;
        std::function<std::unique_ptr<terminal::SymbolDesk>(terminal::AccountFeed&, QString)>
            makeDesk;
        std::function<std::unique_ptr<chat::ChatController>()> makeChat;
        std::function<std::unique_ptr<terminal::chart_controls::IndicatorLayout>(
            chart::ChartController&)>
            makeIndicatorLayout;
        // Navigates the main window (the router's go).
        std::function<void(const QString& address)> navigate;
        // Where tapped notifications wait; none: taps are not followed.
        push::Push* push = nullptr;
        std::function<void(VoiceLine)> say;
        push::StrategyLink strategy;

        // Over the process-wide client, preferences, catalog, router, push and voice.
        static Services fromProcess();
    };

    // What the view gives: toasts in the window the trader works in, the push permission card
    // after an alert, callbacks after the next frame, and the main window brought to the front
    // (shown from the tray, raised and given the focus) with the desktop's activation token.
    struct Surface {
        std::function<void(const QString& text, terminal::ToastKind kind)> toast;
        std::function<void(const terminal::FloorAlert& alert)> askForPush;
        std::function<void(std::function<void()> callback)> afterFrame;
        std::function<void(const QString& activationToken)> bringForward;
    };

    // Creates and publishes everything at once (see start()).
    FloorHostState(Services services, std::optional<QString> symbol, Surface surface,
                   QObject* parent = nullptr);
    ~FloorHostState() override;
    FloorHostState(const FloorHostState&) = delete;
    FloorHostState& operator=(const FloorHostState&) = delete;

    terminal::AccountFeed& feed() const { return *feed_; }
    terminal::SymbolDesk& desk() const { return *desk_; }
    terminal::DeskWindow& window() const { return *window_; }
    chat::ChatController& chat() const { return *chat_; }
    terminal::chart_controls::IndicatorLayout* indicatorLayout() const {
        return indicatorLayout_.get();
    }
    // The services as published, with the intents the window manager installs on them.
    const terminal::FloorServices& floorServices() const { return *published_; }
    bool mounted() const { return !disposed_; }

    // Makes the symbol the main desk's and shows the floor with it in the address.
    void selectSymbol(const QString& symbol);
    // A navigation of the main window.
    void navigate(const QString& address) const;
    // A later address's symbol: the desk switches to it, without navigating.
    void setSymbol(const std::optional<QString>& symbol);

    // The phone shell registers here while it lives; clearing only removes the registered one.
    void setPhoneShell(push::PhoneShellActions* shell) { phoneShell_ = shell; }
    void clearPhoneShell(const push::PhoneShellActions* shell);
    push::PhoneShellActions* phoneShell() const { return phoneShell_; }

    // The feed's error sink: the failed action's reason as an error toast.
    void toastError(const QString& message);
    // One alert: the toast when it has a text, the voice line, then the push card's offer.
    void onAlert(const terminal::FloorAlert& alert);
    // A menu asked for the ticket: bring the floor page, which holds it, to the front.
    void showTicket();
    // A tapped notification waits: after the next frame the main window comes forward and the
    // target opens in it.
    void onPushTap();

    // Unpublishes, stops listening and disposes every service; idempotent.
    void dispose();

  signals:
    // At the start of dispose(), while every service still lives: views that work on them from
    // outside the host's content (sheets of the window) close here.
    void disposing();

  private:
    void start();
    void openPendingTap();

    Services services_;
    Surface surface_;
    std::optional<QString> symbol_;
    std::unique_ptr<terminal::AccountFeed> feed_;
    std::unique_ptr<terminal::SymbolDesk> desk_;
    std::unique_ptr<chat::ChatController> chat_;
    std::unique_ptr<terminal::DeskWindow> window_;
    std::unique_ptr<terminal::chart_controls::IndicatorLayout> indicatorLayout_;
    std::shared_ptr<const terminal::FloorServices> published_;
    core::StreamSubscription alertSubscription_;
    core::ListenerList<>::Handle ticketListener_;
    core::ListenerList<>::Handle tapListener_;
    push::PhoneShellActions* phoneShell_ = nullptr;
    bool tapScheduled_ = false;
    bool disposed_ = false;
};

// Opens push targets on the desktop: each a navigation of the main window.
class DesktopPushOpener final : public push::PushOpener {
  public:
    explicit DesktopPushOpener(FloorHostState& host) : host_(host) {}

    void openFloor() override;
    void openStrategy() override;
    void openChat() override;
    void openRanks() override;
    void openChart(const QString& symbol) override;

  private:
    FloorHostState& host_;
};

}  // namespace pm::app::shell
