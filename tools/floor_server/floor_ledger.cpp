/*
 * Keeps a book for each trader, with closed trades and samples of equity, and derives tallies,
 * trade lists, the daily journal and the equity curve from it. record() numbers and appends
 * trades, and the queries read them through tradesOf() without changing a book. Sizes and prices
 * stay whole numbers of contracts and ticks until a result is turned into money, which
 * roundMoney() then rounds. save() and restore() carry the books together with the next trade id.
 */
#include "floor_server/floor_ledger.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// Used when a request names a limit below 1; larger limits are capped at the maximum below.
constexpr std::int64_t kDefaultTrades = 200;
constexpr std::int64_t kMaxTrades = 1000;

// Turns a number of ticks into money. It serves for a fill's result as well as for a price, so the
// ticks may be negative.
double price(std::int64_t ticks, double tick) {
    return roundMoney(static_cast<double>(ticks) * tick);
}

}  // namespace

double roundMoney(double amount) {
    return std::round(amount * 1e6) / 1e6;
}

std::int64_t FloorLedger::Trade::qty() const {
    std::int64_t total = 0;
    for (const Fill& fill : fills) {
        total += fill.qty;
    }
    return total;
}

// The sign turns a fall in price into a gain for a short: 2 contracts from 100 to 90 give -1 * 2 *
// (90 - 100) = 20 ticks. Whole numbers keep the sum exact.
std::int64_t FloorLedger::Trade::grossTicks() const {
    std::int64_t total = 0;
    for (const Fill& fill : fills) {
        total += (isLong ? 1 : -1) * fill.qty * (fill.exitTicks - fill.entryTicks);
    }
    return total;
}

std::int64_t FloorLedger::Trade::openedAtMs() const {
    // Starts from a real fill, since a minimum that started from 0 would stay there. A trade
    // without fills gives 0.
    std::int64_t first = fills.empty() ? 0 : fills.front().openedAtMs;
    for (const Fill& fill : fills) {
        first = std::min(first, fill.openedAtMs);
    }
    return first;
}

// The last fill to close dates the whole trade; tally(), trades() and journal() all place a trade
// by this time.
std::int64_t FloorLedger::Trade::closedAtMs() const {
    std::int64_t last = 0;
    for (const Fill& fill : fills) {
        last = std::max(last, fill.closedAtMs);
    }
    return last;
}

double FloorLedger::Trade::gross() const {
    return roundMoney(static_cast<double>(grossTicks()) * tickSize);
}

double FloorLedger::Trade::fees() const {
    // Each contract pays twice, on the way in and on the way out: 3 contracts at 0.5 a side cost 2
    // * 3 * 0.5 = 3.
    return roundMoney(static_cast<double>(2 * qty()) * feePerSide);
}

void FloorLedger::Tally::add(const Trade& trade) {
    const double result = trade.net();
    // The first trade sets both best and worst, whatever they held before, so a lone loss is also
    // the best result. Both tests need the count from before the increment below.
    best = trades == 0 ? result : std::max(best, result);
    worst = trades == 0 ? result : std::min(worst, result);
    ++trades;
    // A win is judged after fees, and a result of exactly zero is none.
    wins += result > 0 ? 1 : 0;
    gross = roundMoney(gross + trade.gross());
    fees = roundMoney(fees + trade.fees());
    // Taken from the two rounded totals and not summed trade by trade, so that net agrees with the
    // gross and fees shown beside it.
    net = roundMoney(gross - fees);
}

void FloorLedger::record(const QUuid& trader, Trade trade) {
    // Overwrites any id the caller set. One counter serves all traders, so an id is not specific
    // to a book.
    trade.id = nextTrade_++;
    // Opens a book for a trader who has none. Trades stay in the order they were recorded, which
    // trades() walks backwards.
    books_[trader].trades.push_back(std::move(trade));
}

