/*
 * Compares two account states and checks the alerts that tell a trader what happened between them:
 * fills, closes, liquidations, and orders placed or canceled. Further tests cover the alerts for
 * the trader's own changes to orders and brackets, the text form of an alert, and the notices
 * about the data feed. The account comparison is a plain function of its input, while
 * FeedAnnouncer remembers earlier statuses, so there the order of calls matters.
 */
#include "app/terminal/account_alerts.h"

#include <gtest/gtest.h>

namespace pm::app::terminal {
namespace {

using broker::AccountState;
using broker::OrderSide;
using broker::OrderType;
using broker::Position;
using broker::WorkingOrder;
using shell::VoiceLine;

// A negative quantity is a short position. Without the last two arguments the position has no take
// profit or stop loss, so its close can't be reported as one of these being hit.
Position held(QString symbol, double qty, double avg, std::optional<double> tp = {},
              std::optional<double> sl = {}) {
    return {
        .symbol = std::move(symbol), .qty = qty, .avgPrice = avg, .takeProfit = tp, .stopLoss = sl};
}

// Each order is a buy limit for 1, so the cases differ in id, symbol and price. A bracket order is
// a protective leg of a position; the cases expect no alert when one comes or goes.
WorkingOrder order(QString id, QString symbol, double price, bool bracket = false) {
    return {.id = std::move(id),
            .symbol = std::move(symbol),
            .side = OrderSide::buy,
            .type = OrderType::limit,
            .qty = 1,
            .price = price,
            .bracket = bracket};
}

// The P&L in an alert is the change in realized between two states, not the figure itself: 10
// before and 6 after reads as -4.00 ZLD.
AccountState state(std::vector<Position> positions, double realized = 0,
                   std::vector<WorkingOrder> orders = {}) {
    AccountState s;
    s.positions = std::move(positions);
    s.orders = std::move(orders);
    s.dayRealized = realized;
    return s;
}

struct Case {
    const char* name;
    // Nothing but the difference between these two states tells of a fill: there is no list of
    // trades in the input.
    AccountState previous;
    AccountState next;
    // When set, the closes of its symbols merge into one alert. A symbol that had no position is
    // still named, but without a side and size, as OIL in the "liquidation" case.
    std::optional<LiquidationInfo> liquidation;
    // Decides how a close is told. With a tick of 0.01 and a stop at 68, a last price of 68.01 is
    // one tick away and counts as the stop being hit; 68.02 is two away and makes a plain close.
    // Without a price the text leaves out "near".
    std::optional<double> last;  // of every symbol
    QSet<QString> bots;
    // Tells of a position that opened and closed between the states, which the two can't show by
    // themselves. A fill in the same step takes its place, and no second alert appears.
    bool roundTrip = false;
    std::vector<FloorAlert> expected;
};

// Builds the expected value; the arguments follow the order in which the cases are read: line,
// text, kind.
FloorAlert alert(VoiceLine line, QString text, ToastKind kind) {
    return {.line = line, .text = std::move(text), .kind = kind};
}

// The list is compared place by place, so the order of alerts is part of what each case fixes:
// liquidation before fills, fills before orders, placed before canceled.
TEST(AccountAlerts, ExamplesInPublishingOrder) {
    using enum ToastKind;
    // The fill price follows from the averages. In "added", 5 at 71.20 less 2 at 70 is 356 - 140 =
    // 216, and 216 / 3 gives 72.00. Turning from long 2 to short 1 is a sale of 3. The P&L is one
    // figure for the whole account, so it is left out when two positions changed and it can't be
    // assigned to either. An order that vanishes along with a fill in its symbol isn't reported as
    // canceled.
    const Case cases[] = {
        {"opened",
         state({}),
         state({held("CLD", 2, 71.5)}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::buyFilled, "Bought 2 CLD at 71.50", success)}},
        {"added",
         state({held("CLD", 2, 70)}),
         state({held("CLD", 5, 71.2)}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::buyFilled, "Bought 3 CLD at 72.00; long 5", success)}},
        {"turned",
         state({held("CLD", 2, 70)}, 10),
         state({held("CLD", -1, 69.5)}, 6),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::sellFilled, "Sold 3 CLD, -4.00 ZLD; now short 1 at 69.50", success)}},
        {"turned beside another change",
         state({held("CLD", 2, 70)}, 10),
         state({held("CLD", -1, 69.5), held("GLD", 1, 5)}, 6),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::sellFilled, "Sold 3 CLD; now short 1 at 69.50", success),
          alert(VoiceLine::buyFilled, "Bought 1 GLD at 5.00", success)}},
        {"reduced",
         state({held("CLD", -5, 70)}, 0),
         state({held("CLD", -2, 70)}, 3),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::buyFilled, "Bought 3 CLD, +3.00 ZLD; short 2 left", success)}},
        {"stop loss hit one tick away",
         state({held("CLD", 2, 70, {}, 68)}, 0),
         state({}, -4),
         {},
         68.01,
         {},
         false,
         {alert(VoiceLine::stopLossHit, "Stop loss hit: CLD long 2 closed near 68.00, -4.00 ZLD",
                info)}},
        {"plain close two ticks away",
         state({held("CLD", 2, 70, {}, 68)}, 0),
         state({}, -4),
         {},
         68.02,
         {},
         false,
         {alert(VoiceLine::positionClosed, "CLD long 2 closed near 68.02, -4.00 ZLD", info)}},
        {"take profit of a short",
         state({held("CLD", -2, 70, 65)}, 0),
         state({}, 9),
         {},
         65.01,
         {},
         false,
         {alert(VoiceLine::takeProfitHit,
                "Take profit hit: CLD short 2 closed near 65.00, +9.00 ZLD", success)}},
        {"close without a quote or P&L",
         state({held("CLD", 2, 70), held("GLD", 1, 5)}),
         state({}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::positionClosed, "CLD long 2 closed", info),
          alert(VoiceLine::positionClosed, "GLD long 1 closed", info)}},
        {"liquidation",
         state({held("CLD", 2, 70)}, 0),
         state({}, -50),
         LiquidationInfo{.equity = 40, .margin = 100, .symbols = {"CLD", "OIL"}},
         {},
         {},
         false,
         {alert(VoiceLine::liquidated,
                "Liquidated CLD long 2, OIL: equity 40.00 ZLD fell under half the 100.00 ZLD "
                "margin in use, -50.00 ZLD",
                error)}},
        {"liquidation beside another change",
         state({held("CLD", 2, 70)}, 0),
         state({held("GLD", 1, 5)}, -50),
         LiquidationInfo{.equity = 40, .margin = 100, .symbols = {"CLD"}},
         {},
         {},
         false,
         {alert(VoiceLine::liquidated,
                "Liquidated CLD long 2: equity 40.00 ZLD fell under half the 100.00 ZLD margin "
                "in use",
                error),
          alert(VoiceLine::buyFilled, "Bought 1 GLD at 5.00", success)}},
        {"bot fill",
         state({}),
         state({held("CLD", 2, 71.5)}),
         {},
         {},
         {"CLD"},
         false,
         {alert(VoiceLine::buyFilled, "Bot: Bought 2 CLD at 71.50", success)}},
        {"fill with orders placed and one gone with it",
         state({held("CLD", 1, 70)}, 0, {order("1", "CLD", 60)}),
         state({held("CLD", 2, 70)}, 0,
               {order("2", "GLD", 5), order("3", "OIL", 7), order("4", "CLD", 80, true)}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::buyFilled, "Bought 1 CLD at 70.00; long 2", success),
          alert(VoiceLine::orderPlaced, "2 orders placed", info)}},
        {"one placed, one cancelled, legs ignored",
         state({}, 0, {order("1", "CLD", 60), order("9", "CLD", 80, true)}),
         state({}, 0, {order("2", "GLD", 5.5)}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::orderPlaced, "buy 1 GLD limit 5.50 working: see the Orders tab", info),
          alert(VoiceLine::orderCanceled, "Canceled buy 1 CLD limit 60.00", info)}},
        {"two cancelled",
         state({}, 0, {order("1", "CLD", 60), order("2", "CLD", 61)}),
         state({}),
         {},
         {},
         {},
         false,
         {alert(VoiceLine::orderCanceled, "2 orders canceled", info)}},
        {"round trip",
         state({}, 5),
         state({}, 5),
         {},
         {},
         {},
         true,
         {alert(VoiceLine::positionClosed, "A position opened and closed, 0.00 ZLD", success)}},
        {"round trip with a loss",
         state({}, 5),
         state({}, 2),
         {},
         {},
         {},
         true,
         {alert(VoiceLine::positionClosed, "A position opened and closed, -3.00 ZLD", info)}},
        {"round trip hidden by a fill",
         state({}),
         state({held("CLD", 2, 71.5)}, 3),
         {},
         {},
         {},
         true,
         {alert(VoiceLine::buyFilled, "Bought 2 CLD at 71.50", success)}},
        {"nothing changed",
         state({held("CLD", 2, 70)}),
         state({held("CLD", 2, 71)}),
         {},
         {},
         {},
         false,
         {}},
    };
    for (const Case& c : cases) {
        const auto last = c.last;
        // Answers for any symbol with the same quote. The two decimals shape the prices in the
        // texts, and the tick sets how near a stop or take profit has to be.
        const QuoteLookup quoteOf = [last](const QString&) {
            return QuoteInfo{.decimals = 2, .last = last, .tick = 0.01};
        };
        const auto alerts = accountAlerts({.previous = c.previous,
                                           .next = c.next,
                                           .botSymbols = c.bots,
                                           .liquidation = c.liquidation,
                                           .quoteOf = quoteOf,
                                           .roundTrip = c.roundTrip});
        // Stops the test at a wrong count, since the loop below would otherwise index past the end
        // of the expected list.
        ASSERT_EQ(alerts.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < alerts.size(); ++i) {
            // The text form holds the line and the text but not the kind, which is why the kind is
            // compared by itself below.
            EXPECT_EQ(alerts[i].toString().toStdString(), c.expected[i].toString().toStdString())
                << c.name;
            EXPECT_EQ(alerts[i].kind, c.expected[i].kind) << c.name;
        }
    }
}

