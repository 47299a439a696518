/*
 * Sorts out which symbols and orders of an account snapshot belong to the bot, and turns its
 * trades and open lots into one merged list of fills. Both jobs recognise the bot's work through
 * isStrategyTag. BotMarks::of builds the four sets from one snapshot, and lock() derives a new
 * value from an existing one instead of changing it. botFillsOf needs no BotMarks: it feeds every
 * fill into FillSums, which adds up quantities under equal keys and sorts only when the result is
 * read.
 */
#include "app/terminal/bot_marks.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace pm::app::strategy {

bool isStrategyTag(const std::optional<QString>& tag) {
    return tag && tag->startsWith(QStringLiteral("strategy:"));
}

BotMarks::BotMarks(QSet<QString> locked, QSet<QString> held, QSet<QString> botOrders,
                   QSet<QString> takeProfits)
    : locked_(std::move(locked)),
      held_(std::move(held)),
      botOrders_(std::move(botOrders)),
      takeProfits_(std::move(takeProfits)) {}

BotMarks BotMarks::of(const api::AccountStateWire& account) {
    QSet<QString> held;
    for (const auto& position : account.positions) {
        if (position.netQty != 0.0 && isStrategyTag(position.tag)) {
            held.insert(position.symbol);
        }
    }
    // Locked starts as a copy of held, so a held symbol is locked too; the orders below only add
    // to it. A tagged position in AAA and a tagged order in BBB give held {AAA} and locked {AAA,
    // BBB}.
    QSet<QString> locked = held;
    QSet<QString> botOrders;
    for (const auto& order : account.orders) {
        if (isStrategyTag(order.tag)) {
            botOrders.insert(order.id);
            locked.insert(order.symbol);
        }
    }
    QSet<QString> takeProfits;
    for (const auto& position : account.positions) {
        for (const auto& leg : position.legs.value_or(std::vector<api::BracketLegWire>{})) {
            if (leg.role == u"tp") {
                takeProfits.insert(leg.orderId);
            }
        }
    }
    // An id found both as a position's leg and as an order is kept once by the set.
    for (const auto& order : account.orders) {
        if (order.role == QStringLiteral("tp")) {
            takeProfits.insert(order.id);
        }
    }
    return BotMarks(std::move(locked), std::move(held), std::move(botOrders),
                    std::move(takeProfits));
}

// Only locked_ grows: a symbol added here answers true to locks() but still false to holds()
// unless it was held before.
BotMarks BotMarks::lock(const QString& symbol) const {
    if (locked_.contains(symbol)) {
        return *this;
    }
    BotMarks copy = *this;
    copy.locked_.insert(symbol);
    return copy;
}

bool BotMarks::locks(const std::optional<QString>& symbol) const {
    return symbol && locked_.contains(*symbol);
}

size_t qHash(const BotMarks& marks, size_t seed) {
    // QSet's own qHash is order-independent (it sums the element hashes).
    return qHashMulti(seed, marks.locked(), marks.held(), marks.botOrders(), marks.takeProfits());
}

namespace {

// Fills merge only when all four fields are exactly equal, the price included: 100.1 and 100.2 at
// the same time stay two fills.
struct FillKey {
    QString symbol;
    std::int64_t timeMs;
    double price;
    bool buy;
    friend bool operator==(const FillKey&, const FillKey&) = default;
};

size_t qHash(const FillKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.symbol, key.timeMs, key.price, key.buy);
}

// The sums in the order their keys first appear.
class FillSums {
  public:
    void add(FillKey key, double quantity) {
        const auto found = index_.constFind(key);
        if (found != index_.constEnd()) {
            entries_[*found].second += quantity;
            return;
        }
        // The size before the append is the new entry's index. The key is copied here first
        // because the next line moves it away.
        index_.insert(key, static_cast<int>(entries_.size()));
        entries_.emplace_back(std::move(key), quantity);
    }
    std::vector<BotFill> fills() const {
        std::vector<BotFill> out;
        out.reserve(entries_.size());
        for (const auto& [key, quantity] : entries_) {
            out.push_back({.buy = key.buy,
                           .price = key.price,
                           .quantity = quantity,
                           .symbol = key.symbol,
                           .timeMs = key.timeMs});
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const BotFill& a, const BotFill& b) { return a.timeMs < b.timeMs; });
        return out;
    }

  private:
    std::vector<std::pair<FillKey, double>> entries_;
    QHash<FillKey, int> index_;
};

}  // namespace

std::vector<BotFill> botFillsOf(const std::vector<api::TradeWire>& trades,
                                const std::vector<api::PositionWire>& positions) {
    FillSums sums;
    for (const auto& trade : trades) {
        if (!isStrategyTag(trade.tag)) {
            continue;
        }
        // A long trade of 2 from 100 to 110 becomes a buy of 2 at 100 and a sell of 2 at 110; any
        // other side swaps the two.
        const bool buy = trade.side == u"long";
        sums.add({trade.symbol, trade.openedAtMs, trade.entryPrice, buy}, trade.qty);
        sums.add({trade.symbol, trade.closedAtMs, trade.exitPrice, !buy}, trade.qty);
    }
    for (const auto& position : positions) {
        if (!isStrategyTag(position.tag) || !position.lots) {
            continue;
        }
        // An open lot shares its key with closed trades of the same entry, so trades of 2 and 1
        // plus a lot of 3 add up to one fill of 6.
        for (const auto& lot : *position.lots) {
            if (lot.qty != 0.0) {
                sums.add({position.symbol, lot.openedAtMs, lot.entryPrice, lot.qty > 0.0},
                         std::abs(lot.qty));
            }
        }
    }
    return sums.fills();
}

}  // namespace pm::app::strategy