void FloorLedger::sampleEquity(const QUuid& trader, std::int64_t timeMs, double equity,
                               bool pinned) {
    std::vector<EquityPoint>& curve = books_[trader].equity;
    const EquityPoint point{.timeMs = timeMs, .equity = roundMoney(equity), .pinned = pinned};
    // The newest sample of a minute stands for the minute; pinned points stay.
    if (!curve.empty() && !curve.back().pinned &&
        curve.back().timeMs / kMinuteMs == timeMs / kMinuteMs) {
        curve.back() = point;
    } else {
        curve.push_back(point);
    }
    // Drops from the front, so the oldest points go first, pinned ones included.
    if (curve.size() > kMaxEquityPoints) {
        curve.erase(curve.begin(), curve.begin() + (curve.size() - kMaxEquityPoints));
    }
}

const std::vector<FloorLedger::Trade>& FloorLedger::tradesOf(const QUuid& trader) const {
    // Gives an unknown trader something to refer to without opening a book. The reference returned
    // for a known trader holds only until the books next change.
    static const std::vector<Trade> none;
    const auto it = books_.find(trader);
    return it == books_.end() ? none : it->trades;
}

FloorLedger::Tally FloorLedger::tally(const QUuid& trader, std::int64_t sinceMs) const {
    Tally tally;
    for (const Trade& trade : tradesOf(trader)) {
        // The bound is inclusive. As closedAtMs() is never below 0, a sinceMs of 0 takes every
        // trade.
        if (trade.closedAtMs() >= sinceMs) {
            tally.add(trade);
        }
    }
    return tally;
}

std::vector<api::TradeWire> FloorLedger::trades(const QUuid& trader,
                                                const api::ExchangeTradesRequest& request) const {
    // A limit of 0 or -5 gives 200 trades, one of 5000 gives 1000.
    const std::int64_t limit =
        request.limit < 1 ? kDefaultTrades : std::min(request.limit, kMaxTrades);
    std::vector<api::TradeWire> out;
    const std::vector<Trade>& all = tradesOf(trader);
    for (auto it = all.rbegin(); it != all.rend() && std::ssize(out) < limit; ++it) {
        const std::int64_t closed = it->closedAtMs();
        // The window takes sinceMs itself but not beforeMs. Trades outside it are skipped and do
        // not end the walk, because the book is in order of recording, which need not be the order
        // of closing; they do not count towards the limit either.
        if ((request.beforeMs && closed >= *request.beforeMs) ||
            (request.sinceMs && closed < *request.sinceMs)) {
            continue;
        }
        out.push_back(wireOf(*it, request.fills));
    }
    return out;
}

api::TradeWire FloorLedger::wireOf(const Trade& trade, bool withFills) {
    api::TradeWire wire;
    wire.id = trade.id;
    wire.symbol = trade.symbol;
    wire.side = trade.isLong ? QStringLiteral("long") : QStringLiteral("short");
    wire.qty = static_cast<double>(trade.qty());
    // Both prices on the wire are averages weighted by size: 1 contract at 100 and 3 at 104 make
    // 412 / 4 = 103 ticks, or 51.5 with a tick of 0.5.
    std::int64_t entryCost = 0;
    std::int64_t exitValue = 0;
    for (const Fill& fill : trade.fills) {
        entryCost += fill.qty * fill.entryTicks;
        exitValue += fill.qty * fill.exitTicks;
    }
    // Keeps the division defined for a trade without fills, whose prices then come out as 0.
    const double qty = std::max<double>(1.0, wire.qty);
    wire.entryPrice = roundMoney(static_cast<double>(entryCost) / qty * trade.tickSize);
    wire.exitPrice = roundMoney(static_cast<double>(exitValue) / qty * trade.tickSize);
    // This is the result before fees; the fees travel beside it and are not subtracted.
    wire.pnl = trade.gross();
    wire.fees = trade.fees();
    wire.openedAtMs = trade.openedAtMs();
    wire.closedAtMs = trade.closedAtMs();
    wire.liquidation = trade.liquidation;
    wire.delisted = trade.delisted;
    wire.orderId = trade.orderId;
    wire.tag = trade.tag;
    // Without the request the field stays unset, which differs from an empty list.
    if (withFills) {
        wire.fills.emplace();
        for (const Fill& fill : trade.fills) {
            // The same signed product as in grossTicks(), for one fill, so the fills' ticks add up
            // to the trade's. Money is rounded fill by fill, so those amounts can differ from the
            // trade's in the last decimal.
            const std::int64_t pnl =
                (trade.isLong ? 1 : -1) * fill.qty * (fill.exitTicks - fill.entryTicks);
            wire.fills->push_back(api::TradeFillWire{
                .qty = static_cast<double>(fill.qty),
                .entryPrice = price(fill.entryTicks, trade.tickSize),
                .exitPrice = price(fill.exitTicks, trade.tickSize),
                .pnl = price(pnl, trade.tickSize),
                .fees = roundMoney(static_cast<double>(2 * fill.qty) * trade.feePerSide),
                .openedAtMs = fill.openedAtMs,
                .closedAtMs = fill.closedAtMs});
        }
    }
    return wire;
}

