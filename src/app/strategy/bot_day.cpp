/*
 * Turns the shown floor's account and the bot's status into the day's figures and sentences. The
 * two accessors hand out observables of the current floor's feed, or static placeholders when
 * there is no feed; the other functions work from their arguments alone and keep no state.
 * botOpenPnl returns its sum in the form botTodayPnl takes as the open figure, where none counts
 * as 0.
 */
#include "app/strategy/bot_day.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <string>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/floor_services.h"
#include "broker/broker_records.h"
#include "core/number_text.h"

namespace pm::app::strategy {

namespace {

constexpr std::int64_t kBotDayMs = 24LL * 60 * 60 * 1000;

terminal::AccountFeed* floorFeed() {
    const terminal::FloorServices::Handle& handle = terminal::FloorServices::current().value();
    return handle ? handle->feed : nullptr;
}

}  // namespace

// The reference belongs to the feed of the floor shown at the call, so one kept across a change of
// floor doesn't follow it.
AccountValue& floorAccount() {
    static AccountValue noAccount;
    terminal::AccountFeed* feed = floorFeed();
    return feed ? feed->account : noAccount;
}

BotFillsValue& floorBotFills() {
    // Holds an empty vector and not a null pointer, so a reader can loop over it without a check.
    static BotFillsValue noFills{std::make_shared<const std::vector<BotFill>>()};
    terminal::AccountFeed* feed = floorFeed();
    return feed ? feed->botFills : noFills;
}

std::optional<double> botOpenPnl(const api::StrategyStatusWire* status,
                                 const broker::AccountState* account) {
    if (!status || !account)
        return std::nullopt;
    const QSet<QString> locked(status->locked.begin(), status->locked.end());
    // Stays none until a position matches: +30 and -30 give 0, no match gives none.
    std::optional<double> sum;
    for (const broker::Position& position : account->positions)
        if (position.qty != 0.0 && locked.contains(position.symbol))
            sum = sum.value_or(0.0) + position.unrealizedPnl;
    return sum;
}

namespace {

// The amount as its text shows it, to the cent (read back in the C locale's digits).
double shownCents(double amount) {
    if (!std::isfinite(amount))
        return amount;
    const std::string text = core::doubleToFixedString(amount, 2);
    // Keeps the amount itself if the parse fails, as from_chars then leaves its target untouched.
    double cents = amount;
    std::from_chars(text.data(), text.data() + text.size(), cents);
    return cents;
}

}  // namespace

double botTodayPnl(const api::StrategyStatusWire& status, const api::StrategyReportWire* today,
                   std::optional<double> open) {
    if (today == nullptr)
        return status.todayPnl;
    // Rounding each part first keeps the sum in step with the figures on show: 10.004 - 1.00 +
    // 2.004 gives 11.00 here, while the unrounded 11.008 would show as 11.01.
    return shownCents(today->pnl) - shownCents(today->fees) + shownCents(open.value_or(0.0));
}

// There is no upper bound, so a fill stamped later than `nowMs` is kept too.
std::vector<BotFill> fillsToday(const std::vector<BotFill>& fills, std::int64_t nowMs) {
    // Floor division, so an instant before 1970 still finds its own day's start.
    const std::int64_t startOfDay = nowMs - ((nowMs % kBotDayMs) + kBotDayMs) % kBotDayMs;
    std::vector<BotFill> today;
    for (const BotFill& fill : fills)
        if (fill.timeMs >= startOfDay)
            today.push_back(fill);
    return today;
}

QString botFillSentence(const i18n::Translations& texts, const i18n::Fmt& fmt, const BotFill& fill,
                        const std::optional<QString>& kind,
                        const terminal::ContractCatalog& catalog) {
    const auto& fills = texts.strategyTrading.fills;
    const QString qty = fmt.number(fill.quantity, 0);
    const QString price = fmt.number(fill.price, catalog.decimalsOf(fill.symbol));
    const QString symbol = fmt.ltr(fill.symbol);
    const QString line = fill.buy ? fills.bought({.price = price, .qty = qty, .symbol = symbol})
                                  : fills.sold({.price = price, .qty = qty, .symbol = symbol});
    if (kind == u"target")
        return fills.target({.fill = line});
    if (kind == u"stop")
        return fills.stop({.fill = line});
    return line;
}

}  // namespace pm::app::strategy
