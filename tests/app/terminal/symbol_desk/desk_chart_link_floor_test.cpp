// The desk's chart link against the local floor server: what the chart asks for reaches the
// floor, and what the floor refuses is put back on the chart.

#include <gtest/gtest.h>

#include "../desk_floor_fixture.h"
#include "chart/order_line_object.h"

namespace pm::test {
namespace {

// Runs the desk against the floor server itself, so refusals and fills come from the floor's own
// rules. Toasts collect what the trader would be told, and the two lookups read one order from
// each side: the feed's account and the server's saved state.
class LinkOnTheFloor : public DeskOnTheFloor {
  protected:
    void SetUp() override {
        DeskOnTheFloor::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would use a feed that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        feed->orders().onError = [this](const QString& message) { toasts.push_back(message); };
        // The tests dereference the ask and read the last bar's close without checks, so both
        // quotes and a finished, non-empty history must be there first.
        ASSERT_TRUE(stepUntil([&] {
            return desk->bid() && desk->ask() && desk->series()->length() > 0 &&
                   !desk->historyLoading();
        }));
    }

    // Returns a copy, so the result stays valid when a later frame replaces the account; an
    // unknown id gives nullopt.
    std::optional<broker::WorkingOrder> order(const QString& id) const {
        for (const auto& o : feed->account.value()->orders) {
            if (o.id == id) {
                return o;
            }
        }
        return std::nullopt;
    }
    // The floor's own record of a working order.
    std::optional<core::Json> floorOrder(const QString& id) {
        // Goes through the saved form of the accounts and searches every trader, since the caller
        // knows the order's id but not the account's key.
        const core::Json book = server.state().accounts.save();
        for (const auto& [trader, account] : book.at("accounts").items()) {
            for (const auto& entry : account.at("orders")) {
                if (entry.at("id") == id.toStdString()) {
                    return entry;
                }
            }
        }
        return std::nullopt;
    }

    std::vector<QString> toasts;
};

TEST_F(LinkOnTheFloor, ARefusedMovePutsTheLineBack) {
    const double ask = *desk->ask();
    // Rounded to a price the floor accepts, so the line can later be compared with it exactly.
    const double stopPrice = feed->quantize("CLD", ask + 1.0);
    const QString id = runTask(client.exchange.place(api::ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "stop", .qty = 1, .price = stopPrice}));
    chart::ChartController& chart = desk->chart();
    const QString lineId = QStringLiteral("order:") + id;
    ASSERT_TRUE(stepUntil([&] { return chart.objectById(lineId) != nullptr; }));
    const auto line = std::dynamic_pointer_cast<chart::OrderLineObject>(chart.objectById(lineId));
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->price, stopPrice);

    // A buy stop dragged below the ask would trigger at once: the floor refuses it.
    ASSERT_TRUE(chart.beginObjectDrag({.id = lineId, .isHandle = true, .part = 0}, ask - 1.0));
    chart.endObjectDrag();
    EXPECT_LT(line->price, ask) << "the chart moved the line at once";
    // The toast and the restored line are waited for separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(stepUntil([&] { return !toasts.empty(); }));
    ASSERT_TRUE(stepUntil([&] { return line->price == stopPrice; }));
    EXPECT_DOUBLE_EQ(order(id)->price, stopPrice) << "the order stayed";
}

TEST_F(LinkOnTheFloor, AGhostSellAt101_5PlacesALimitWithTheQuickTicksAndQuantity) {
    feed->quickTicket().setQuickQty(3);
    feed->quickTicket().setQuickTpTicks(30);
    feed->quickTicket().setQuickSlTicks(15);
    chart::ChartController& chart = desk->chart();
    // The ghost's side follows from the market: 101.5 must lie above the last close for it to be a
    // sell limit.
    ASSERT_LT(chart.sourceSeries()->close(chart.sourceSeries()->length() - 1), 101.5);
    ASSERT_TRUE(chart.beginAxisGhost(101.5));
    const auto ghost = chart.endAxisGhost();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->side, chart::OrderSideLabel::sell);

    std::optional<broker::WorkingOrder> placed;
    ASSERT_TRUE(stepUntil([&] {
        for (const auto& o : feed->account.value()->orders) {
            if (o.symbol == "CLD" && o.type == broker::OrderType::limit) {
                placed = o;
            }
        }
        // A toast ends the wait too, so a refused order fails at the next assertion with the
        // floor's words instead of running out the time.
        return placed.has_value() || !toasts.empty();
    }));
    ASSERT_TRUE(toasts.empty()) << toasts.front().toStdString();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->side, broker::OrderSide::sell);
    EXPECT_DOUBLE_EQ(placed->price, 101.5);
    EXPECT_EQ(placed->qty, 3.0);
    const auto record = floorOrder(placed->id);
    ASSERT_TRUE(record);
    // The quick ticks become prices on the floor with a tick of 0.01: a sell gains as the price
    // falls, so 101.5 less 0.30 is the target and 101.5 plus 0.15 the stop.
    EXPECT_DOUBLE_EQ(record->at("takeProfit").get<double>(), 101.2) << "30 ticks below";
    EXPECT_DOUBLE_EQ(record->at("stopLoss").get<double>(), 101.65) << "15 ticks above";
    EXPECT_TRUE(toasts.empty());
    EXPECT_NE(chart.objectById(QStringLiteral("order:") + placed->id), nullptr);
}

}  // namespace
}  // namespace pm::test
