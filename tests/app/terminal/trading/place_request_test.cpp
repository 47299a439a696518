// The place request of an order over a contract and a touch, or the refusal, as one table.

#include <gtest/gtest.h>

#include <limits>
#include <variant>
#include <vector>

#include "app/terminal/trading/place_request.h"

namespace pm::test {
namespace {

using api::ExchangePlaceRequest;
using broker::OrderSide;
using broker::OrderType;
namespace trading = app::terminal::trading;
using trading_t = trading::TicketOrder;
using trading::PlaceRefusalKind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tick of 0.05 is coarser than the two decimals, so rounding to the tick and rounding to cents
// give different prices and a row can tell them apart. The position limit of 10 lies below the
// quantity of 25 that one row sends.
market::SymbolInfo cld() {
    return market::SymbolInfo{.symbol = QStringLiteral("CLD"),
                              .name = QStringLiteral("Crude"),
                              .currency = QStringLiteral("ZLD"),
                              .tickSize = 0.05,
                              .decimals = 2,
                              .positionLimit = 10};
}

// The contract appears twice: as the one the desk is on and as the one in the list. The delisted
// row keeps the first and empties the second.
const trading::OrderContract kListed{.active = cld(), .listed = cld()};
// Bid, ask and last all differ, so an expected bracket shows which of them it was counted from.
const trading::OrderTouch kTouch{.bid = 99.9, .ask = 100.1, .last = 100.0};

// The alternative held in the last field decides how the row is checked: a request must match in
// full, a refusal by its kind.
struct Row {
    const char* name;
    trading::OrderContract contract;
    trading::OrderTouch touch;
    trading_t order;
    std::variant<ExchangePlaceRequest, PlaceRefusalKind> expected;
};

// The prices left out stay empty and are compared as well, so a row without brackets also proves
// that none were sent. Take profit comes before stop loss.
ExchangePlaceRequest request(const char* side, const char* kind, std::int64_t qty,
                             std::optional<double> price = std::nullopt,
                             std::optional<double> takeProfit = std::nullopt,
                             std::optional<double> stopLoss = std::nullopt) {
    return ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
                                .side = QString::fromLatin1(side),
                                .kind = QString::fromLatin1(kind),
                                .qty = qty,
                                .price = price,
                                .takeProfit = takeProfit,
                                .stopLoss = stopLoss};
}

std::vector<Row> rows() {
    // The tick size still comes from the active contract while prices round to cents: 100.123
    // becomes 100.12, and one tick of 0.05 on top gives 100.17.
    trading::OrderContract delisted{.active = cld(), .listed = std::nullopt};
    trading::OrderContract managed = kListed;
    managed.managedByBot = true;
    // Brackets are ticks of 0.05 from the reference price. The market buy starts at the ask: 100.1
    // + 4 * 0.05 = 100.3 and 100.1 - 2 * 0.05 = 100.0. The sell starts at the bid with the signs
    // turned: 99.9 - 0.2 = 99.7 and 99.9 + 0.1 = 100.0. A limit or stop order starts at its own
    // price. On rounding, 100.12 is 2002.4 ticks and goes to 2002, which is 100.1, while 100.13 is
    // 2002.6 ticks and goes to 2003, which is 100.15.
    return {
        {"a market buy without brackets", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 2},
         request("buy", "market", 2)},
        {"a market buy's brackets are off the ask", kListed, kTouch,
         {.side = OrderSide::buy,
          .type = OrderType::market,
          .quantity = 1,
          .takeProfitTicks = 4,
          .stopLossTicks = 2},
         request("buy", "market", 1, std::nullopt, 100.3, 100.0)},
        {"a market sell's brackets are off the bid, mirrored", kListed, kTouch,
         {.side = OrderSide::sell,
          .type = OrderType::market,
          .quantity = 1,
          .takeProfitTicks = 4,
          .stopLossTicks = 2},
         request("sell", "market", 1, std::nullopt, 99.7, 100.0)},
        {"a market order without a touch sets its brackets off the last price", kListed,
         {.last = 100.0},
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1, .takeProfitTicks = 2},
         request("buy", "market", 1, std::nullopt, 100.1)},
        {"a limit keeps its price and sets its brackets off it", kListed, kTouch,
         {.side = OrderSide::buy,
          .type = OrderType::limit,
          .quantity = 3,
          .limitPrice = 99.5,
          .takeProfitTicks = 4,
          .stopLossTicks = 2},
         request("buy", "limit", 3, 99.5, 99.7, 99.4)},
        {"a stop goes at its stop price, only the bracket switched on", kListed, kTouch,
         {.side = OrderSide::sell,
          .type = OrderType::stop,
          .quantity = 1,
          .stopPrice = 99.0,
          .takeProfitTicks = 2},
         request("sell", "stop", 1, 99.0, 98.9)},
        {"a price off the tick is rounded to the nearest tick", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::limit, .quantity = 1, .limitPrice = 100.12},
         request("buy", "limit", 1, 100.1)},
        {"a price past half a tick rounds up", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::limit, .quantity = 1, .limitPrice = 100.13},
         request("buy", "limit", 1, 100.15)},
        {"a fractional quantity rounds half away from zero", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1.5},
         request("buy", "market", 2)},
        {"an order past the position limit goes: the server judges it", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 25},
         request("buy", "market", 25)},
        {"a delisted contract's prices fall back to cents; the server judges the symbol",
         delisted, kTouch,
         {.side = OrderSide::buy,
          .type = OrderType::limit,
          .quantity = 1,
          .limitPrice = 100.123,
          .takeProfitTicks = 1},
         request("buy", "limit", 1, 100.12, 100.17)},
        {"a limit price of 0", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::limit, .quantity = 1, .limitPrice = 0.0},
         PlaceRefusalKind::limitNeedsPrice},
        {"a limit price of NaN", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::limit, .quantity = 1, .limitPrice = kNaN},
         PlaceRefusalKind::limitNeedsPrice},
        {"a limit with only a stop price", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::limit, .quantity = 1, .stopPrice = 99.0},
         PlaceRefusalKind::limitNeedsPrice},
        {"a negative stop price", kListed, kTouch,
         {.side = OrderSide::sell, .type = OrderType::stop, .quantity = 1, .stopPrice = -1.0},
         PlaceRefusalKind::stopNeedsPrice},
        {"no contract yet", {}, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1},
         PlaceRefusalKind::noContract},
        {"a symbol the bot manages", managed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1},
         PlaceRefusalKind::managedByBot},
        {"a quantity that rounds to 0", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 0.4},
         PlaceRefusalKind::qtyBelowOne},
        {"a NaN quantity", kListed, kTouch,
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = kNaN},
         PlaceRefusalKind::qtyBelowOne},
        {"brackets without any price to set them from", kListed, {},
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1, .stopLossTicks = 2},
         PlaceRefusalKind::noReferencePrice},
        {"without brackets no price is needed", kListed, {},
         {.side = OrderSide::buy, .type = OrderType::market, .quantity = 1},
         request("buy", "market", 1)},
    };
}

