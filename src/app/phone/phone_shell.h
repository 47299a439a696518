#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <array>
#include <functional>
#include <optional>

#include "app/phone/phone_animations.h"
#include "app/push/phone_types.h"
#include "app/push/push_targets.h"

class QStackedWidget;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::chat {
class ChatController;
}
namespace pm::app::strategy {
class StrategyController;
}
namespace pm::app::shell {
class FloorHostState;
class Router;
}  // namespace pm::app::shell
namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
struct SymbolSearchArgs;
}  // namespace pm::app::terminal
namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::phone {

class PhoneBottomBar;
class PhoneSearchButton;

// The floor objects a tab works on, all the floor host's: made afresh for every refresh, so a
// tab never keeps it.
struct PhoneFloor {
    terminal::SymbolDesk& desk;
    terminal::AccountFeed& feed;
    // The same desk again; tabs read account figures, positions, orders and the ticket from it.
    terminal::SymbolDesk& tradeDesk;
    chat::ChatController& chat;
};

// The last request of each kind the shell made; each tab reads its own.
struct PhoneRequests {
    std::optional<PageRequest<MarketsView>> markets;
    std::optional<PageRequest<PortfolioView>> portfolio;
    std::optional<PageRequest<MoreSection>> more;
    std::optional<PageRequest<void>> chat;
};

// The navigation every phone view uses, found above a widget with PhoneNav::of.
class PhoneNav {
  public:
    virtual ~PhoneNav() = default;

    // The shell above `widget`; std::logic_error "No PhoneNav above this widget." without one.
    static PhoneNav& of(const QWidget* widget);
    // As `of`, or null.
    static PhoneNav* find(const QWidget* widget);

    virtual PhoneTab tab() const = 0;
    // Switches to the tab; nothing at all when it is shown.
    virtual void showTab(PhoneTab tab) = 0;
    // A new request for the page, then its tab; the tab hears it even when it was shown.
    virtual void showMarkets(MarketsView view) = 0;
    virtual void showPortfolio(PortfolioView view) = 0;
    virtual void showMore(MoreSection section) = 0;
    // The Trade tab with a new chat request.
    virtual void openChat() = 0;
    // Selects the symbol on the floor (and the address), then the Trade tab.
    virtual void openChart(const QString& symbol) = 0;
    // The ticket sheet on the floor's desk, on that side; completes when the sheet has closed.
    virtual QCoro::Task<void> openTicket(broker::OrderSide side) = 0;
    // The symbol search; a pick opens its chart. Completes when the search closes.
    virtual QCoro::Task<void> searchMarkets() = 0;
    // The symbol search; a pick becomes the floor's symbol, the tab stays.
    virtual QCoro::Task<void> pickSymbol() = 0;
    // The full-screen chart hides the bar on the Trade tab.
    virtual void setBarHidden(bool hidden) = 0;
    // The object whose tabChanged(PhoneTab) signal tells of tab changes.
    virtual QObject* navObject() = 0;
};

// A tab's page as the shell holds it. The shell tells it whether it is shown (hidden tabs stop
// their timers and animations) and how much of its bottom a floating control takes (the search
// button on Home and Markets): the page keeps its content out of that room, so that no row
// lies under the control, and hands it the floor and the requests at every refresh.
class PhoneTabPage : public QWidget {
    Q_OBJECT

  public:
    explicit PhoneTabPage(QWidget* parent = nullptr) : QWidget(parent) {}

    bool tickersEnabled() const { return tickersEnabled_; }
    void setTickersEnabled(bool enabled);
    int bottomInset() const { return bottomInset_; }
    void setBottomInset(int inset);

    // Every refresh of the shell; a page acts on requests it has not seen (isNewRequest).
    virtual void refresh(const PhoneFloor& floor, const PhoneRequests& requests) = 0;
    // A back key while the page is shown: it steps back inside itself and says whether it did.
    virtual bool goBack() { return false; }

  signals:
    void tickersEnabledChanged(bool enabled);
    void bottomInsetChanged(int inset);

  private:
    bool tickersEnabled_ = false;
    int bottomInset_ = 0;
};

// The shell of the phone layout: five tabs above the floating bottom bar, the search button on
// Home and Markets, and the navigation below it. The pages end above the bar: a row never lies
// under a floating control, so its figures and buttons always show and take taps. It reads the
// route only when it is made (the first tab and request), registers with the floor host around
// it for push taps while it lives, and runs the main desk window's search hook. Tabs are made on
// their first visit and kept.
class PhoneShell : public QWidget, public PhoneNav, public push::PhoneShellActions {
    Q_OBJECT

  public:
    using PageFactory = std::function<PhoneTabPage*(PhoneTab tab, QWidget* parent)>;
    struct Options {
        // The tabs' pages; none: the app's.
        PageFactory pages;
        // The signed-in trader; none: the process's.
        auth::Identity* identity = nullptr;
        // The bot's controller for More's bot page; none: the process's.
        strategy::StrategyController* strategy = nullptr;
        // Whether the views animate (the bar, the pager, the figures); none: the desktop's.
        platform::AnimationSetting* animations = nullptr;
    };

    // The first tab and request from the router's branch (0-6) and the route's symbol.
    struct Start {
        PhoneTab tab = PhoneTab::home;
        PhoneRequests requests;
    };
    static Start startFor(std::optional<int> branch, const std::optional<QString>& symbol);

    PhoneShell(shell::Router& router, std::optional<QString> symbol, Options options,
               QWidget* parent);
    PhoneShell(shell::Router& router, std::optional<QString> symbol, QWidget* parent)
        : PhoneShell(router, std::move(symbol), Options{}, parent) {}
    ~PhoneShell() override;

    // PhoneNav (and the push opener's actions).
    PhoneTab tab() const override { return tab_; }
    void showTab(PhoneTab tab) override;
    void showMarkets(MarketsView view) override;
    void showPortfolio(PortfolioView view) override;
    void showMore(MoreSection section) override;
    void openChat() override;
    void openChart(const QString& symbol) override;
    QCoro::Task<void> openTicket(broker::OrderSide side) override;
    QCoro::Task<void> searchMarkets() override;
    QCoro::Task<void> pickSymbol() override;
    void setBarHidden(bool hidden) override;
    QObject* navObject() override { return this; }

    bool barHidden() const { return barHidden_; }
    const PhoneRequests& requests() const { return requests_; }
    // The tab's page, or null before its first visit.
    PhoneTabPage* page(PhoneTab tab) const;
    PhoneBottomBar* bottomBar() const { return bar_; }
    PhoneSearchButton* searchButton() const { return search_; }
    // How often the shell refreshed its tabs.
    int refreshCount() const { return refreshes_; }
    platform::AnimationSetting& animations() const;
    // The room the search button takes at the bottom of the Home and Markets pages (the button,
    // its margin above the bar and a gap above it); none on the other tabs.
    static int bottomInsetFor(PhoneTab tab);
    // Where the pages end: above the bar while it shows, else at the shell's bottom.
    int pagesBottom() const;

  signals:
    void tabChanged(PhoneTab tab);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void visit(PhoneTab tab);
    // The tab after a new request: switched to, or refreshed when shown.
    void showRequested(PhoneTab tab);
    void placeOverlays();
    void installSearchHook();
    PhoneTabPage* makePage(PhoneTab tab);
    std::optional<PhoneFloor> floor() const;
    auth::Identity& identity() const;
    // The symbol search over the window, closed when the floor host goes.
    QCoro::Task<void> searchOnFloor(terminal::SymbolSearchArgs args);

    Options options_;
    QPointer<shell::FloorHostState> host_;
    PhoneTab tab_ = PhoneTab::home;
    PhoneRequests requests_;
    bool barHidden_ = false;
    int refreshes_ = 0;
    QStackedWidget* stack_ = nullptr;
    std::array<QPointer<PhoneTabPage>, kPhoneTabs.size()> pages_;
    PhoneBottomBar* bar_ = nullptr;
    PhoneSearchButton* search_ = nullptr;
    // The desk window's search hook as it was before the shell took it.
    const void* hookOwner_ = nullptr;
    std::function<bool()> previousHook_;
};

}  // namespace pm::app::phone