// Alerts for changes the trader makes directly. They are built from the arguments of the call,
// without comparing account states.
TEST(AccountAlerts, ActionAlerts) {
    using enum ToastKind;
    // The helper gives a buy limit for 1, so side, type and quantity are changed to show that the
    // text takes all three from the order.
    WorkingOrder sell = order("1", "CLD", 60);
    sell.side = OrderSide::sell;
    sell.type = OrderType::stop;
    sell.qty = 3;
    const auto tp = chart::BracketKind::takeProfit;
    const auto sl = chart::BracketKind::stopLoss;
    // For a bracket the number after the kind is the count of decimals, then come the new and the
    // old price. A new price alone means set, both mean moved, and no new price means removed,
    // even when there was no old one. One decimal writes 80 as 80.0. A moved order shows the price
    // passed in, 61.50, and not the 60 it still carries.
    const std::pair<FloorAlert, FloorAlert> cases[] = {
        {orderMovedAlert(sell, 2, 61.5),
         alert(VoiceLine::orderMoved, "Sell 3 CLD stop moved to 61.50", info)},
        {bracketAlert("CLD", tp, 1, 80, std::nullopt),
         alert(VoiceLine::takeProfitSet, "CLD take profit set at 80.0", info)},
        {bracketAlert("CLD", tp, 1, 81, 80),
         alert(VoiceLine::takeProfitMoved, "CLD take profit moved to 81.0", info)},
        {bracketAlert("CLD", tp, 1, std::nullopt, 80),
         alert(VoiceLine::takeProfitRemoved, "CLD take profit removed", info)},
        {bracketAlert("CLD", sl, 2, 50, std::nullopt),
         alert(VoiceLine::stopLossSet, "CLD stop loss set at 50.00", info)},
        {bracketAlert("CLD", sl, 2, 51, 50),
         alert(VoiceLine::stopLossMoved, "CLD stop loss moved to 51.00", info)},
        {bracketAlert("CLD", sl, 2, std::nullopt, std::nullopt),
         alert(VoiceLine::stopLossRemoved, "CLD stop loss removed", info)},
        {trailAlert("CLD", true),
         alert(VoiceLine::trailOn,
               "Auto trail on for CLD. Runs on the exchange server: it keeps trailing with the "
               "app closed.",
               info)},
        {trailAlert("CLD", false), alert(VoiceLine::trailOff, "Auto trail off for CLD", info)},
    };
    // Here the alerts are compared as whole values; the text form just makes a failure readable.
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected) << made.toString().toStdString();
    }
}