TEST(PlaceRequest, EveryOrderGivesItsRequestOrItsRefusal) {
    for (const Row& row : rows()) {
        // Adds the row's name to a failure, since the checks in the loop have the same line for
        // all rows.
        SCOPED_TRACE(row.name);
        const trading::PlaceOutcome outcome =
            trading::placeRequestOf(row.contract, row.touch, row.order);
        if (const auto* wanted = std::get_if<ExchangePlaceRequest>(&row.expected)) {
            const auto* sent = std::get_if<ExchangePlaceRequest>(&outcome);
            // Stops the test before the null pointer is read. The message takes the refusal out of
            // the outcome, which is valid here because it is built only on failure, when the
            // outcome holds no request.
            ASSERT_NE(sent, nullptr) << std::get<trading::PlaceRefusal>(outcome).message.toStdString();
            // Compares the whole request, prices included, without a tolerance: a rounded price
            // has to be the very double its literal gives.
            EXPECT_EQ(*sent, *wanted) << sent->toString().toStdString();
        } else {
            const auto* refused = std::get_if<trading::PlaceRefusal>(&outcome);
            ASSERT_NE(refused, nullptr) << std::get<ExchangePlaceRequest>(outcome).toString().toStdString();
            EXPECT_EQ(refused->kind, std::get<PlaceRefusalKind>(row.expected));
            // The exact texts are checked in the next test; here it is enough that no refusal
            // comes without one.
            EXPECT_FALSE(refused->message.isEmpty());
        }
    }
}

TEST(PlaceRequest, RefusalsReadAsTheTraderSeesThem) {
    // Passes an empty touch, so no order here has a market price to fall back on. If an order were
    // accepted, std::get would throw and the test would fail.
    const auto reason = [](const trading::OrderContract& contract, const trading_t& order) {
        return std::get<trading::PlaceRefusal>(trading::placeRequestOf(contract, {}, order))
            .message;
    };
    EXPECT_EQ(reason(kListed, {.type = OrderType::limit, .quantity = 1}),
              "A limit order needs a price");
    EXPECT_EQ(reason(kListed, {.type = OrderType::stop, .quantity = 1}),
              "A stop order needs a price");
    // The bracket is what makes this order need a price; the table above has the same kind of
    // order without one going through.
    EXPECT_EQ(reason(kListed, {.type = OrderType::market, .quantity = 1, .takeProfitTicks = 1}),
              "No price for CLD yet");
    EXPECT_EQ(reason(kListed, {.type = OrderType::market, .quantity = 0}),
              "Quantity must be at least 1");
}

// The fingerprint is made from the symbol and the order alone. The touch is not an argument, so
// the same order pressed again after the market has moved gives the same text.
TEST(PlaceRequest, TheFingerprintNamesTheIntentNotTheTouch) {
    const trading_t order{.side = OrderSide::sell,
                          .type = OrderType::limit,
                          .quantity = 2.4,
                          .limitPrice = 99.5,
                          .takeProfitTicks = 4};
    // After the symbol, side and type come the rounded quantity (2.4 gives 2), the limit price,
    // the stop price with a dash for none, then the take-profit and stop-loss ticks with 0 for
    // none.
    EXPECT_EQ(trading::placeFingerprint(QStringLiteral("CLD"), order),
              "place:CLD:sell:limit:2:99.5:-:4:0");
    // Without a symbol its place stays empty between two colons, so the fields after it keep their
    // positions. Side and type show the defaults of an order that sets neither.
    EXPECT_EQ(trading::placeFingerprint(std::nullopt, {.quantity = 1}),
              "place::buy:market:1:-:-:0:0");
}

}  // namespace
}  // namespace pm::test
