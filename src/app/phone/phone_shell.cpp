#include "app/phone/phone_shell.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>

#include <stdexcept>

#include "app/auth/identity.h"
#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_animations.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/portfolio_tab.h"
#include "app/phone/ticket_sheet.h"
#include "app/phone/trade_tab.h"
#include "app/shell/floor_host.h"
#include "app/shell/router.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/animation_setting.h"

namespace pm::app::phone {

namespace {

constexpr int kSearchMargin = 16;
// Between the search button's top and the content above it.
constexpr int kSearchGap = 8;

std::size_t indexOf(PhoneTab tab) {
    return static_cast<std::size_t>(tab);
}

}  // namespace

// --- PhoneNav ---

PhoneNav* PhoneNav::find(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* shell = qobject_cast<const PhoneShell*>(at)) {
            return const_cast<PhoneShell*>(shell);
        }
    }
    return nullptr;
}

PhoneNav& PhoneNav::of(const QWidget* widget) {
    if (PhoneNav* nav = find(widget)) {
        return *nav;
    }
    throw std::logic_error("No PhoneNav above this widget.");
}

// --- PhoneTabPage ---

void PhoneTabPage::setTickersEnabled(bool enabled) {
    if (tickersEnabled_ == enabled) {
        return;
    }
    tickersEnabled_ = enabled;
    emit tickersEnabledChanged(enabled);
}

void PhoneTabPage::setBottomInset(int inset) {
    if (bottomInset_ == inset) {
        return;
    }
    bottomInset_ = inset;
    emit bottomInsetChanged(inset);
}

// --- PhoneShell ---

PhoneShell::Start PhoneShell::startFor(std::optional<int> branch,
                                       const std::optional<QString>& symbol) {
    Start start;
    switch (branch.value_or(-1)) {
        case 1:
            start.tab = PhoneTab::markets;
            start.requests.markets.emplace(MarketsView::heatmap);
            break;
        case 2:
            start.tab = PhoneTab::markets;
            start.requests.markets.emplace(MarketsView::rivals);
            break;
        case 3:
            start.tab = PhoneTab::more;
            start.requests.more.emplace(MoreSection::ranks);
            break;
        case 4:
            start.tab = PhoneTab::portfolio;
            start.requests.portfolio.emplace(PortfolioView::journal);
            break;
        case 5:
            start.tab = PhoneTab::more;
            start.requests.more.emplace(MoreSection::settings);
            break;
        case 6:
            start.tab = PhoneTab::more;
            start.requests.more.emplace(MoreSection::bot);
            break;
        default:
            // The floor, and any branch the shell does not know.
            start.tab = symbol ? PhoneTab::trade : PhoneTab::home;
            break;
    }
    return start;
}

PhoneShell::PhoneShell(shell::Router& router, std::optional<QString> symbol, Options options,
                       QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("phone-shell"));
    holdPhoneAnimations(*this, animations());
    Start start = startFor(router.currentBranch(), symbol);
    tab_ = start.tab;
    requests_ = std::move(start.requests);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("phone-tabs"));
    bar_ = new PhoneBottomBar(
        tab_, [this](PhoneTab tab) { showTab(tab); }, this);
    search_ = new PhoneSearchButton(
        [this] { core::detach(searchMarkets(), QStringLiteral("phone: the search failed: ")); },
        this);

    if (shell::FloorHostState* host = shell::FloorHost::find(this)) {
        host_ = host;
        host->setPhoneShell(this);
        installSearchHook();
    }
    // Back keys go to the shown tab only.
    new BackKeys(*this, [this] {
        if (PhoneTabPage* shown = page(tab_)) {
            shown->goBack();
        }
    });
    visit(tab_);
    refresh();
}

PhoneShell::~PhoneShell() {
    if (host_) {
        host_->clearPhoneShell(this);
        terminal::WindowHook& hook = host_->window().onSearch;
        if (hook.clearIf(this) && previousHook_) {
            hook.set(hookOwner_, previousHook_);
        }
    }
}

void PhoneShell::installSearchHook() {
    // While the phone layout shows, the menu's search is the shell's, whichever desktop view
    // held it before; that one gets it back when the shell goes.
    terminal::WindowHook& hook = host_->window().onSearch;
    if (hook.owner() == this) {
        return;
    }
    hookOwner_ = hook.owner();
    previousHook_ = hook.callback();
    const QPointer<PhoneShell> self(this);
    hook.set(this, [self] {
        if (!self || !self->host_ || !self->host_->mounted()) {
            return false;
        }
        core::detach(self->searchMarkets(), QStringLiteral("phone: the search failed: "));
        return true;
    });
}

void PhoneShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (host_) {
        installSearchHook();
    }
}

PhoneTabPage* PhoneShell::page(PhoneTab tab) const {
    return pages_[indexOf(tab)];
}

PhoneTabPage* PhoneShell::makePage(PhoneTab tab) {
    PhoneTabPage* made = nullptr;
    if (options_.pages) {
        made = options_.pages(tab, stack_);
    } else if (tab == PhoneTab::trade) {
        made = new TradeTab(stack_);
    } else if (tab == PhoneTab::markets) {
        made = new MarketsTab(MarketsTab::Options{.identity = &identity()}, stack_);
    } else if (tab == PhoneTab::portfolio) {
        made = new PortfolioTab(stack_);
    } else if (tab == PhoneTab::home) {
        made = new HomeTab(HomeTab::Options{.identity = &identity()}, stack_);
    } else if (tab == PhoneTab::more) {
        made = new MoreTab(MoreTab::Options{.identity = &identity(), .strategy = options_.strategy},
                           stack_);
    } else {
        made = makeStandIn(tab, identity(), stack_);
    }
    made->setObjectName(QStringLiteral("phone-tab-") + phoneTabName(tab));
    return made;
}

void PhoneShell::visit(PhoneTab tab) {
    auto& slot = pages_[indexOf(tab)];
    if (!slot) {
        slot = makePage(tab);
        stack_->addWidget(slot);
    }
}

platform::AnimationSetting& PhoneShell::animations() const {
    return options_.animations != nullptr ? *options_.animations
                                          : platform::AnimationSetting::desktop();
}

auth::Identity& PhoneShell::identity() const {
    return options_.identity != nullptr ? *options_.identity : auth::Identity::instance();
}

std::optional<PhoneFloor> PhoneShell::floor() const {
    if (!host_ || !host_->mounted()) {
        return std::nullopt;
    }
    return PhoneFloor{.desk = host_->desk(),
                      .feed = host_->feed(),
                      .tradeDesk = host_->desk(),
                      .chat = host_->chat()};
}

int PhoneShell::bottomInsetFor(PhoneTab tab) {
    const bool search = tab == PhoneTab::home || tab == PhoneTab::markets;
    return search ? PhoneSearchButton::kSize + kSearchMargin + kSearchGap : 0;
}

int PhoneShell::pagesBottom() const {
    return bar_->isHidden() ? height() : height() - PhoneBottomBar::kHeight;
}

