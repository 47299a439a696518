#include "app/mac/ui/mac_menus.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/shell/program_quit.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/mac_windows.h"
#include "app/mac/ui/host_view.h"
#include "app/settings/legal_links.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/chart_controls/interval_prefs.h"
#include "app/terminal/symbol_desk.h"
#include "broker/broker_records.h"
#include "core/detach.h"

namespace pm::app::mac {

namespace {

const char* const kViewIdProperty = "pmViewId";

// Texts from data are never mnemonics.
QString plain(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The feed reports a failed order action itself (an error toast).
QCoro::Task<void> reportedByTheFeed(QCoro::Task<void> action) {
    try {
        co_await std::move(action);
    } catch (const broker::BrokerException&) {
    }
}

}  // namespace

const std::vector<market::Timeframe>& MacMenus::intervals() {
    static const std::vector<market::Timeframe> list = [] {
        std::vector<market::Timeframe> out;
        for (const char* code : {"1", "5", "15", "60", "240", "1D"}) {
            out.push_back(*market::Timeframe::parse(QString::fromLatin1(code)));
        }
        return out;
    }();
    return list;
}

MacMenus::MacMenus(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      floor_(services_.floor ? *services_.floor : terminal::FloorServices::current()),
      locales_(services_.locales ? *services_.locales : i18n::LocaleSettings::instance()) {
    makeActions();
    retranslate();
    floorListener_ = floor_.addListener([this] { follow(); });
    windowsListener_ = windows().changes().addListener([this] { follow(); });
    localeSubscription_ =
        locales_.localeStream().listen([this](const i18n::AppLocale&) { retranslate(); });
    follow();
}

MacMenus::~MacMenus() {
    floorListener_ = {};
    windowsListener_ = {};
    feedListeners_.clear();
    deskListener_ = {};
}

MacWindows& MacMenus::windows() const {
    return services_.windows ? *services_.windows : MacWindows::instance();
}

QAction* MacMenus::make(const QString& name, std::function<void()> run) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void MacMenus::makeActions() {
    make(kAbout, [this] {
        if (services_.openAbout) {
            services_.openAbout();
        } else {
            core::detach(shell::openAboutPage(), QStringLiteral("menu: about page: "));
        }
    });
    make(kSettings, [this] {
        showSettings();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    make(kQuit, [this] {
        if (services_.quit) {
            services_.quit();
        } else {
            quitProgram();
        }
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    make(kBuy, [this] { ticket(true); })->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_B));
    make(kSell, [this] {
        ticket(false);
    })->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_S));
    make(kClosePosition, [this] { closePosition(); });
    make(kCancelOrders, [this] { cancelOrders(); });
    make(kSymbolSearch, [this] {
        symbolSearch();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    int digit = 0;
    for (const market::Timeframe& each : intervals()) {
        QAction* action = make(kIntervalPrefix + each.code(), [this, each] { interval(each); });
        action->setShortcut(QKeySequence(
            QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(Qt::Key_1 + digit++))));
        intervalActions_.push_back(action);
    }
    make(kResetLayout, [this] { resetLayout(); });
    make(kNewSymbolWindow, [this] {
        newSymbolWindow();
    })->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N));
    make(kHelp, [this] {
        if (services_.openAbout) {
            services_.openAbout();
        } else {
            core::detach(shell::openAboutPage(), QStringLiteral("menu: help page: "));
        }
    });
}

QAction* MacMenus::action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QMenuBar* MacMenus::install(QWidget* window, std::int64_t viewId) {
    for (const Bar& each : bars_) {
        if (each.bar && each.bar->parentWidget() == window) {
            delete each.bar.data();
        }
    }
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mac-menu-bar"));
    bar->setProperty(kViewIdProperty, QVariant::fromValue<qint64>(viewId));
    // A separator runs between two groups of a menu.
    const auto addMenu = [&](std::initializer_list<std::initializer_list<const QString*>> groups) {
        QMenu* menu = bar->addMenu(QString());
        bool first = true;
        for (const auto& group : groups) {
            if (!first) {
                menu->addSeparator();
            }
            first = false;
            for (const QString* name : group) {
                menu->addAction(action(*name));
            }
        }
        return menu;
    };
    addMenu({{&kAbout}, {&kSettings}, {&kQuit}});
    addMenu({{&kBuy, &kSell}, {&kClosePosition, &kCancelOrders}});
    QMenu* view = addMenu({{&kSymbolSearch}});
    view->addSeparator();
    view->addActions(QList<QAction*>(intervalActions_.begin(), intervalActions_.end()));
    view->addSeparator();
    view->addAction(action(kResetLayout));
    addMenu({{&kNewSymbolWindow}});
    addMenu({{&kHelp}});
    retitle(*bar);

    if (auto* host = qobject_cast<HostView*>(window)) {
        host->setMenuBar(bar);
    } else if (auto* main = qobject_cast<QMainWindow*>(window)) {
        main->setMenuBar(bar);
    } else if (window->layout() != nullptr) {
        window->layout()->setMenuBar(bar);
    }
    std::erase_if(bars_, [](const Bar& each) { return !each.bar; });
    bars_.push_back({bar, viewId});
    return bar;
}

QMenuBar* MacMenus::barOf(std::int64_t viewId) const {
    // The newest first: a view id given again belongs to the newer window.
    for (auto each = bars_.rbegin(); each != bars_.rend(); ++each) {
        if (each->bar && each->viewId == viewId) {
            return each->bar;
        }
    }
    return nullptr;
}

void MacMenus::retitle(QMenuBar& bar) const {
    const auto& t = locales_.translations().macMenu;
    const QStringList titles{kTitle, plain(t.trade()), plain(t.view()), plain(t.window()),
                             plain(t.help())};
    const QList<QAction*> menus = bar.actions();
    for (qsizetype i = 0; i < menus.size() && i < titles.size(); ++i) {
        menus[i]->setText(titles[i]);
    }
}

void MacMenus::retranslate() {
    const auto& texts = locales_.translations();
    const auto& t = texts.macMenu;
    const std::pair<const QString*, const QString*> labels[] = {
        {&kAbout, &t.about()},
        {&kSettings, &t.settings()},
        {&kQuit, &texts.macStatus.quit()},
        {&kBuy, &t.buy()},
        {&kSell, &t.sell()},
        {&kClosePosition, &t.closePosition()},
        {&kCancelOrders, &t.cancelOrders()},
        {&kSymbolSearch, &t.symbolSearch()},
        {&kResetLayout, &t.resetLayout()},
        {&kNewSymbolWindow, &t.newSymbolWindow()},
        {&kHelp, &t.ploverMintHelp()},
    };
    for (const auto& [name, text] : labels) {
        action(*name)->setText(plain(*text));
    }
    for (std::size_t i = 0; i < intervalActions_.size(); ++i) {
        intervalActions_[i]->setText(
            plain(terminal::chart_controls::intervalLongLabel(texts, intervals()[i])));
    }
    for (const Bar& each : bars_) {
        if (each.bar) {
            retitle(*each.bar);
        }
    }
}

// --- Following the key window ---

void MacMenus::follow() {
    watch(floor_.value(), windows().keyDeskWindow());
}

void MacMenus::watch(terminal::FloorServices::Handle services, terminal::DeskWindow* desk) {
    if (services != watched_) {
        feedListeners_.clear();
        watched_ = std::move(services);
        if (terminal::AccountFeed* feed = watched_ ? watched_->feed : nullptr) {
            feedListeners_.push_back(feed->account.addListener([this] { check(); }));
            feedListeners_.push_back(feed->closingChanges.addListener([this] { check(); }));
        }
    }
    if (desk != desk_.data()) {
        deskListener_ = {};
        desk_ = desk;
        if (desk) {
            deskListener_ = desk->desk().addListener([this] { check(); });
        }
    }
    check();
}

void MacMenus::check() {
    const terminal::AccountFeed* feed = watched_ ? watched_->feed : nullptr;
    MenuState next = MenuState::read(feed, desk_.data(), windows().keyView().value());
    if (state_ == next) {
        return;
    }
    state_ = std::move(next);
    const MenuState& s = *state_;
    const std::pair<const QString*, bool> enabled[] = {
        {&kAbout, true},
        {&kSettings, s.signedIn},
        {&kQuit, true},
        {&kBuy, s.symbol.has_value()},
        {&kSell, s.symbol.has_value()},
        {&kClosePosition, s.canClose},
        {&kCancelOrders, s.canCancel},
        {&kSymbolSearch, s.hasDesk},
        {&kResetLayout, s.signedIn && s.keyIsMain},
        {&kNewSymbolWindow, s.signedIn},
        {&kHelp, true},
    };
    for (const auto& [name, on] : enabled) {
        action(*name)->setEnabled(on);
    }
    for (QAction* each : intervalActions_) {
        each->setEnabled(s.hasDesk);
    }
}

// --- The commands ---

void MacMenus::showSettings() {
    if (services_.navigate) {
        services_.navigate(QStringLiteral("/settings"));
    }
    core::detach(windows().showMain(), QStringLiteral("menu: showing the main window: "));
}

void MacMenus::ticket(bool buy) {
    terminal::DeskWindow* window = windows().keyDeskWindow();
    if (window && window->asks()) {
        window->asks()->ask(buy ? broker::OrderSide::buy : broker::OrderSide::sell);
    }
}

void MacMenus::closePosition() {
    terminal::DeskWindow* window = windows().keyDeskWindow();
    const std::optional<QString> symbol =
        window ? window->desk().activeSymbol.value() : std::nullopt;
    if (symbol) {
        core::detach(reportedByTheFeed(window->desk().feed().orders().flatten(*symbol)),
                     QStringLiteral("menu: closing the position: "));
    }
}

void MacMenus::cancelOrders() {
    terminal::DeskWindow* window = windows().keyDeskWindow();
    const std::optional<QString> symbol =
        window ? window->desk().activeSymbol.value() : std::nullopt;
    if (!symbol) {
        return;
    }
    terminal::AccountFeed& feed = window->desk().feed();
    std::vector<broker::WorkingOrder> orders = ordersOf(&feed, *symbol);
    if (!orders.empty()) {
        core::detach(reportedByTheFeed(feed.orders().cancelOrders(std::move(orders))),
                     QStringLiteral("menu: cancelling the orders: "));
    }
}

void MacMenus::symbolSearch() {
    if (terminal::DeskWindow* window = windows().keyDeskWindow()) {
        window->onSearch.run();
    }
}

void MacMenus::interval(const market::Timeframe& interval) {
    if (terminal::DeskWindow* window = windows().keyDeskWindow()) {
        core::detach(window->desk().setTimeframe(interval),
                     QStringLiteral("menu: changing the interval: "));
    }
}

void MacMenus::resetLayout() {
    const terminal::FloorServices::Handle services = floor_.value();
    if (services && services->window) {
        services->window->onResetLayout.run();
    }
}

void MacMenus::newSymbolWindow() {
    core::detach(windows().openSymbol(), QStringLiteral("menu: opening a symbol window: "));
}

}  // namespace pm::app::mac
