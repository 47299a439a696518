#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "broker/trail_plan.h"
#include "core/json.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_ledger.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state_file.h"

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
    // A move the floor refuses pauses it, with the refusal, until the plan is set again.
    struct Trail {
        broker::TrailPlan plan;
        QString planText;
        std::optional<std::int64_t> bestTicks;
        bool moved = false;
        std::optional<api::OrderRejection> refusal;  // set: paused
        std::optional<double> atr;                   // ATR plans: of the plan's bars
        std::optional<std::int64_t> barStartMs;      // bar-close plans: the bar last acted on
    };
    struct Book {  // one contract
        std::optional<Trail> trail;
        std::deque<Lot> lots;            // first in, first out
        std::int64_t realizedTicks = 0;  // ticks x contracts, since the account opened
        std::int64_t dayRealizedTicks = 0;
        std::int64_t feeContracts = 0;  // contracts traded (each side pays the fee)
        std::int64_t dayFeeContracts = 0;
        // "strategy:v<N>" while the trader's bot holds the position: the symbol is locked.
        std::optional<QString> tag;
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
        std::optional<QString> tag;  // the bot's order
    };

    QUuid id;  // the trader
    std::map<QString, Book> books;
    std::vector<Order> orders;  // working, oldest first
    std::int64_t dayStartMs = 0;
    std::int64_t tradesVersion = 0;
    std::optional<api::LiquidationWire> liquidation;
};

// What one order of a trader filled, as the floor tells others of it. A delisting's settlement
// is not one: the contract's delisting says it.
struct FillNotice {
    enum class Cause { order, takeProfit, stopLoss, liquidation };
    struct Closed {
        std::int64_t qty = 0;
        bool isLong = true;
        double pnl = 0;  // ZLD, before fees, as the trade records it
    };
    QUuid trader;
    QString symbol;
    Cause cause = Cause::order;
    bool buy = true;
    std::int64_t qty = 0;  // contracts
    double price = 0;      // the average over the levels it took
    std::optional<Closed> closed;
    std::int64_t atMs = 0;
    bool strategy = false;  // an order of the trader's bot
};

// The accounts of every trader: order entry, fills against the simulated floor on the server's
// clock, and the whole account as the "account" channel sends it.
class FloorAccounts final : public StateSection {
  public:
    static constexpr double kStartingCash = 100000.0;  // ZLD

    // `keptDays`: the days of bars the market keeps, the most a trail plan's bars may span.
    FloorAccounts(const CatalogStore& catalog, const FloorMarket& market, int keptDays = 30);

    struct Placement {
        QString symbol;
        QString side;
        QString kind;
        std::int64_t qty = 0;
        std::optional<double> price;
        std::optional<double> takeProfit, stopLoss;
        // The bot's own order, with its tag: it may trade a symbol the bot locks, and the
        // position it leaves carries the tag.
        std::optional<QString> tag;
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
    // `byBot`: the trader's bot arms it on a position it holds.
    void setTrail(const QUuid& trader, const QString& symbol, const std::optional<QString>& plan,
                  std::int64_t nowMs, bool byBot = false);
    void setBrackets(const QUuid& trader, const QString& symbol, std::optional<double> takeProfit,
                     std::optional<double> stopLoss);

    // The bot's stop: the stop-loss leg of a position it holds (none removes it). Not locked.
    void setBotStop(const QUuid& trader, const QString& symbol, std::optional<double> stopLoss);
    // The tag of the trader's position in the symbol; none when the bot does not hold it.
    std::optional<QString> tagOf(const QUuid& trader, const QString& symbol) const;
    // Whether the trader trades the symbol by hand: a position the bot does not hold, or a
    // working order of the trader's own (not the bot's, not a bracket leg).
    bool tradesByHand(const QUuid& trader, const QString& symbol) const;
    // Hands every position of the bot over to the trader: the tags go, the legs stay.
    void handOver(const QUuid& trader);
    // The trader's net position (signed contracts) and its average entry price.
    std::int64_t netOf(const QUuid& trader, const QString& symbol) const;
    double entryPriceOf(const QUuid& trader, const QString& symbol) const;
    // The open lots of the trader's position, first in first; none without one.
    std::vector<FloorAccount::Lot> lotsOf(const QUuid& trader, const QString& symbol) const;
    // The equity of the trader's account (the starting cash before the first order).
    double equityOf(const QUuid& trader) const;
    // The margin the trader's positions take (what the order check counts as in use).
    double marginUsedOf(const QUuid& trader) const;

