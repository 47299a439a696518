#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"

namespace pm::floor {

// Every trader's closed trades and equity history, written by the accounts as fills close lots.
// A trade is what one order closed of one position: each lot (or part of a lot) it closed at each
// price is one of its fills. Prices stay in ticks; the contract's tick and fee travel with the
// trade, so that its figures read the same after the contract is delisted or the server restarts.
class FloorLedger {
  public:
    struct Fill {
        std::int64_t qty = 0;  // contracts, unsigned
        std::int64_t entryTicks = 0;
        std::int64_t exitTicks = 0;
        std::int64_t openedAtMs = 0;
        std::int64_t closedAtMs = 0;
    };
    struct Trade {
        std::int64_t id = 0;
        QString symbol;
        bool isLong = true;
        std::vector<Fill> fills;
        bool liquidation = false;
        bool delisted = false;
        std::optional<QString> orderId;
        std::optional<QString> tag;  // "strategy:v<N>": the bot's trade
        double tickSize = 1;
        double feePerSide = 0;

        std::int64_t qty() const;
        std::int64_t grossTicks() const;  // ticks x contracts
        std::int64_t openedAtMs() const;
        std::int64_t closedAtMs() const;
        double gross() const;
        // Both sides of every contract the trade closed: the opening fee and the closing one.
        double fees() const;
        double net() const { return gross() - fees(); }
    };
    // What a span of trades adds up to (the journal's days and the standings' rows).
    struct Tally {
        std::int64_t trades = 0;
        std::int64_t wins = 0;  // trades with a result above 0 after fees
        double gross = 0;
        double fees = 0;
        double net = 0;
        double best = 0;
        double worst = 0;
        void add(const Trade& trade);
    };

    // Records a closed trade and gives it the next id.
    void record(const QUuid& trader, Trade trade);
    // A point of the trader's equity curve. A later sample of the same minute replaces the
    // previous one unless that is pinned (the account's opening, a closed trade), so that the
    // curve holds one point a minute and every trade.
    void sampleEquity(const QUuid& trader, std::int64_t timeMs, double equity, bool pinned);

    const std::vector<Trade>& tradesOf(const QUuid& trader) const;
    Tally tally(const QUuid& trader, std::int64_t sinceMs) const;

    // Newest first: the newest `limit` trades closed in [sinceMs, beforeMs).
    std::vector<api::TradeWire> trades(const QUuid& trader,
                                       const api::ExchangeTradesRequest& request) const;
    // One trade as the wire carries it, with its fills when asked for.
    static api::TradeWire wireOf(const Trade& trade, bool withFills);
    // Oldest first: one entry per UTC day with closed trades, of the last `days` days to now.
    std::vector<api::JournalDayWire> journal(const QUuid& trader, std::int64_t days,
                                             std::int64_t nowMs) const;
    std::vector<api::EquityPointWire> equityCurve(const QUuid& trader) const;

    void forget(const QUuid& trader);

    core::Json save() const;
    // Replaces the whole ledger; throws std::exception when the JSON is not a ledger.
    void restore(const core::Json& json);

    static constexpr std::size_t kMaxEquityPoints = 10000;

  private:
    struct EquityPoint {
        std::int64_t timeMs = 0;
        double equity = 0;
        bool pinned = false;
    };
    struct Book {
        std::vector<Trade> trades;  // oldest first
        std::vector<EquityPoint> equity;
    };

    QHash<QUuid, Book> books_;
    std::int64_t nextTrade_ = 1;
};

// Money on the wire: whole ticks and fees worked out in doubles, rounded to 6 decimals so that
// sums read as the amounts they are.
double roundMoney(double amount);

}  // namespace pm::floor
