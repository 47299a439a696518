/*
 * Keeps the trading accounts of the simulated floor: takes orders, fills them against FloorMarket,
 * holds positions as first-in first-out lots in whole ticks, and derives cash, equity and margin
 * from them. Requests such as place, flatten and reverse check their rules before they trade and
 * throw a refusal when one fails. An execution then runs in a fixed sequence: fill changes the
 * lots, closeTrade writes the ledger, syncLegs fits the bracket orders to the new position and,
 * except in a settlement, announce tells the listener. step drives what time brings: the day roll,
 * due orders, trails, liquidation and equity samples.
 */
#include "floor_server/floor_accounts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_errors.h"

namespace pm::floor {

namespace {

using Kind = FloorAccount::Kind;

// The bot's tag of an open position in the symbol.
std::optional<QString> bookTag(const FloorAccount& account, const QString& symbol) {
    const auto it = account.books.find(symbol);
    // A tag counts only while there is a position, so a flat symbol is open to trading by hand.
    if (it == account.books.end() || it->second.net() == 0) {
        return std::nullopt;
    }
    return it->second.tag;
}

// Does not return, so a caller may use the value it has just tested, such as an optional price,
// right after the check.
[[noreturn]] void reject(api::OrderRejection code, const QString& symbol = {}) {
    api::OrderRejectedException error;
    error.code = code;
    if (!symbol.isEmpty()) {
        error.symbol = symbol;
    }
    throw refusal(error);
}

// Used both for the test in checkRisk and for the limit reported in the refusal, so that the two
// agree.
std::int64_t positionLimitOf(const ContractTerms& terms) {
    return positionLimitWithin(terms.wire.positionLimit);
}

[[noreturn]] void refuseOverLimit(const ContractTerms& terms) {
    api::OrderRejectedException error;
    error.code = api::OrderRejection::positionLimit;
    error.symbol = terms.wire.symbol;
    error.limit = static_cast<double>(positionLimitOf(terms));
    throw refusal(error);
}

// Names are matched exactly; other text gives no kind, which place answers with badKind.
std::optional<Kind> kindOf(const QString& name) {
    if (name == u"market")
        return Kind::market;
    if (name == u"limit")
        return Kind::limit;
    if (name == u"stop")
        return Kind::stop;
    return std::nullopt;
}

QString kindName(Kind kind) {
    switch (kind) {
        case Kind::market:
            return QStringLiteral("market");
        case Kind::limit:
            return QStringLiteral("limit");
        case Kind::stop:
            return QStringLiteral("stop");
    }
    return {};
}

// A price in price units as the nearest whole tick, when it is a price the floor takes.
std::optional<std::int64_t> toTicksOf(const ContractTerms& terms, double price) {
    return priceTicks(price, terms.wire.tickSize);
}

// A long position's take-profit sits above the bid and its stop below; a short's the other way.
void checkBracketSides(const ContractTerms& terms, const api::PbQuote& touch, bool isLong,
                       std::optional<double> takeProfit, std::optional<double> stopLoss) {
    // The price a close would trade at: a long sells at the bid, a short buys at the ask. With a
    // bid of 100 a long's take-profit must be 101 or more and its stop 99 or less; a level equal
    // to the touch is refused, since it would fall due at once.
    const std::int64_t exitTouch = isLong ? touch.bid : touch.ask;
    // A level past the floor's prices is on neither side.
    if (takeProfit) {
        const std::optional<std::int64_t> tp = toTicksOf(terms, *takeProfit);
        if (!tp || (isLong ? *tp <= exitTouch : *tp >= exitTouch)) {
            reject(api::OrderRejection::takeProfitSide, terms.wire.symbol);
        }
    }
    if (stopLoss) {
        const std::optional<std::int64_t> sl = toTicksOf(terms, *stopLoss);
        if (!sl || (isLong ? *sl >= exitTouch : *sl <= exitTouch)) {
            reject(api::OrderRejection::stopLossSide, terms.wire.symbol);
        }
    }
}

}  // namespace

// Lot quantities are signed, and fill closes the opposite side before it opens a lot, so a book
// does not hold both signs and a sum of zero means it has no lots.
std::int64_t FloorAccount::Book::net() const {
    std::int64_t net = 0;
    for (const Lot& lot : lots) {
        net += lot.qty;
    }
    return net;
}

FloorAccounts::FloorAccounts(const CatalogStore& catalog, const FloorMarket& market, int keptDays)
    : catalog_(catalog), market_(market), keptDays_(keptDays) {}

// Creates the account on first use, so it serves the calls that change state. The const readers
// look up without inserting and answer defaults for a trader who has none.
FloorAccount& FloorAccounts::account(const QUuid& trader) {
    auto it = accounts_.find(trader);
    if (it == accounts_.end()) {
        it = accounts_.insert(trader, FloorAccount{.id = trader});
    }
    return it.value();
}

// Guards requests: the symbol must be in the catalog, listed and in the market, and a failure of
// any of the three answers unknownSymbol. equity, closeTrade and state ask catalog_ directly
// instead, as they must also work for a contract that is no longer listed.
const ContractTerms& FloorAccounts::contract(const QString& symbol) const {
    const ContractTerms* terms = catalog_.find(symbol);
    if (terms == nullptr || !terms->listed || !market_.has(symbol)) {
        reject(api::OrderRejection::unknownSymbol, symbol);
    }
    return *terms;
}

// The order reaches the book only after its checks have passed. By then the account may have been
// created, its equity curve started and its day rolled, none of which depends on the order. The id
// comes back whether the order traded at once or rests.
QString FloorAccounts::place(const QUuid& trader, const Placement& order, std::int64_t nowMs) {
    const ContractTerms& terms = contract(order.symbol);
    const std::optional<Kind> kind = kindOf(order.kind);
    const bool buy = order.side == u"buy";
    if (!kind || (!buy && order.side != u"sell")) {
        reject(api::OrderRejection::badKind, order.symbol);
    }
    if (order.qty < 1) {
        reject(api::OrderRejection::fractionalQty, order.symbol);
    }
    // Bounds the quantity before checkRisk does sums with it.
    if (order.qty > kMaxContracts) {
        refuseOverLimit(terms);
    }
    // Prices arrive in price units; the nearest tick is the order's price.
    std::optional<std::int64_t> priceTicks;
    if (*kind != Kind::market) {
        // A missing price and one the floor does not take are refused alike. After this block
        // priceTicks is set for limits and stops, which the dereferences below rely on.
        priceTicks = order.price ? toTicksOf(terms, *order.price) : std::nullopt;
        if (!priceTicks) {
            reject(api::OrderRejection::needsPrice, order.symbol);
        }
    }
    const api::PbQuote touch = market_.quote(order.symbol);
    // A stop has to wait beyond the touch: with a bid of 99 and an ask of 101, a buy stop needs at
    // least 102 and a sell stop at most 98. One at the touch would trigger on the next step.
    if (*kind == Kind::stop && (buy ? *priceTicks <= touch.ask : *priceTicks >= touch.bid)) {
        reject(api::OrderRejection::stopCrossed, order.symbol);
    }
    FloorAccount& me = account(trader);
    // An order without a tag is the trader's own and may not touch a tagged position; a tagged
    // order passes the lock.
    if (!order.tag) {
        checkUnlocked(me, order.symbol);
    }
    // Zero means that no day roll has reached the account yet. The test has to come before
    // rollDay, which sets the field.
    if (me.dayStartMs == 0) {
        ledger_.sampleEquity(trader, nowMs, kStartingCash, true);  // the curve starts here
    }
    rollDay(me, nowMs);
    const std::int64_t signedQty = buy ? order.qty : -order.qty;
    // Margin is a fixed amount per contract, so the check needs no price.
    checkRisk(me, terms, signedQty);

    const QString id = QStringLiteral("o%1").arg(nextOrder_++);
    // A limit at or through the touch trades now: with an ask of 101, a buy limit of 101 or 103 is
    // marketable and one of 100 rests. Stops were checked above to lie beyond the touch, so they
    // rest.
    const bool marketable =
        *kind == Kind::market ||
        (*kind == Kind::limit && (buy ? *priceTicks >= touch.ask : *priceTicks <= touch.bid));
    if (order.takeProfit || order.stopLoss) {
        // An order that trades now is measured from the touch it trades at; a resting one from
        // its own price, where it enters when it fills.
        api::PbQuote entry = touch;
        // For a buy limit resting at 95 both sides become 95, so a take-profit at 97 passes even
        // while the market's bid is 99.
        if (!marketable) {
            entry.bid = *priceTicks;
            entry.ask = *priceTicks;
        }
        checkBracketSides(terms, entry, buy, order.takeProfit, order.stopLoss);
    }
    if (marketable) {
        fillAtMarket(me, order.symbol, signedQty, nowMs, Origin{.orderId = id, .tag = order.tag});
        // The fill is complete here, so the legs are sized to the whole position after the sweep,
        // older lots included.
        if (order.takeProfit || order.stopLoss) {
            attachBrackets(me, order.symbol, order.takeProfit, order.stopLoss);
        }
        return id;
    }
    // The bracket levels travel with the resting order as plain prices and become leg orders only
    // when step fills it.
    me.orders.push_back(FloorAccount::Order{.id = id,
                                            .symbol = order.symbol,
                                            .buy = buy,
                                            .kind = *kind,
                                            .qty = order.qty,
                                            .priceTicks = *priceTicks,
                                            .takeProfit = order.takeProfit,
                                            .stopLoss = order.stopLoss,
                                            .tag = order.tag});
    return id;
}

// Only the trader's own orders are searched, so the id of someone else's order answers
// unknownOrder. A bracket leg can be moved too, as role is not tested; its quantity stays the
// business of syncLegs.
void FloorAccounts::modify(const QUuid& trader, const QString& orderId, double price,
                           std::int64_t) {
    FloorAccount& me = account(trader);
    for (FloorAccount::Order& order : me.orders) {
        if (order.id != orderId) {
            continue;
        }
        const ContractTerms& terms = contract(order.symbol);
        checkUnlocked(me, order.symbol);
        if (order.tag) {
            reject(api::OrderRejection::managedByStrategy, order.symbol);
        }
        const std::optional<std::int64_t> moved = toTicksOf(terms, price);
        if (!moved) {
            reject(api::OrderRejection::needsPrice, order.symbol);
        }
        const std::int64_t ticks = *moved;
        const api::PbQuote touch = market_.quote(order.symbol);
        if (order.kind == Kind::stop && (order.buy ? ticks <= touch.ask : ticks >= touch.bid)) {
            reject(api::OrderRejection::stopCrossed, order.symbol);
        }
        // A limit moved through the touch fills at the next step, at its price or better.
        order.priceTicks = ticks;
        return;
    }
    reject(api::OrderRejection::unknownOrder);
}

void FloorAccounts::cancel(const QUuid& trader, const QString& orderId) {
    FloorAccount& me = account(trader);
    const auto it = std::find_if(me.orders.begin(), me.orders.end(),
                                 [&](const auto& order) { return order.id == orderId; });
    if (it == me.orders.end()) {
        reject(api::OrderRejection::unknownOrder);
    }
    // Two separate locks: the position in the symbol may carry a tag, or the order itself may
    // while the symbol is still flat. checkUnlocked sees only the first.
    checkUnlocked(me, it->symbol);
    if (it->tag) {
        reject(api::OrderRejection::managedByStrategy, it->symbol);
    }
    me.orders.erase(it);
}

// Trades the opposite of the net through the market: a net of -3 buys 3. No checkRisk is needed,
// since a close only shrinks the position, and syncLegs then drops the legs and the trail.
void FloorAccounts::flatten(const QUuid& trader, const QString& symbol, std::int64_t nowMs) {
    contract(symbol);
    FloorAccount& me = account(trader);
    checkUnlocked(me, symbol);
    const std::int64_t net = me.books[symbol].net();
    if (net == 0) {
        reject(api::OrderRejection::noPosition, symbol);
    }
    rollDay(me, nowMs);
    fillAtMarket(me, symbol, -net, nowMs,
                 Origin{.orderId = QStringLiteral("o%1").arg(nextOrder_++)});
}

void FloorAccounts::reverse(const QUuid& trader, const QString& symbol, std::int64_t nowMs) {
    const ContractTerms& terms = contract(symbol);
    FloorAccount& me = account(trader);
    checkUnlocked(me, symbol);
    const std::int64_t net = me.books[symbol].net();
    if (net == 0) {
        reject(api::OrderRejection::noPosition, symbol);
    }
    rollDay(me, nowMs);
    // From 3 long this checks a quantity of -6, which leaves 3 short: the size does not grow, so
    // checkRisk returns without asking for margin.
    checkRisk(me, terms, -2 * net);
    // One order of twice the position: it closes and opens the other side of the same size.
    fillAtMarket(me, symbol, -2 * net, nowMs,
                 Origin{.orderId = QStringLiteral("o%1").arg(nextOrder_++)});
}

// The two levels are set as a pair: one left out loses its leg instead of keeping it, and with
// both left out the call clears the brackets.
void FloorAccounts::setBrackets(const QUuid& trader, const QString& symbol,
                                std::optional<double> takeProfit, std::optional<double> stopLoss) {
    const ContractTerms& terms = contract(symbol);
    FloorAccount& me = account(trader);
    checkUnlocked(me, symbol);
    const std::int64_t net = me.books[symbol].net();
    if (net == 0) {
        reject(api::OrderRejection::noPosition, symbol);
    }
    checkBracketSides(terms, market_.quote(symbol), net > 0, takeProfit, stopLoss);
    attachBrackets(me, symbol, takeProfit, stopLoss);
}

// Sets, replaces or, without plan text, clears the trail of an open position. byBot skips the
// lock, which would refuse a tagged position. A replaced plan starts over with no best price, bar
// or refusal, while clearing leaves the stop leg where it last stood.
void FloorAccounts::setTrail(const QUuid& trader, const QString& symbol,
                             const std::optional<QString>& planText, std::int64_t nowMs,
                             bool byBot) {
    contract(symbol);
    FloorAccount& me = account(trader);
    if (!byBot) {
        checkUnlocked(me, symbol);
    }
    FloorAccount::Book& book = me.books[symbol];
    if (book.net() == 0) {
        reject(api::OrderRejection::noPosition, symbol);
    }
    if (!planText) {
        book.trail.reset();
        return;
    }
    std::optional<broker::TrailPlan> plan;
    // Text that does not parse, JSON that is no object and a plan that cannot be read all end with
    // no plan, so the trader gets invalidTrail rather than a parser's message.
    try {
        const core::Json json = core::Json::parse(planText->toStdString());
        if (json.is_object()) {
            plan = broker::TrailPlan::fromJson(json);
        }
    } catch (const std::exception&) {
    }
    if (!plan || !plan->isValid()) {
        reject(api::OrderRejection::invalidTrail, symbol);
    }
    if (const std::optional<api::TrailProblemWire> problem = unrunnable(*plan)) {
        api::OrderRejectedException error;
        error.code = api::OrderRejection::invalidTrail;
        error.symbol = symbol;
        error.trail = *problem;
        throw refusal(error);
    }
    // Setting the plan again re-arms a paused trail.
    book.trail = FloorAccount::Trail{.plan = *plan, .planText = *planText};
    // Run at once so that the stop need not wait for the next step. A plan that updates on bar
    // closes only notes the current bar here.
    runTrail(me, symbol, nowMs);
}

namespace {

// The plan's bar length in minutes; none for bars the floor does not make.
std::optional<std::int64_t> barMinutes(const broker::TrailPlan& plan) {
    const std::optional<market::Timeframe> timeframe = plan.timeframe();
    // Whole minutes only: bars of 30 s or 90 s give none, bars of 300 s give 5.
    if (!timeframe || timeframe->seconds() < 60 || timeframe->seconds() % 60 != 0) {
        return std::nullopt;
    }
    return timeframe->seconds() / 60;
}

// A plan with neither an ATR distance nor bar-close updates works from current prices alone, so
// the length of the kept history does not limit it.
bool needsBars(const broker::TrailPlan& plan) {
    return plan.distance == broker::TrailDistance::atr ||
           plan.update == broker::TrailUpdate::barClose;
}

}  // namespace

std::optional<api::TrailProblemWire> FloorAccounts::unrunnable(
    const broker::TrailPlan& plan) const {
    if (!needsBars(plan)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> minutes = barMinutes(plan);
    if (!minutes) {
        return api::TrailProblemWire::needsTimeInterval;  // seconds bars: the floor keeps minutes
    }
    // The ATR needs its length of completed bars and the one before them.
    const std::int64_t bars = plan.distance == broker::TrailDistance::atr ? plan.atrLength + 1 : 1;
    // Kept history counts as 1440 minutes a day. With 5 days, 7200 minutes, an ATR of length 14
    // needs 15 bars: on 60-minute bars that is 900 and passes, on daily bars it is 21600 and is
    // refused.
    if (bars * *minutes > static_cast<std::int64_t>(keptDays_) * 1440) {
        return api::TrailProblemWire::barsPastKept;
    }
    return std::nullopt;
}

std::optional<double> FloorAccounts::atrFor(const broker::TrailPlan& plan, const QString& symbol,
                                            std::int64_t nowMs) const {
    const std::optional<std::int64_t> minutes = barMinutes(plan);
    if (plan.distance != broker::TrailDistance::atr || !minutes) {
        return std::nullopt;
    }
    // Wilder's average settles after a few lengths; the bar in progress is left out.
    const int wanted = static_cast<int>(std::min<std::int64_t>(plan.atrLength * 3 + 1, 5000));
    const std::int64_t bucketMs = *minutes * 60'000;
    std::vector<market::Bar> bars;
    // The time passed is the start of the current bar: with 5-minute bars at 10:07 it is 10:05.
    for (const api::MinuteBarWire& bar :
         market_.history(symbol, static_cast<int>(*minutes), nowMs - nowMs % bucketMs, wanted)) {
        bars.push_back(market::Bar{.timeMs = bar.timeMs,
                                   .open = bar.open,
                                   .high = bar.high,
                                   .low = bar.low,
                                   .close = bar.close,
                                   .volume = static_cast<double>(bar.volume)});
    }
    return broker::wilderAtr(bars, static_cast<int>(plan.atrLength));
}

// Moves the position's stop leg, or creates it, where the plan now wants it. It updates the best
// price, waits for a bar to close if the plan says so, asks broker::trailStop for a level and
// stores that as a stop order. On a flat book, without a trail or for a contract missing from the
// market it does nothing.
void FloorAccounts::runTrail(FloorAccount& account, const QString& symbol, std::int64_t nowMs) {
    FloorAccount::Book& book = account.books[symbol];
    const std::int64_t net = book.net();
    const ContractTerms* terms = catalog_.find(symbol);
    if (!book.trail || net == 0 || terms == nullptr || !market_.has(symbol)) {
        return;
    }
    FloorAccount::Trail& trail = *book.trail;
    if (trail.refusal) {
        return;  // paused until the plan is set again
    }
    const bool isLong = net > 0;
    const api::PbQuote touch = market_.quote(symbol);
    const std::int64_t exit = isLong ? touch.bid : touch.ask;  // where the position would exit
    // The best exit so far: the highest bid for a long, the lowest ask for a short. It is updated
    // ahead of the bar test below, so prices seen between bar closes count too.
    trail.bestTicks = !trail.bestTicks ? exit
                      : isLong         ? std::max(*trail.bestTicks, exit)
                                       : std::min(*trail.bestTicks, exit);
    if (trail.plan.update == broker::TrailUpdate::barClose) {
        // The stop moves once a bar of the plan's interval has closed, on the first step after.
        const std::int64_t bucketMs = barMinutes(trail.plan).value_or(1) * 60'000;
        const std::int64_t barStart = nowMs - nowMs % bucketMs;
        // The first call only notes the bar in progress. With 5-minute bars and a plan set at
        // 10:07 it notes 10:05, and the stop is first considered on the first step from 10:10 on.
        const bool first = !trail.barStartMs;
        const bool closed = !first && barStart != *trail.barStartMs;
        trail.barStartMs = barStart;
        if (!closed) {
            return;
        }
    }
    trail.atr = atrFor(trail.plan, symbol, nowMs);
    // The average entry: 2 lots at 100 and 1 at 106 cost 306 ticks, over a net of 3 that is 102.
    // For a short both cost and net are negative, so the quotient stays positive.
    std::int64_t cost = 0;
    for (const FloorAccount::Lot& lot : book.lots) {
        cost += lot.qty * lot.entryTicks;
    }
    const double tick = terms->wire.tickSize;
    const double entry = static_cast<double>(cost) / static_cast<double>(net) * tick;
    // The leg is found by its role, so a stop order the trader placed by hand in the same symbol
    // is left alone.
    auto leg = std::find_if(account.orders.begin(), account.orders.end(),
                            [&](const auto& o) { return o.symbol == symbol && o.role == u"sl"; });
    // Without a stop yet, any stop the rules ask for is a move.
    const double stop = leg != account.orders.end() ? static_cast<double>(leg->priceTicks) * tick
                        : isLong                    ? 0.0
                                                    : 1e12;
    // The rules keep the stop one tick inside the current price, the last trade.
    const std::optional<double> next = broker::trailStop(
        trail.atr, isLong, trail.plan, static_cast<double>(*trail.bestTicks) * tick, entry,
        static_cast<double>(market_.lastTicks(symbol)) * tick, stop, tick);
    if (!next) {
        return;
    }
    // A stop past the floor's prices is no move.
    const std::optional<std::int64_t> moved = toTicksOf(*terms, *next);
    if (!moved) {
        return;
    }
    const std::int64_t ticks = *moved;
    // The move is a stop order like any other: one at or through the exit touch would fill at
    // once, so the floor refuses it and the trail pauses.
    if (isLong ? ticks >= touch.bid : ticks <= touch.ask) {
        // The stored refusal makes later calls return early and shows as paused in state. A stop
        // leg already in place stays at its last price.
        trail.refusal = api::OrderRejection::stopCrossed;
        return;
    }
    trail.moved = true;
    if (leg != account.orders.end()) {
        // The leg is changed in place and keeps its id and quantity.
        leg->priceTicks = ticks;
        return;
    }
    account.orders.push_back(FloorAccount::Order{.id = QStringLiteral("o%1").arg(nextOrder_++),
                                                 .symbol = symbol,
                                                 .buy = !isLong,
                                                 .kind = Kind::stop,
                                                 .qty = std::llabs(net),
                                                 .priceTicks = ticks,
                                                 .role = QStringLiteral("sl")});
}

// Replaces the symbol's legs as a set, removing the old ones first. Side and size come from the
// net position, not from the order that brought the levels: after a buy of 2 on top of 3 long,
// each leg sells 5.
void FloorAccounts::attachBrackets(FloorAccount& account, const QString& symbol,
                                   std::optional<double> takeProfit,
                                   std::optional<double> stopLoss) {
    std::erase_if(account.orders,
                  [&](const auto& order) { return order.symbol == symbol && order.role; });
    const std::int64_t net = account.books[symbol].net();
    const ContractTerms* terms = catalog_.find(symbol);
    if (net == 0 || terms == nullptr) {
        return;
    }
    // The levels were checked when the order came (checkBracketSides).
    auto leg = [&](double price, Kind kind, const char* role) {
        const std::optional<std::int64_t> ticks = toTicksOf(*terms, price);
        if (!ticks) {
            return;
        }
        account.orders.push_back(FloorAccount::Order{.id = QStringLiteral("o%1").arg(nextOrder_++),
                                                     .symbol = symbol,
                                                     .buy = net < 0,
                                                     .kind = kind,
                                                     .qty = std::llabs(net),
                                                     .priceTicks = *ticks,
                                                     .role = QString::fromLatin1(role)});
    };
    if (takeProfit) {
        leg(*takeProfit, Kind::limit, "tp");
    }
    if (stopLoss) {
        leg(*stopLoss, Kind::stop, "sl");
    }
}

// Has to follow each change of the lots: a leg left at its old size could close more than the
// position and open the other side.
void FloorAccounts::syncLegs(FloorAccount& account, const QString& symbol) {
    FloorAccount::Book& book = account.books[symbol];
    const std::int64_t net = book.net();
    if (net == 0) {
        book.trail.reset();  // the trail and the bot's tag belong to the position
        book.tag.reset();
    }
    // A leg has to trade against the position. After a turn from long to short the old legs still
    // sell, the same side as the position, and are erased; legs on the right side are only
    // resized.
    std::erase_if(account.orders, [&](const auto& order) {
        return order.symbol == symbol && order.role && (net == 0 || order.buy == (net > 0));
    });
    for (FloorAccount::Order& order : account.orders) {
        if (order.symbol == symbol && order.role) {
            order.qty = std::llabs(net);
        }
    }
}

void FloorAccounts::checkRisk(const FloorAccount& account, const ContractTerms& terms,
                              std::int64_t signedQty) const {
    const auto it = account.books.find(terms.wire.symbol);
    const std::int64_t net = it == account.books.end() ? 0 : it->second.net();
    const std::int64_t after = net + signedQty;
    // Compares sizes, not signed quantities: from 5 long, selling 8 leaves 3 short, a smaller
    // position, and passes here although it opens the other side.
    if (std::llabs(after) <= std::llabs(net)) {
        return;  // a reducing order needs no margin and keeps within the limit
    }
    if (std::llabs(after) > positionLimitOf(terms)) {
        refuseOverLimit(terms);
    }
    // Only the growth asks for new margin, while fees count the whole order. From 2 long with a
    // margin of 1000 and a fee of 2, buying 3 requires 2000 + 3000 = 5000, so equity must be at
    // least 5006 when nothing else is held.
    const double added =
        static_cast<double>(std::llabs(after) - std::llabs(net)) * terms.wire.initialMargin;
    const double fees = static_cast<double>(std::llabs(signedQty)) * terms.wire.feePerSide;
    const double required = marginUsed(account) + added;
    const double free = equity(account) - fees;
    if (required > free) {
        api::OrderRejectedException error;
        error.code = api::OrderRejection::insufficientMargin;
        error.symbol = terms.wire.symbol;
        error.required = required;
        error.equity = equity(account);
        throw refusal(error);
    }
}

void FloorAccounts::fillAtMarket(FloorAccount& account, const QString& symbol,
                                 std::int64_t signedQty, std::int64_t nowMs, const Origin& origin) {
    // The tag goes on before the lots change so that the closing and the position opened both see
    // it. If the order leaves the symbol flat, syncLegs takes it off again.
    if (origin.tag) {
        account.books[symbol].tag = origin.tag;
    }
    Closing closing;
    // One order may take several price levels. Their fills gather in one Closing, so the order
    // makes one trade record and one notice.
    for (const auto& [price, qty] : market_.sweep(symbol, signedQty > 0, std::llabs(signedQty))) {
        fill(account, symbol, signedQty > 0 ? qty : -qty, price, nowMs, closing);
    }
    // closeTrade reads the book's tag, which syncLegs clears when the position is gone, so it has
    // to come first. announce is last, when the lots and legs agree again.
    closeTrade(account, symbol, closing, origin, nowMs);
    syncLegs(account, symbol);
    announce(account, symbol, signedQty > 0, closing, origin, nowMs);
}

void FloorAccounts::announce(const FloorAccount& account, const QString& symbol, bool buy,
                             const Closing& closing, const Origin& origin,
                             std::int64_t nowMs) const {
    const ContractTerms* terms = catalog_.find(symbol);
    // The test for a traded quantity also keeps the average price below from dividing by zero.
    if (!fillListener_ || origin.delisted || closing.tradedQty == 0 || terms == nullptr) {
        return;
    }
    using Cause = FillNotice::Cause;
    // The price is the average over the levels taken: 2 at 100 and 1 at 103 make 303 ticks over 3,
    // or 101. The strategy flag looks in three places, as the tag may be on the order, on the
    // position before the fill or on the one left after it.
    FillNotice notice{
        .trader = account.id,
        .symbol = symbol,
        .cause = origin.liquidation     ? Cause::liquidation
                 : origin.role == u"tp" ? Cause::takeProfit
                 : origin.role == u"sl" ? Cause::stopLoss
                                        : Cause::order,
        .buy = buy,
        .qty = closing.tradedQty,
        .price = roundMoney(static_cast<double>(closing.tradedTicks) /
                            static_cast<double>(closing.tradedQty) * terms->wire.tickSize),
        .closed = std::nullopt,
        .atMs = nowMs,
        .strategy = origin.tag.has_value() || closing.tag.has_value() ||
                    bookTag(account, symbol).has_value()};
    if (!closing.fills.empty()) {
        FillNotice::Closed closed{.qty = 0, .isLong = closing.isLong, .pnl = 0};
        // Summed as if long and turned round for a short: 2 short from 100 to 97 sum to -6 ticks
        // and are reported as a gain of 6. Fees are not taken off.
        std::int64_t pnlTicks = 0;
        for (const FloorLedger::Fill& piece : closing.fills) {
            closed.qty += piece.qty;
            pnlTicks += piece.qty * (piece.exitTicks - piece.entryTicks);
        }
        closed.pnl = roundMoney(static_cast<double>(closing.isLong ? pnlTicks : -pnlTicks) *
                                terms->wire.tickSize);
        notice.closed = closed;
    }
    fillListener_(notice);
}

void FloorAccounts::closeTrade(FloorAccount& account, const QString& symbol, const Closing& closing,
                               const Origin& origin, std::int64_t nowMs) {
    // An order that only opened or added to a position has closed nothing, so it leaves no trade
    // record and tradesVersion stands still.
    if (closing.fills.empty()) {
        return;
    }
    ++account.tradesVersion;  // once per order, however many levels it took
    const ContractTerms* terms = catalog_.find(symbol);
    ledger_.record(account.id,
                   FloorLedger::Trade{.symbol = symbol,
                                      .isLong = closing.isLong,
                                      .fills = closing.fills,
                                      .liquidation = origin.liquidation,
                                      .delisted = origin.delisted,
                                      .orderId = origin.orderId,
                                      .tag = origin.tag ? origin.tag : account.books[symbol].tag,
                                      .tickSize = terms ? terms->wire.tickSize : 1,
                                      .feePerSide = terms ? terms->wire.feePerSide : 0});
    ledger_.sampleEquity(account.id, nowMs, equity(account), true);
}

// Closes lots of the other side, oldest first, then opens a lot with what is left. With lots of 2
// at 100 and 3 at 104, a sell of 6 at 106 books 12 and 6 ticks, and leaves a short lot of 1 at
// 106.
void FloorAccounts::fill(FloorAccount& account, const QString& symbol, std::int64_t signedQty,
                         std::int64_t priceTicks, std::int64_t nowMs, Closing& closing) {
    FloorAccount::Book& book = account.books[symbol];
    // Kept from the first piece on, since syncLegs may have cleared the book's tag by the time
    // announce runs.
    if (!closing.tag) {
        closing.tag = book.tag;
    }
    const std::int64_t traded = std::llabs(signedQty);
    closing.tradedQty += traded;
    closing.tradedTicks += traded * priceTicks;
    // Fees are counted in contracts, opening and closing alike, and become money only where equity
    // and state multiply by the contract's fee.
    book.feeContracts = addWithin(book.feeContracts, traded);
    book.dayFeeContracts = addWithin(book.dayFeeContracts, traded);
    // Close the oldest lots of the other side first.
    while (signedQty != 0 && !book.lots.empty() && (book.lots.front().qty > 0) != (signedQty > 0)) {
        FloorAccount::Lot& lot = book.lots.front();
        const std::int64_t take = std::min(std::llabs(lot.qty), std::llabs(signedQty));
        const std::int64_t direction = lot.qty > 0 ? 1 : -1;
        const std::int64_t pnl = direction * take * (priceTicks - lot.entryTicks);
        book.realizedTicks = addWithin(book.realizedTicks, pnl);
        book.dayRealizedTicks = addWithin(book.dayRealizedTicks, pnl);
        closing.isLong = direction > 0;
        closing.fills.push_back(FloorLedger::Fill{.qty = take,
                                                  .entryTicks = lot.entryTicks,
                                                  .exitTicks = priceTicks,
                                                  .openedAtMs = lot.openedAtMs,
                                                  .closedAtMs = nowMs});
        // Both numbers move toward zero: a sell of 2 against a lot of 5 takes the lot to 3 and
        // signedQty from -2 to 0.
        lot.qty -= direction * take;
        signedQty += direction * take;
        if (lot.qty == 0) {
            book.lots.pop_front();
        }
    }
    if (signedQty != 0) {
        book.lots.push_back(
            FloorAccount::Lot{.openedAtMs = nowMs, .entryTicks = priceTicks, .qty = signedQty});
    }
}

namespace {

// A leg that fell due is taken off the book with the other due orders; it still fills only while
// the position it closes is there.
bool legStillDue(const FloorAccount& account, const FloorAccount::Order& leg) {
    const auto it = account.books.find(leg.symbol);
    const std::int64_t net = it == account.books.end() ? 0 : it->second.net();
    // A leg buys to close a short and sells to close a long, so a position that has turned round
    // fails this test as a flat one does.
    return net != 0 && leg.buy == (net < 0);
}

}  // namespace

// Advances each account by one step. Orders are sorted into due and resting before the first fill,
// so a leg created by a fill waits for the next step. Trails run after the fills, on the position
// as it then stands, and liquidation after them, so the equity sample shows the account as the
// step leaves it.
void FloorAccounts::step(std::int64_t nowMs) {
    for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
        FloorAccount& me = it.value();
        rollDay(me, nowMs);
        std::vector<FloorAccount::Order> resting;
        std::vector<FloorAccount::Order> due;
        for (const FloorAccount::Order& order : me.orders) {
            if (!market_.has(order.symbol)) {
                continue;  // delisted: the order goes with the contract
            }
            const api::PbQuote touch = market_.quote(order.symbol);
            // A limit waits for the price to come to it, a stop for the price to run past: of two
            // buys at 100, the limit is due at an ask of 100 or less, the stop at 100 or more.
            const bool crossed =
                order.kind == Kind::limit
                    ? (order.buy ? touch.ask <= order.priceTicks : touch.bid >= order.priceTicks)
                    : (order.buy ? touch.ask >= order.priceTicks : touch.bid <= order.priceTicks);
            (crossed ? due : resting).push_back(order);
        }
        // Has to happen before the fills, which add and remove legs in me.orders; assigned
        // afterwards, the resting list would wipe out the new legs.
        me.orders = std::move(resting);
        for (const FloorAccount::Order& order : due) {
            // When a take-profit and a stop fall due together, the first to fill flattens the
            // position and the other is dropped here. syncLegs cannot do it, as due orders are no
            // longer in the account's list.
            if (order.role && !legStillDue(me, order)) {
                continue;  // the position it guarded closed earlier in this step
            }
            const std::int64_t signedQty = order.buy ? order.qty : -order.qty;
            const Origin origin{.orderId = order.id, .role = order.role};
            if (order.kind == Kind::limit) {
                // A resting limit fills at its own price when the touch reaches it.
                Closing closing;
                fill(me, order.symbol, signedQty, order.priceTicks, nowMs, closing);
                closeTrade(me, order.symbol, closing, origin, nowMs);
                syncLegs(me, order.symbol);
                announce(me, order.symbol, order.buy, closing, origin, nowMs);
            } else {
                // A triggered stop trades as a market order, so its fill may be worse than its
                // price.
                fillAtMarket(me, order.symbol, signedQty, nowMs, origin);
            }
            if (order.takeProfit || order.stopLoss) {
                attachBrackets(me, order.symbol, order.takeProfit, order.stopLoss);
            }
        }
        for (const auto& [symbol, book] : me.books) {
            if (book.trail) {
                runTrail(me, symbol, nowMs);
            }
        }
        liquidateIfDue(me, nowMs);
        ledger_.sampleEquity(me.id, nowMs, equity(me), false);
    }
}

// Worked out afresh from the books, with open lots valued at the last trade rather than the touch.
// Long 2 from 100 with a last of 103 and a tick size of 0.5 adds 6 ticks, or 3.
double FloorAccounts::equity(const FloorAccount& account) const {
    double equity = kStartingCash;
    for (const auto& [symbol, book] : account.books) {
        const ContractTerms* terms = catalog_.find(symbol);
        if (terms == nullptr) {
            continue;
        }
        std::int64_t open = 0;
        const std::int64_t last = market_.lastTicks(symbol);
        for (const FloorAccount::Lot& lot : book.lots) {
            open += lot.qty * (last - lot.entryTicks);
        }
        equity += static_cast<double>(addWithin(book.realizedTicks, open)) * terms->wire.tickSize -
                  static_cast<double>(book.feeContracts) * terms->wire.feePerSide;
    }
    return equity;
}

// Symbols do not offset each other: 2 long in one and 2 short in another both count in full.
// Resting orders hold no margin.
double FloorAccounts::marginUsed(const FloorAccount& account) const {
    double margin = 0;
    for (const auto& [symbol, book] : account.books) {
        if (const ContractTerms* terms = catalog_.find(symbol)) {
            margin += static_cast<double>(std::llabs(book.net())) * terms->wire.initialMargin;
        }
    }
    return margin;
}

void FloorAccounts::liquidateIfDue(FloorAccount& account, std::int64_t nowMs) {
    // Maintenance is half the initial margin, as on most futures floors.
    const double margin = marginUsed(account);
    const double equityNow = equity(account);
    // With 4000 of margin in use the positions are closed once equity is below 2000; at exactly
    // 2000 they stay. The first test passes over accounts without positions.
    if (margin <= 0 || equityNow >= margin / 2) {
        return;
    }
    // Equity and margin are noted before the closing fills, so the record shows the figures that
    // caused the liquidation.
    api::LiquidationWire record;
    record.atMs = nowMs;
    record.equity = equityNow;
    record.marginUsed = margin;
    for (auto& [symbol, book] : account.books) {
        const std::int64_t net = book.net();
        if (net != 0 && market_.has(symbol)) {
            record.symbols.push_back(symbol);
            fillAtMarket(account, symbol, -net, nowMs, Origin{.liquidation = true});
        }
    }
    // A resting entry left behind could open the position again on a later step. Orders in symbols
    // that were not closed stay.
    std::erase_if(account.orders, [&](const auto& order) {
        return std::find(record.symbols.begin(), record.symbols.end(), order.symbol) !=
               record.symbols.end();
    });
    account.liquidation = record;
}

// Clears the day's figures on the first call of a new day and does nothing for the rest of it. It
// has to run before a fill is booked, or the next roll would wipe that fill from the day it
// belongs to.
void FloorAccounts::rollDay(FloorAccount& account, std::int64_t nowMs) {
    const std::int64_t day = utcDayStart(nowMs);
    if (day == account.dayStartMs) {
        return;
    }
    account.dayStartMs = day;
    for (auto& [symbol, book] : account.books) {
        book.dayRealizedTicks = 0;
        book.dayFeeContracts = 0;
    }
}

// Reads without creating an account. cash holds realized results less fees; equity adds the open
// profit.
api::AccountStateWire FloorAccounts::state(const QUuid& trader) const {
    api::AccountStateWire wire;
    const auto found = accounts_.find(trader);
    if (found == accounts_.end()) {
        wire.cash = kStartingCash;
        wire.equity = kStartingCash;
        return wire;
    }
    const FloorAccount& me = found.value();
    // The bracket legs, found once: a busy account has many more orders than legs.
    std::vector<const FloorAccount::Order*> legs;
    for (const FloorAccount::Order& order : me.orders) {
        if (order.role) {
            legs.push_back(&order);
        }
    }
    double cash = kStartingCash;
    for (const auto& [symbol, book] : me.books) {
        const ContractTerms* terms = catalog_.find(symbol);
        if (terms == nullptr) {
            continue;
        }
        const double tick = terms->wire.tickSize;
        cash += static_cast<double>(book.realizedTicks) * tick -
                static_cast<double>(book.feeContracts) * terms->wire.feePerSide;
        wire.dayRealized += static_cast<double>(book.dayRealizedTicks) * tick;
        wire.dayFees += static_cast<double>(book.dayFeeContracts) * terms->wire.feePerSide;
        const std::int64_t net = book.net();
        if (net == 0) {
            continue;
        }
        api::PositionWire position;
        position.symbol = symbol;
        position.netQty = static_cast<double>(net);
        position.tag = book.tag;
        std::int64_t cost = 0;
        position.lots.emplace();
        for (const FloorAccount::Lot& lot : book.lots) {
            cost += lot.qty * lot.entryTicks;
            api::PositionLotWire wireLot;
            wireLot.openedAtMs = lot.openedAtMs;
            wireLot.entryPrice = static_cast<double>(lot.entryTicks) * tick;
            wireLot.qty = static_cast<double>(lot.qty);  // signed like the position
            position.lots->push_back(wireLot);
        }
        const std::int64_t last = market_.lastTicks(symbol);
        position.avgPrice = static_cast<double>(cost) / static_cast<double>(net) * tick;
        position.lastPrice = static_cast<double>(last) * tick;
        // Holds for both sides: 2 short from 100 have a net of -2 and a cost of -200, so a last of
        // 97 gives -194 + 200, a gain of 6 ticks.
        position.unrealizedPnl = static_cast<double>(last * net - cost) * tick;
        if (book.trail) {
            api::TrailStatusWire status;
            status.plan = book.trail->planText;
            const FloorAccount::Trail& trail = *book.trail;
            // A refusal outranks moved, so a trail that has moved its stop and was then refused
            // reads as paused.
            status.phase = trail.refusal ? QStringLiteral("paused")
                           : trail.moved ? QStringLiteral("trailing")
                                         : QStringLiteral("armed");
            if (trail.bestTicks) {
                status.best = static_cast<double>(*trail.bestTicks) * tick;
            }
            if (trail.atr) {
                status.atr = roundMoney(*trail.atr);
            }
            status.refusal = trail.refusal;
            status.long_ = net > 0;
            position.trail = status;
        }
        for (const FloorAccount::Order* leg : legs) {
            const FloorAccount::Order& order = *leg;
            if (order.symbol != symbol) {
                continue;
            }
            const double price = static_cast<double>(order.priceTicks) * tick;
            (*order.role == u"tp" ? position.takeProfit : position.stopLoss) = price;
            if (!position.legs) {
                position.legs.emplace();
            }
            position.legs->push_back(api::BracketLegWire{.orderId = order.id,
                                                         .role = *order.role,
                                                         .price = price,
                                                         .qty = static_cast<double>(order.qty)});
        }
        // The trail's stop is the price of the stop leg, known only after the loop over the legs.
        if (position.trail) {
            position.trail->stop = position.stopLoss;
        }
        wire.positions.push_back(std::move(position));
    }
    for (const FloorAccount::Order& order : me.orders) {
        const ContractTerms* terms = catalog_.find(order.symbol);
        api::WorkingOrderWire wireOrder;
        wireOrder.id = order.id;
        wireOrder.symbol = order.symbol;
        wireOrder.side = order.buy ? QStringLiteral("buy") : QStringLiteral("sell");
        wireOrder.kind = kindName(order.kind);
        wireOrder.qty = static_cast<double>(order.qty);
        wireOrder.price =
            static_cast<double>(order.priceTicks) * (terms ? terms->wire.tickSize : 1);
        wireOrder.role = order.role;
        wireOrder.tag = order.tag;
        if (order.role) {
            wireOrder.tag = bookTag(me, order.symbol);  // a leg of the bot's position is the bot's
        }
        wire.orders.push_back(wireOrder);
    }
    wire.cash = cash;
    wire.equity = equity(me);
    wire.marginUsed = marginUsed(me);
    wire.tradesVersion = me.tradesVersion;
    wire.liquidation = me.liquidation;
    return wire;
}

// Takes the symbol out of each account: its orders go first, even where there is no position, then
// an open net is closed in a single fill at the given price, with no sweep of the market and no
// notice.
void FloorAccounts::settle(const QString& symbol, std::int64_t priceTicks, std::int64_t nowMs) {
    for (FloorAccount& account : accounts_) {
        std::erase_if(account.orders, [&](const auto& order) { return order.symbol == symbol; });
        const auto it = account.books.find(symbol);
        if (it == account.books.end() || it->second.net() == 0) {
            continue;
        }
        rollDay(account, nowMs);
        // A close at the settlement price like any other: the closing side pays its fee, and the
        // trade it makes says it was a delisting.
        Closing closing;
        fill(account, symbol, -it->second.net(), priceTicks, nowMs, closing);
        closeTrade(account, symbol, closing, Origin{.delisted = true}, nowMs);
        syncLegs(account, symbol);
    }
}

}  // namespace pm::floor