std::vector<api::JournalDayWire> FloorLedger::journal(const QUuid& trader, std::int64_t days,
                                                      std::int64_t nowMs) const {
    // Today counts as one of the days: 7 covers today and the six before it. Anything below 1 is
    // treated as 1.
    const std::int64_t first = utcDayStart(nowMs) - (std::max<std::int64_t>(days, 1) - 1) * kDayMs;
    std::map<std::int64_t, Tally> byDay;
    std::map<std::int64_t, double> botNet;  // the bot's trades' results after fees, by day
    for (const Trade& trade : tradesOf(trader)) {
        // A trade belongs whole to the UTC day of its last closing fill, even when earlier fills
        // closed the day before. Days without trades get no entry.
        const std::int64_t day = utcDayStart(trade.closedAtMs());
        if (day >= first) {
            byDay[day].add(trade);
            // The tag is what marks a trade as the bot's; it is counted in the day's tally as
            // well.
            if (trade.tag) {
                botNet[day] = roundMoney(botNet[day] + trade.net());
            }
        }
    }
    std::vector<api::JournalDayWire> out;
    // Newest first. A reverse iterator, not std::views::reverse, which clang 14 refuses over a map.
    for (auto entry = byDay.crbegin(); entry != byDay.crend(); ++entry) {
        const auto& [day, tally] = *entry;
        out.push_back(api::JournalDayWire{.dayStartMs = day,
                                          .trades = tally.trades,
                                          .wins = tally.wins,
                                          .gross = tally.gross,
                                          .fees = tally.fees,
                                          .net = tally.net,
                                          .best = tally.best,
                                          .worst = tally.worst});
        // Left unset on a day without tagged trades, so that no bot trade and a bot result of 0
        // stay distinct.
        if (const auto bot = botNet.find(day); bot != botNet.end()) {
            out.back().strategyPnl = bot->second;
        }
    }
    return out;
}

// Points go out oldest first, without their pinned mark, which matters only to sampleEquity().
std::vector<api::EquityPointWire> FloorLedger::equityCurve(const QUuid& trader) const {
    std::vector<api::EquityPointWire> out;
    const auto it = books_.find(trader);
    if (it == books_.end()) {
        return out;
    }
    for (const EquityPoint& point : it->equity) {
        out.push_back(api::EquityPointWire{.timeMs = point.timeMs, .equity = point.equity});
    }
    return out;
}

void FloorLedger::forget(const QUuid& trader) {
    // The trade counter is left alone, so the ids of the removed trades are not given out again.
    books_.remove(trader);
}

core::Json FloorLedger::save() const {
    core::Json traders = core::Json::object();
    // Sorted by id, so that the same state writes the same file.
    QList<QUuid> ids = books_.keys();
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    for (const QUuid& id : ids) {
        // On a const hash the brackets return a copy and add nothing; the reference keeps that
        // copy alive for the loop body.
        const Book& book = books_[id];
        core::Json trades = core::Json::array();
        for (const Trade& trade : book.trades) {
            core::Json fills = core::Json::array();
            for (const Fill& f : trade.fills) {
                // Stored by position and without names, so the order here must match the indexes
                // that restore() reads.
                fills.push_back({f.qty, f.entryTicks, f.exitTicks, f.openedAtMs, f.closedAtMs});
            }
            core::Json entry = {{"id", trade.id},
                                {"symbol", text(trade.symbol)},
                                {"long", trade.isLong},
                                {"fills", fills},
                                {"liquidation", trade.liquidation},
                                {"delisted", trade.delisted},
                                {"tickSize", trade.tickSize},
                                {"feePerSide", trade.feePerSide}};
            // The tag and the order id are written only when set, and restore() takes a missing
            // key as unset.
            if (trade.tag) {
                entry["tag"] = text(*trade.tag);
            }
            if (trade.orderId) {
                entry["orderId"] = text(*trade.orderId);
            }
            trades.push_back(std::move(entry));
        }
        core::Json equity = core::Json::array();
        for (const EquityPoint& p : book.equity) {
            equity.push_back({p.timeMs, p.equity, p.pinned});
        }
        traders[text(uuidText(id))] = {{"trades", trades}, {"equity", equity}};
    }
    return {{"nextTrade", nextTrade_}, {"traders", traders}};
}