void PhoneShell::refresh() {
    ++refreshes_;
    const bool barShown = !(barHidden_ && tab_ == PhoneTab::trade);
    const std::optional<PhoneFloor> shownFloor = floor();
    for (PhoneTab each : kPhoneTabs) {
        PhoneTabPage* tabPage = page(each);
        if (tabPage == nullptr) {
            continue;
        }
        tabPage->setBottomInset(bottomInsetFor(each));
        tabPage->setTickersEnabled(each == tab_);
        if (shownFloor) {
            tabPage->refresh(*shownFloor, requests_);
        }
    }
    // Focus inside a page that goes out of sight would move along the focus chain to a bar item
    // as if by the Tab key, and that item would wear a focus ring under another selected tab:
    // the shell takes it instead.
    if (QWidget* leaving = stack_->currentWidget(); leaving != nullptr && leaving != page(tab_)) {
        if (QWidget* focused = QApplication::focusWidget();
            focused != nullptr && leaving->isAncestorOf(focused)) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    stack_->setCurrentWidget(page(tab_));
    bar_->setTab(tab_);
    bar_->setVisible(barShown);
    search_->setVisible(tab_ == PhoneTab::home || tab_ == PhoneTab::markets);
    placeOverlays();
}

void PhoneShell::showTab(PhoneTab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    visit(tab);
    refresh();
    emit tabChanged(tab);
}

void PhoneShell::showRequested(PhoneTab tab) {
    // The tab hears its new request at once, even when it is the one shown.
    if (tab == tab_) {
        refresh();
    } else {
        showTab(tab);
    }
}

void PhoneShell::showMarkets(MarketsView view) {
    requests_.markets.emplace(view);
    showRequested(PhoneTab::markets);
}

void PhoneShell::showPortfolio(PortfolioView view) {
    requests_.portfolio.emplace(view);
    showRequested(PhoneTab::portfolio);
}

void PhoneShell::showMore(MoreSection section) {
    requests_.more.emplace(section);
    showRequested(PhoneTab::more);
}

void PhoneShell::openChat() {
    requests_.chat.emplace();
    showRequested(PhoneTab::trade);
}

void PhoneShell::openChart(const QString& symbol) {
    if (host_) {
        host_->selectSymbol(symbol);
    }
    showTab(PhoneTab::trade);
}

QCoro::Task<void> PhoneShell::openTicket(broker::OrderSide side) {
    if (!host_ || !host_->mounted()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    // Not a coroutine: the sheet is the window's and outlives a shell that goes as the window
    // widens; it closes with the floor host.
    return showTicketSheet(this, host_->desk(), side);
}

void PhoneShell::setBarHidden(bool hidden) {
    if (barHidden_ == hidden) {
        return;
    }
    barHidden_ = hidden;
    refresh();
}

QCoro::Task<void> PhoneShell::searchMarkets() {
    if (!host_ || !host_->mounted()) {
        co_return;
    }
    // The search is the window's: it may outlive this shell (the window widened), and then a
    // pick still lands on the floor host.
    const QPointer<PhoneShell> self(this);
    const QPointer<shell::FloorHostState> host = host_;
    const auto open = [self, host](const QString& symbol) {
        if (self) {
            self->openChart(symbol);
        } else if (host && host->mounted()) {
            host->selectSymbol(symbol);
        }
    };
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    terminal::SymbolSearchArgs args{.feed = host_->feed(), .onSymbol = open, .onPick = open};
    QCoro::Task<void> search = searchOnFloor(std::move(args));
    co_await std::move(search);
}

QCoro::Task<void> PhoneShell::searchOnFloor(terminal::SymbolSearchArgs args) {
    // Not a coroutine itself: the search starts here and its sheet is up on return.
    QCoro::Task<void> search = terminal::showSymbolSearch(this, std::move(args));
    // The search sheet is up now; it reads the floor's feed, so it goes with the floor host.
    if (auto* window = terminal::WindowContext::find(this); window && host_) {
        if (QWidget* sheet = window->overlays().sheet()) {
            closeWithFloor(sheet, *host_, window->overlays());
        }
    }
    return search;
}

QCoro::Task<void> PhoneShell::pickSymbol() {
    if (!host_ || !host_->mounted()) {
        co_return;
    }
    const QPointer<PhoneShell> self(this);
    const QPointer<shell::FloorHostState> host = host_;
    const auto select = [host](const QString& symbol) {
        if (host && host->mounted()) {
            host->selectSymbol(symbol);
        }
    };
    const auto listed = [self, host](const QString& symbol) {
        if (self) {
            self->openChart(symbol);
        } else if (host && host->mounted()) {
            host->selectSymbol(symbol);
        }
    };
    terminal::SymbolSearchArgs args{.feed = host_->feed(), .onSymbol = listed, .onPick = select};
    QCoro::Task<void> search = searchOnFloor(std::move(args));
    co_await std::move(search);
}

void PhoneShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void PhoneShell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The search button floats at the end corner: the left one right to left.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeOverlays();
    }
}

void PhoneShell::placeOverlays() {
    // The pages end where the bar begins; the search button floats over the room at the bottom
    // of Home and Markets that those pages keep free for it.
    const int above = pagesBottom();
    stack_->setGeometry(0, 0, width(), above);
    bar_->setGeometry(0, height() - PhoneBottomBar::kHeight, width(), PhoneBottomBar::kHeight);
    const int size = PhoneSearchButton::kSize;
    const int x =
        layoutDirection() == Qt::RightToLeft ? kSearchMargin : width() - kSearchMargin - size;
    search_->setGeometry(x, above - kSearchMargin - size, size, size);
    bar_->raise();
    search_->raise();
}

void PhoneShell::paintEvent(QPaintEvent*) {
    // The ground under the bar and around the search button: the pages' own colour.
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(terminal::WindowContext::themeOf(this).panel()));
}

}  // namespace pm::app::phone
