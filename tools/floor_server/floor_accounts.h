#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "broker/trail_plan.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_market.h"

namespace pm::floor {

// One trader's book on the floor. Everything is kept in whole ticks and whole contracts; the
// money figures of the wire are worked out from those at the moment a frame is built, so a fill
// and the account figures never drift apart.
struct FloorAccount {
    struct Lot {
        std::int64_t openedAtMs = 0;
        std::int64_t entryTicks = 0;
        std::int64_t qty = 0;  // signed like the position
    };
    // The position's automatic trailing stop: it moves the stop-loss leg by the trail rules.
    struct Trail {
        broker::TrailPlan plan;
        QString planText;
        std::optional<std::int64_t> bestTicks;
        bool moved = false;
    };
    struct Book {  // one contract
        std::optional<Trail> trail;
        std::deque<Lot> lots;            // first in, first out
        std::int64_t realizedTicks = 0;  // ticks x contracts, since the account opened
        std::int64_t dayRealizedTicks = 0;
        std::int64_t feeContracts = 0;  // contracts traded (each side pays the fee)
        std::int64_t dayFeeContracts = 0;
        std::int64_t net() const;
    };
    enum class Kind { market, limit, stop };
    struct Order {
        QString id;
        QString symbol;
        bool buy = true;
        Kind kind = Kind::limit;
        std::int64_t qty = 0;
        std::int64_t priceTicks = 0;
        std::optional<QString> role;  // "tp" or "sl": a bracket leg of the position
        // Brackets to attach to the position once this order fills.
        std::optional<double> takeProfit, stopLoss;
    };

    std::map<QString, Book> books;
    std::vector<Order> orders;  // working, oldest first
    std::int64_t dayStartMs = 0;
    std::int64_t tradesVersion = 0;
    std::optional<api::LiquidationWire> liquidation;
};

// The accounts of every trader: order entry, fills against the simulated floor on the server's
// clock, and the whole account as the "account" channel sends it.
class FloorAccounts {
  public:
    static constexpr double kStartingCash = 100000.0;  // ZLD

    FloorAccounts(const CatalogStore& catalog, const FloorMarket& market);

    struct Placement {
        QString symbol;
        QString side;
        QString kind;
        std::int64_t qty = 0;
        std::optional<double> price;
        std::optional<double> takeProfit, stopLoss;
    };
    // The new order's id; a market order (or a limit that crosses the touch) fills at once.
    // Throws the refusal (OrderRejectedException) when the order is refused.
    QString place(const QUuid& trader, const Placement& order, std::int64_t nowMs);
    void modify(const QUuid& trader, const QString& orderId, double price, std::int64_t nowMs);
    void cancel(const QUuid& trader, const QString& orderId);
    void flatten(const QUuid& trader, const QString& symbol, std::int64_t nowMs);
    void reverse(const QUuid& trader, const QString& symbol, std::int64_t nowMs);
    // The position's take-profit and stop-loss legs after the change; an absent price removes
    // that leg. The legs are working orders of their own for the whole position.
    // Arms the position's trailing stop with the plan (JSON text of a TrailPlan), or clears it.
    void setTrail(const QUuid& trader, const QString& symbol, const std::optional<QString>& plan);
    void setBrackets(const QUuid& trader, const QString& symbol, std::optional<double> takeProfit,
                     std::optional<double> stopLoss);

    // After a market step: resting orders whose price the touch crossed fill, stops trigger,
    // and an account whose equity falls below its margin is liquidated.
    void step(std::int64_t nowMs);

    // A delisted contract: every position in it is closed at the settlement price (no fee, as
    // nobody traded) and its working orders go.
    void settle(const QString& symbol, std::int64_t priceTicks, std::int64_t nowMs);

    api::AccountStateWire state(const QUuid& trader) const;
    void forget(const QUuid& trader) { accounts_.remove(trader); }

  private:
    FloorAccount& account(const QUuid& trader);
    const ContractTerms& contract(const QString& symbol) const;
    std::int64_t toTicks(const ContractTerms& terms, double price) const;
    // Fills `qty` (signed) at the price given, updating lots, realised P&L and fees; whether it
    // closed some of the position.
    bool fill(FloorAccount& account, const QString& symbol, std::int64_t signedQty,
              std::int64_t priceTicks, std::int64_t nowMs);
    void fillAtMarket(FloorAccount& account, const QString& symbol, std::int64_t signedQty,
                      std::int64_t nowMs);
    // Position limit, then margin, of an order that grows the position.
    void checkRisk(const FloorAccount& account, const ContractTerms& terms,
                   std::int64_t signedQty) const;
    void attachBrackets(FloorAccount& account, const QString& symbol,
                        std::optional<double> takeProfit, std::optional<double> stopLoss);
    // Keeps the legs the size of the position, and drops them once it is closed or turned.
    static void syncLegs(FloorAccount& account, const QString& symbol);
    void runTrail(FloorAccount& account, const QString& symbol);
    double equity(const FloorAccount& account) const;
    double marginUsed(const FloorAccount& account) const;
    void liquidateIfDue(FloorAccount& account, std::int64_t nowMs);
    void rollDay(FloorAccount& account, std::int64_t nowMs);

    const CatalogStore& catalog_;
    const FloorMarket& market_;
    QHash<QUuid, FloorAccount> accounts_;
    std::int64_t nextOrder_ = 1;
};

}  // namespace pm::floor