void FloorLedger::restore(const core::Json& json) {
    // Everything is read into this local hash and swapped in at the end, so an exception on the
    // way leaves the ledger as it was.
    QHash<QUuid, Book> books;
    for (const auto& [key, value] : json.at("traders").items()) {
        const QUuid id = QUuid::fromString(QString::fromStdString(key));
        if (id.isNull()) {
            throw std::runtime_error("ledger: a trader id is not a UUID");
        }
        Book& book = books[id];
        for (const core::Json& entry : value.at("trades")) {
            Trade trade;
            trade.id = core::asInt(entry.at("id"), "id");
            trade.symbol = qtext(entry.at("symbol"));
            trade.isLong = entry.at("long").get<bool>();
            for (const core::Json& f : entry.at("fills")) {
                trade.fills.push_back(Fill{.qty = core::asInt(f.at(0), "fills"),
                                           .entryTicks = core::asInt(f.at(1), "fills"),
                                           .exitTicks = core::asInt(f.at(2), "fills"),
                                           .openedAtMs = core::asInt(f.at(3), "fills"),
                                           .closedAtMs = core::asInt(f.at(4), "fills")});
            }
            trade.liquidation = entry.at("liquidation").get<bool>();
            trade.delisted = entry.at("delisted").get<bool>();
            trade.tickSize = entry.at("tickSize").get<double>();
            trade.feePerSide = entry.at("feePerSide").get<double>();
            // The comparisons are written negated so that NaN fails them too; the isfinite tests
            // then catch infinity.
            if (trade.fills.empty() || !(trade.tickSize > 0) || !(trade.feePerSide >= 0) ||
                !std::isfinite(trade.tickSize) || !std::isfinite(trade.feePerSide)) {
                throw std::runtime_error("ledger: a trade without fills, tick or fee");
            }
            // A trade closes one position, within the floor's bounds.
            std::int64_t closed = 0;
            for (const Fill& f : trade.fills) {
                // Each fill is checked before its size is added, so the sum is built from values
                // within range only.
                if (f.qty < 1 || f.qty > kMaxContracts || f.entryTicks < 1 ||
                    f.entryTicks > kMaxPriceTicks || f.exitTicks < 1 ||
                    f.exitTicks > kMaxPriceTicks) {
                    throw std::runtime_error("ledger: a fill's size or price out of range");
                }
                closed += f.qty;
            }
            // Fills that each pass can still be too large together: two of kMaxContracts would
            // make twice what one position may hold.
            if (closed > kMaxContracts || trade.id < 0 || trade.id > kMaxCount) {
                throw std::runtime_error("ledger: a trade past the floor's bounds");
            }
            if (entry.contains("tag")) {
                trade.tag = qtext(entry.at("tag"));
            }
            if (entry.contains("orderId")) {
                trade.orderId = qtext(entry.at("orderId"));
            }
            book.trades.push_back(std::move(trade));
        }
        for (const core::Json& p : value.at("equity")) {
            book.equity.push_back(EquityPoint{.timeMs = core::asInt(p.at(0), "equity"),
                                              .equity = p.at(1).get<double>(),
                                              .pinned = p.at(2).get<bool>()});
        }
    }
    const std::int64_t next = core::asInt(json.at("nextTrade"), "nextTrade");
    if (next < 0 || next > kMaxCount) {
        throw std::runtime_error("ledger: nextTrade out of range");
    }
    // Reached only when the whole state has passed, so books and counter change together.
    books_ = std::move(books);
    nextTrade_ = next;
}

}  // namespace pm::floor