// fill() depends on the line: a stop loss hit and a liquidation count as fills, an order that was
// merely placed does not.
TEST(AccountAlerts, FillFlagAndTextForm) {
    EXPECT_TRUE(alert(VoiceLine::stopLossHit, "x", ToastKind::info).fill());
    EXPECT_TRUE(alert(VoiceLine::liquidated, "x", ToastKind::error).fill());
    EXPECT_FALSE(alert(VoiceLine::orderPlaced, "x", ToastKind::info).fill());
    EXPECT_EQ(alert(VoiceLine::buyFilled, "Bought 2 CLD", ToastKind::success).toString(),
              "FloorAlert(buyFilled, Bought 2 CLD)");
    // No text was given, and the text form writes that as null, so it can be told from a real
    // message.
    EXPECT_EQ((FloorAlert{.line = VoiceLine::orderRejected}).toString(),
              "FloorAlert(orderRejected, null)");
}

TEST(FeedAnnouncer, OneAlertPerOutage) {
    using market::FeedStatus;
    // Until the feed has been live once there is nothing to lose, so not even a disconnect is
    // announced.
    FeedAnnouncer never;
    for (const auto status :
         {FeedStatus::connecting, FeedStatus::stale, FeedStatus::disconnected}) {
        EXPECT_FALSE(never.next(status));
    }
    // One announcer sees eight statuses and speaks three times. The first live is silent, as there
    // was no outage before it. Stale opens an outage, and the disconnect and reconnect that follow
    // belong to it and stay silent. The next live closes it with feedBack, the repeated live adds
    // nothing, and the last disconnect opens a new outage with feedLost.
    FeedAnnouncer announcer;
    std::vector<QString> texts;
    for (const auto status :
         {FeedStatus::connecting, FeedStatus::live, FeedStatus::stale, FeedStatus::disconnected,
          FeedStatus::connecting, FeedStatus::live, FeedStatus::live, FeedStatus::disconnected}) {
        if (const auto alert = announcer.next(status)) {
            texts.push_back(alert->toString());
        }
    }
    // Which alert opens an outage depends on the status that came first: stale gives feedStale,
    // disconnected gives feedLost.
    EXPECT_EQ(texts, (std::vector<QString>{
                         "FloorAlert(feedStale, No data from the exchange for 20s)",
                         "FloorAlert(feedBack, Connected to the exchange again)",
                         "FloorAlert(feedLost, Connection to the exchange lost; reconnecting)"}));
}

}  // namespace
}  // namespace pm::app::terminal