namespace pm::floor {

// The lock ends with the position, when syncLegs clears the tag, or earlier through handOver.
void FloorAccounts::checkUnlocked(const FloorAccount& account, const QString& symbol) {
    if (bookTag(account, symbol)) {
        reject(api::OrderRejection::managedByStrategy, symbol);
    }
}

std::optional<QString> FloorAccounts::tagOf(const QUuid& trader, const QString& symbol) const {
    const auto it = accounts_.constFind(trader);
    return it == accounts_.constEnd() ? std::nullopt : bookTag(*it, symbol);
}

// Counts an untagged position or an untagged order resting in the symbol. Legs are passed over:
// they carry no tag of their own even when they guard a tagged position.
bool FloorAccounts::tradesByHand(const QUuid& trader, const QString& symbol) const {
    const auto it = accounts_.constFind(trader);
    if (it == accounts_.constEnd()) {
        return false;
    }
    const auto book = it->books.find(symbol);
    if (book != it->books.end() && book->second.net() != 0 && !book->second.tag) {
        return true;
    }
    return std::any_of(it->orders.begin(), it->orders.end(), [&](const FloorAccount::Order& o) {
        return o.symbol == symbol && !o.tag && !o.role;
    });
}

// Skips checkUnlocked, which would refuse a tagged position. The whole set of legs is replaced by
// the stop alone, so a take-profit leg goes too.
void FloorAccounts::setBotStop(const QUuid& trader, const QString& symbol,
                               std::optional<double> stopLoss) {
    contract(symbol);
    FloorAccount& me = account(trader);
    if (me.books[symbol].net() == 0) {
        reject(api::OrderRejection::noPosition, symbol);
    }
    attachBrackets(me, symbol, std::nullopt, stopLoss);
}

// After this checkUnlocked lets the trader work the positions by hand. Lots, legs and trails stay
// as they are.
void FloorAccounts::handOver(const QUuid& trader) {
    const auto it = accounts_.find(trader);
    if (it == accounts_.end()) {
        return;
    }
    for (auto& [symbol, book] : it->books) {
        book.tag.reset();
    }
    for (FloorAccount::Order& order : it->orders) {
        order.tag.reset();
    }
}

double FloorAccounts::equityOf(const QUuid& trader) const {
    const auto it = accounts_.constFind(trader);
    return it == accounts_.constEnd() ? kStartingCash : equity(*it);
}

double FloorAccounts::marginUsedOf(const QUuid& trader) const {
    const auto it = accounts_.constFind(trader);
    return it == accounts_.constEnd() ? 0 : marginUsed(*it);
}

// Zero stands for no account, no book and a flat book alike.
std::int64_t FloorAccounts::netOf(const QUuid& trader, const QString& symbol) const {
    const auto it = accounts_.constFind(trader);
    if (it == accounts_.constEnd()) {
        return 0;
    }
    const auto book = it->books.find(symbol);
    return book == it->books.end() ? 0 : book->second.net();
}

// Returns copies, oldest lot first, so later fills do not change what the caller holds.
std::vector<FloorAccount::Lot> FloorAccounts::lotsOf(const QUuid& trader,
                                                     const QString& symbol) const {
    const auto it = accounts_.constFind(trader);
    if (it == accounts_.constEnd()) {
        return {};
    }
    const auto book = it->books.find(symbol);
    return book == it->books.end()
               ? std::vector<FloorAccount::Lot>{}
               : std::vector<FloorAccount::Lot>(book->second.lots.begin(), book->second.lots.end());
}

// The average entry in price units: single lots at 100 and 104 ticks with a tick size of 0.25 give
// 25.5. Zero means there is no position to price, and the net test keeps the division from a zero
// divisor.
double FloorAccounts::entryPriceOf(const QUuid& trader, const QString& symbol) const {
    const auto it = accounts_.constFind(trader);
    const ContractTerms* terms = catalog_.find(symbol);
    if (it == accounts_.constEnd() || terms == nullptr) {
        return 0;
    }
    const auto book = it->books.find(symbol);
    if (book == it->books.end() || book->second.net() == 0) {
        return 0;
    }
    std::int64_t cost = 0;
    for (const FloorAccount::Lot& lot : book->second.lots) {
        cost += lot.qty * lot.entryTicks;
    }
    return static_cast<double>(cost) / static_cast<double>(book->second.net()) *
           terms->wire.tickSize;
}

}  // namespace pm::floor
