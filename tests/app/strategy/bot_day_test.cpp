/*
 * Checks a bot's figures for the day: the open P&L on its locked symbols, today's P&L, the fills
 * since midnight UTC and the sentence a fill reads as. Small builders make a status and an
 * account, which the open P&L takes by pointer, so a null one stands for a value not there yet.
 * Nothing to show (std::nullopt) and a figure of zero are kept apart. The last test needs a
 * process in which no floor services are set.
 */
#include "app/strategy/bot_day.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/terminal/floor_services.h"
#include "broker/broker_records.h"
#include "own_catalog.h"

namespace pm::app::strategy {
namespace {

api::StrategyStatusWire managing(std::vector<QString> locked) {
    api::StrategyStatusWire status;
    status.state = QStringLiteral("running");
    status.locked = std::move(locked);
    return status;
}

broker::AccountState holding(std::vector<broker::Position> positions) {
    broker::AccountState account;
    account.positions = std::move(positions);
    return account;
}

// The average price is fixed at 1.0 because the open P&L is taken from unrealizedPnl as given, not
// worked out from price and quantity.
broker::Position position(const char* symbol, double qty, double pnl) {
    return {.symbol = symbol,
            .qty = qty,
            .avgPrice = 1.0,
            .unrealizedPnl = pnl,
            .takeProfit = std::nullopt,
            .stopLoss = std::nullopt};
}

TEST(BotDay, OpenPnlCoversOnlyOpenPositionsOnTheLockedSymbols) {
    struct Case {
        const char* name;
        std::vector<QString> locked;
        std::vector<broker::Position> positions;
        std::optional<double> pnl;
    };
    // A short position's P&L is added with its own sign: 12.5 from ABC and -12.5 from XYZ give
    // 0.0, which must stay a value and not turn into std::nullopt. The flat ABC position carries
    // 15 to show that a quantity of 0 leaves its P&L out.
    const std::vector<Case> cases = {
        {"no position on a locked symbol", {"ABC"}, {position("XYZ", 2, 40)}, std::nullopt},
        {"a flat position is not counted", {"ABC"}, {position("ABC", 0, 15)}, std::nullopt},
        {"a sum of zero is a figure",
         {"ABC", "XYZ"},
         {position("ABC", 1, 12.5), position("XYZ", -3, -12.5)},
         0.0},
        {"unlocked symbols are left out",
         {"ABC"},
         {position("ABC", 1, 7), position("XYZ", 1, 100)},
         7.0},
    };
    for (const Case& c : cases) {
        const api::StrategyStatusWire status = managing(c.locked);
        const broker::AccountState account = holding(c.positions);
        // Exact comparison works here because 12.5, 7 and 0 have exact binary forms.
        EXPECT_EQ(botOpenPnl(&status, &account), c.pnl) << c.name;
    }
    const broker::AccountState account = holding({position("ABC", 1, 7)});
    EXPECT_EQ(botOpenPnl(nullptr, &account), std::nullopt);
    const api::StrategyStatusWire status = managing({"ABC"});
    EXPECT_EQ(botOpenPnl(&status, nullptr), std::nullopt);
}

// The day line is the Today tab's figures as they show: the report's P&L less its fees, plus
// the open P&L, each to the cent it shows at; without today's report, the status's figure.
TEST(BotDay, TodaysPnlIsTheTodayTabsFiguresAsTheyShow) {
    api::StrategyStatusWire status = managing({"ABC"});
    status.todayPnl = -327.05;
    api::StrategyReportWire report;
    // These values sit between cents so that rounding each one first gives another total than
    // adding them raw: -20.00 - 61.20 - 245.85 is -327.05, while the raw sum is -327.045. In the
    // last case the open P&L is passed too, yet the status's figure stands unchanged, so it is not
    // added twice.
    report.pnl = -20.004;
    report.fees = 61.195;
    const struct {
        const char* name;
        const api::StrategyReportWire* today;
        std::optional<double> open;
        double pnl;
    } cases[] = {
        {"the tab's figures", &report, -245.846, -20.00 - 61.20 - 245.85},
        {"no open position", &report, std::nullopt, -20.00 - 61.20},
        {"no report yet", nullptr, -245.846, -327.05},
    };
    for (const auto& c : cases) {
        // The tolerance absorbs binary rounding in the sum and is far below the half cent that
        // tells the two ways of rounding apart.
        EXPECT_NEAR(botTodayPnl(status, c.today, c.open), c.pnl, 1e-9) << c.name;
    }
}

TEST(BotDay, TodaysFillsStartAtMidnightUtc) {
    const std::int64_t midnight = 1'766'102'400'000;  // 2025-12-19 00:00:00.000 UTC
    const std::vector<BotFill> fills = {
        {.buy = true, .price = 1, .quantity = 1, .symbol = "A", .timeMs = midnight - 1},
        {.buy = true, .price = 1, .quantity = 1, .symbol = "B", .timeMs = midnight},
        {.buy = false, .price = 1, .quantity = 1, .symbol = "C", .timeMs = midnight + 5000},
    };
    // The start of the day is worked out from the time passed in, here noon. A fill at exactly
    // midnight belongs to the new day, and one a millisecond earlier does not.
    const std::vector<BotFill> today = fillsToday(fills, midnight + 12 * 3'600'000);
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[0].symbol, "B");
    EXPECT_EQ(today[1].symbol, "C");
    // One millisecond before midnight the day began almost 24 hours earlier, so A counts. B and C
    // lie after that moment and count as well: there is no upper bound.
    EXPECT_EQ(fillsToday(fills, midnight - 1).size(), 3u);  // the evening before
}

TEST(BotDay, AFillReadsWithTheContractsDecimalsAndItsEventKind) {
    pm::test::OwnCatalog own;
    api::ContractWire abc;
    abc.symbol = QStringLiteral("ABC");
    // The tick size sets the decimals, so 1.2 reads as 1.2000. The contract has to be in the
    // catalog before a sentence is built.
    abc.tickSize = 0.0001;
    own.install({abc});
    const i18n::Translations texts;
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    const BotFill sell{.buy = false, .price = 1.2, .quantity = 3, .symbol = "ABC", .timeMs = 0};
    EXPECT_EQ(botFillSentence(texts, fmt, sell, std::nullopt, own.catalog), "Sold 3 ABC at 1.2000");
    EXPECT_EQ(botFillSentence(texts, fmt, sell, QStringLiteral("stop"), own.catalog),
              "Sold 3 ABC at 1.2000 (stop)");
    BotFill buy = sell;
    buy.buy = true;
    buy.quantity = 1200;
    EXPECT_EQ(botFillSentence(texts, fmt, buy, QStringLiteral("target"), own.catalog),
              "Bought 1,200 ABC at 1.2000 (target)");
    // A kind other than a stop or target, such as a rebalance, adds no words in brackets.
    EXPECT_EQ(botFillSentence(texts, fmt, buy, QStringLiteral("rebalance"), own.catalog),
              "Bought 1,200 ABC at 1.2000");
}

TEST(BotDay, WithoutAFloorTheValuesAreEmptyPlaceholders) {
    // The expectations below hold only without a floor, so the test ends here if one is set.
    ASSERT_EQ(terminal::FloorServices::current().value(), nullptr);
    EXPECT_EQ(floorAccount().value(), nullptr);
    // The fills are an empty list behind a non-null pointer, unlike the account, which is null.
    // This check comes before the dereference on the next line.
    ASSERT_NE(floorBotFills().value(), nullptr);
    EXPECT_TRUE(floorBotFills().value()->empty());
}

}  // namespace
}  // namespace pm::app::strategy