    // Told of every order that fills, once per order, after its trade is recorded.
    using FillListener = std::function<void(const FillNotice&)>;
    void setFillListener(FillListener listener) { fillListener_ = std::move(listener); }

    // After a market step: resting orders whose price the touch crossed fill, stops trigger,
    // and an account whose equity falls below its margin is liquidated.
    void step(std::int64_t nowMs);

    // A delisted contract: every position in it is closed at the settlement price (a trade
    // marked delisted) and its working orders go.
    void settle(const QString& symbol, std::int64_t priceTicks, std::int64_t nowMs);

    api::AccountStateWire state(const QUuid& trader) const;
    // Whether the trader has an account (has placed an order).
    bool has(const QUuid& trader) const { return accounts_.contains(trader); }
    void forget(const QUuid& trader) {
        accounts_.remove(trader);
        ledger_.forget(trader);
    }
    // The closed trades and equity curves the fills make.
    const FloorLedger& ledger() const { return ledger_; }

    // The whole book as one JSON value (accounts, working orders, the ledger), and back; restore
    // throws std::exception, changing nothing, when the JSON is not such a book.
    core::Json save() const override;
    void restore(const core::Json& json) override;

  private:
    FloorAccount& account(const QUuid& trader);
    const ContractTerms& contract(const QString& symbol) const;
    // Where a fill comes from, for the trade it closes.
    struct Origin {
        std::optional<QString> orderId;
        std::optional<QString> role;  // the bracket leg that filled: "tp" or "sl"
        bool liquidation = false;
        bool delisted = false;       // the settlement of a delisted contract
        std::optional<QString> tag;  // the bot's order
    };
    // What one order closed of a position: one piece per lot and price.
    struct Closing {
        std::vector<FloorLedger::Fill> fills;
        bool isLong = true;
        std::int64_t tradedQty = 0;    // contracts, unsigned, opening and closing
        std::int64_t tradedTicks = 0;  // ticks x contracts of what it traded
        // The bot's tag of the position as the order met it: a leg that closes the position
        // takes the tag away with it, and the fill is still the bot's.
        std::optional<QString> tag;
    };
    // Fills `qty` (signed) at the price given, updating lots, realised P&L and fees; the pieces
    // of the position it closed go to `closing`.
    void fill(FloorAccount& account, const QString& symbol, std::int64_t signedQty,
              std::int64_t priceTicks, std::int64_t nowMs, Closing& closing);
    void fillAtMarket(FloorAccount& account, const QString& symbol, std::int64_t signedQty,
                      std::int64_t nowMs, const Origin& origin);
    // Records what an order closed as one trade and moves the trades version.
    void closeTrade(FloorAccount& account, const QString& symbol, const Closing& closing,
                    const Origin& origin, std::int64_t nowMs);
    // Tells the listener what the order filled.
    void announce(const FloorAccount& account, const QString& symbol, bool buy,
                  const Closing& closing, const Origin& origin, std::int64_t nowMs) const;
    // The ATR of the plan's bars, for plans that measure in ATRs.
    std::optional<double> atrFor(const broker::TrailPlan& plan, const QString& symbol,
                                 std::int64_t nowMs) const;
    // Why the floor cannot run the plan (past the bars it keeps, bars shorter than a minute).
    std::optional<api::TrailProblemWire> unrunnable(const broker::TrailPlan& plan) const;
    // Position limit, then margin, of an order that grows the position.
    // Refuses managedByStrategy on a symbol the trader's bot holds.
    static void checkUnlocked(const FloorAccount& account, const QString& symbol);
    void checkRisk(const FloorAccount& account, const ContractTerms& terms,
                   std::int64_t signedQty) const;
    void attachBrackets(FloorAccount& account, const QString& symbol,
                        std::optional<double> takeProfit, std::optional<double> stopLoss);
    // Keeps the legs the size of the position, and drops them once it is closed or turned.
    static void syncLegs(FloorAccount& account, const QString& symbol);
    void runTrail(FloorAccount& account, const QString& symbol, std::int64_t nowMs);
    double equity(const FloorAccount& account) const;
    double marginUsed(const FloorAccount& account) const;
    void liquidateIfDue(FloorAccount& account, std::int64_t nowMs);
    void rollDay(FloorAccount& account, std::int64_t nowMs);

    const CatalogStore& catalog_;
    const FloorMarket& market_;
    int keptDays_;
    QHash<QUuid, FloorAccount> accounts_;
    FloorLedger ledger_;
    std::int64_t nextOrder_ = 1;
    FillListener fillListener_;
};

}  // namespace pm::floor
