#include "app/mac/status_bridge.h"

#include <cmath>

#include "app/chat/chat_controller.h"
#include "app/host_api.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/mac_windows.h"
#include "app/terminal/account_feed.h"
#include "core/detach.h"

namespace pm::app::mac {

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kUp = QStringLiteral("up");
const QString kDown = QStringLiteral("down");
const QString kFlat = QStringLiteral("flat");

// Lives for the whole process: never destroyed, so no listener outlives what it follows at exit.
StatusBridge*& installedBridge() {
    static StatusBridge* bridge = nullptr;
    return bridge;
}

QString money(const i18n::Fmt& fmt, const std::optional<double>& value, bool signed_ = false) {
    return value ? fmt.zld(*value, {.signed_ = signed_}) : kDash;
}

// Flat when the value would print as zero with two decimals.
QString trend(const i18n::Fmt& fmt, const std::optional<double>& value) {
    if (!value || std::isnan(*value)) {
        return kFlat;
    }
    if (fmt.number(std::abs(*value), 2) == fmt.number(0.0, 2)) {
        return kFlat;
    }
    return *value > 0 ? kUp : kDown;
}

QVariantMap row(const QString& symbol, const QString& detail, const QString& trend) {
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("trend"), trend}};
}

QVariantMap positionRow(
    const broker::Position& position, const i18n::Fmt& fmt,
    const QHash<QString, terminal::WatchQuote>& quotes,
    const std::function<std::optional<double>(const broker::Position&)>& unrealized) {
    const auto quote = quotes.constFind(position.symbol);
    const int decimals = quote == quotes.constEnd() ? 2 : quote->info.decimals;
    const std::optional<double> pnl = unrealized ? unrealized(position) : std::nullopt;
    const QString detail = fmt.number(position.qty, 0) + QStringLiteral(" @ ") +
                           fmt.number(position.avgPrice, decimals) + QStringLiteral("  ") +
                           money(fmt, pnl, true);
    return row(position.symbol, detail, trend(fmt, pnl));
}

QVariantMap watchRow(const market::SymbolInfo& contract, const i18n::Fmt& fmt,
                     const QHash<QString, terminal::WatchQuote>& quotes) {
    const auto quote = quotes.constFind(contract.symbol);
    if (quote == quotes.constEnd()) {
        return row(contract.symbol, kDash, kFlat);
    }
    const double change =
        quote->dayOpen == 0 ? 0.0 : (quote->last - quote->dayOpen) / quote->dayOpen * 100;
    const QString detail = fmt.number(quote->last, contract.decimals) + QStringLiteral("  ") +
                           fmt.percent(change, {.decimals = 2, .signed_ = true});
    return row(contract.symbol, detail, trend(fmt, change));
}

}  // namespace

// --- Throttle ---

Throttle::Throttle(std::chrono::milliseconds period, std::function<void()> action,
                   core::TimerFactory& timers)
    : period_(period), action_(std::move(action)), timers_(timers) {}

void Throttle::call() {
    if (timer_.isActive()) {
        pending_ = true;
        return;
    }
    timer_ = timers_.singleShot(period_, [this] { tick(); });
    action_();
}

void Throttle::tick() {
    // The handle of the timer that just fired goes before the next period starts.
    timer_ = core::Timer();
    if (pending_) {
        pending_ = false;
        call();
    }
}

// --- The maps ---

QVariantMap statusLabels(const i18n::Translations& t) {
    return {{QStringLiteral("open"), t.macStatus.open()},
            {QStringLiteral("newWindow"), t.macStatus.newWindow()},
            {QStringLiteral("quit"), t.macStatus.quit()},
            {QStringLiteral("equity"), t.macStatus.equity()},
            {QStringLiteral("positions"), t.macStatus.positions()},
            {QStringLiteral("watchlist"), t.macStatus.watchlist()}};
}

QVariantMap statusUpdate(
    const broker::AccountState* account, const i18n::Fmt& fmt, const QVariantMap& labels,
    const QHash<QString, terminal::WatchQuote>& quotes,
    const std::function<std::optional<double>(const broker::Position&)>& unrealized,
    const std::vector<market::SymbolInfo>& watched) {
    const std::optional<double> day =
        account ? std::optional(account->dayRealized - account->dayFees) : std::nullopt;
    QVariantList positions;
    if (account) {
        for (const broker::Position& position : account->positions) {
            if (position.qty != 0.0) {
                positions.append(positionRow(position, fmt, quotes, unrealized));
            }
        }
    }
    QVariantList watchlist;
    for (const market::SymbolInfo& contract : watched) {
        watchlist.append(watchRow(contract, fmt, quotes));
    }
    return {
        {QStringLiteral("signedIn"), true},
        {QStringLiteral("title"), money(fmt, day, true)},
        {QStringLiteral("trend"), trend(fmt, day)},
        {QStringLiteral("equity"),
         money(fmt, account ? std::optional(account->equity) : std::nullopt)},
        {QStringLiteral("positions"), positions},
        {QStringLiteral("watchlist"), watchlist},
        {QStringLiteral("labels"), labels},
    };
}

QVariantMap signedOutStatus(const QVariantMap& labels) {
    return {{QStringLiteral("signedIn"), false}, {QStringLiteral("labels"), labels}};
}

// --- StatusBridge ---

void StatusBridge::start(const HostApi& host) {
    if (!installedBridge()) {
        installedBridge() = new StatusBridge(Options{.messenger = host.messenger});
    }
}

StatusBridge* StatusBridge::instance() {
    return installedBridge();
}

StatusBridge::StatusBridge(Options options, QObject* parent)
    : QObject(parent),
      channel_(options.messenger, kChannel, platform::Messenger::Side::App),
      floor_(options.floor),
      locales_(options.locales ? *options.locales : i18n::LocaleSettings::instance()),
      windows_(options.windows),
      send_(
          kPeriod, [this] { update(); }, options.timers ? *options.timers : core::Clock::system()) {
    channel_.setHandler(this, [this](const platform::MethodCall& call) { return onCall(call); });
    floorListener_ = floor_.addListener([this] { onServices(); });
    localeSubscription_ =
        locales_.localeStream().listen([this](const i18n::AppLocale&) { send_.call(); });
    onServices();
}

StatusBridge::~StatusBridge() {
    channel_.setHandler(nullptr, nullptr);
}

MacWindows& StatusBridge::windows() const {
    return windows_ ? *windows_ : MacWindows::instance();
}

void StatusBridge::onServices() {
    const terminal::FloorServices::Handle next = floor_.value();
    if (next == services_) {
        return;
    }
    servicesListeners_.clear();
    services_ = next;
    if (services_) {
        if (terminal::AccountFeed* feed = services_->feed) {
            servicesListeners_.push_back(feed->addListener([this] { send_.call(); }));
            servicesListeners_.push_back(feed->account.addListener([this] { send_.call(); }));
        }
        if (chat::ChatController* chat = services_->chat) {
            servicesListeners_.push_back(chat->unread.addListener([this] { badge(); }));
        }
    }
    send_.call();
    badge();
}

void StatusBridge::update() {
    const QVariantMap labels = statusLabels(locales_.translations());
    const terminal::AccountFeed* feed = services_ ? services_->feed : nullptr;
    if (!feed) {
        invoke(QStringLiteral("update"), signedOutStatus(labels));
        return;
    }
    const std::vector<market::SymbolInfo> watched = feed->watchlist().watched();
    invoke(QStringLiteral("update"),
           statusUpdate(
               feed->account.value().get(), i18n::Fmt::current(), labels, feed->quotes(),
               [feed](const broker::Position& position) { return feed->unrealizedPnl(position); },
               watched));
}

void StatusBridge::badge() {
    const chat::ChatController* chat = services_ ? services_->chat : nullptr;
    const qint64 count = chat ? chat->unread.value() : 0;
    invoke(QStringLiteral("badge"), QVariantMap{{QStringLiteral("count"), count}});
}

void StatusBridge::invoke(const QString& method, const QVariantMap& arguments) const {
    // Nothing waits for the host; a failed call is dropped and the next change sends it all.
    try {
        channel_.send(method, arguments);
    } catch (const std::exception&) {
    }
}

platform::MethodReply StatusBridge::onCall(const platform::MethodCall& call) {
    if (call.method == QLatin1String("openMain")) {
        core::detach(windows().showMain(), QStringLiteral("status: showing the main window: "));
        return platform::MethodReply::success();
    }
    if (call.method == QLatin1String("openSymbol")) {
        if (call.arguments.isValid() && call.arguments.typeId() != QMetaType::QVariantMap) {
            return platform::MethodReply::error(QStringLiteral("bad_arguments"),
                                                QStringLiteral("openSymbol got ") +
                                                    platform::renderArguments(call.arguments) +
                                                    QLatin1Char('.'));
        }
        const QVariant symbol = call.arguments.toMap().value(QStringLiteral("symbol"));
        if (symbol.typeId() == QMetaType::QString) {
            core::detach(windows().openSymbol(symbol.toString()),
                         QStringLiteral("status: opening a symbol window: "));
        }
        return platform::MethodReply::success();
    }
    if (call.method == QLatin1String("newSymbolWindow")) {
        core::detach(windows().openSymbol(), QStringLiteral("status: opening a symbol window: "));
        return platform::MethodReply::success();
    }
    return platform::MethodReply::notImplemented();
}

}  // namespace pm::app::mac
