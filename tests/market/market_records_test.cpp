/*
 * Covers the small market records and helpers: the price step scale, decimals for a tick, best
 * book levels, UTC conversion and text forms. The two numeric tables concentrate on thresholds and
 * unusable input, where the helpers return a plain fallback instead of failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "market/market_records.h"

using pm::market::BookLevel;
using pm::market::ContractSpecs;
using pm::market::OrderBook;

TEST(ContractSpecs, TickScaleTable) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double price;
        double tick;
        std::int64_t scale;
    };
    // Here r is price / tick / 2500, rounded to 1, 2, 5 or 10 times a power of ten and not below
    // 1. For 37500 and tick 1, r = 15 is 1.5 × 10, which takes the 2 step and gives 20. Zero,
    // negative or non-finite input gives 1.
    const Case cases[] = {
        {100, 0.01, 5},        // r = 4
        {5000, 1, 2},          // r = 2
        {10, 0.01, 1},         // r = 0.4
        {25000, 1, 10},        // r = 10
        {3749, 1, 1},          // r = 1.4996: below 1.5
        {3750, 1, 2},          // r = 1.5: the 2 step
        {8750, 1, 5},          // r = 3.5: the 5 step
        {18750, 1, 10},        // r = 7.5: the 10 step
        {37500, 1, 20},        // r = 15
        {2500000, 0.5, 2000},  // r = 2000
        {100, 0, 1},
        {0, 0.01, 1},
        {-5, 0.01, 1},
        {100, -1, 1},
        {nan, 1, 1},
        {100, nan, 1},
        {inf, 1, 1},
        {1e300, 1e-300, 1},                    // r overflows to infinity
        {1e30, 1, 1'000'000'000'000'000'000},  // capped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContractSpecs::tickScaleFor(c.price, c.tick), c.scale)
            << c.price << " / " << c.tick;
    }
}

TEST(ContractSpecs, DecimalsForTickTable) {
    // Counts the decimals needed to write the tick, up to 8: 0.123456789 stops at 8, while 1e-12
    // shows no digit within 8 places and gives 0.
    const std::pair<double, int> cases[] = {
        {0.25, 2},
        {0.005, 3},
        {1, 0},
        {0.1, 1},
        {0.01, 2},
        {5, 0},
        {1e-8, 8},
        {1e-12, 0},
        {0.123456789, 8},
        {0, 0},
        {-0.5, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [tick, decimals] : cases) {
        EXPECT_EQ(ContractSpecs::decimalsForTick(tick), decimals) << tick;
    }
}

TEST(OrderBook, BestLevels) {
    OrderBook book;
    EXPECT_EQ(book.bestBid(), std::nullopt);
    EXPECT_EQ(book.bestAsk(), std::nullopt);
    book.bids = {{99.5, 3}, {99.0, 1}};
    // One side can be empty while the other answers.
    EXPECT_EQ(book.bestBid(), 99.5);
    EXPECT_EQ(book.bestAsk(), std::nullopt);
    EXPECT_EQ((BookLevel{1, 2}), (BookLevel{1, 2}));
    EXPECT_NE((BookLevel{1, 2}), (BookLevel{1, 3}));
    // Equal prices must hash alike, and 0.0 equals -0.0.
    EXPECT_EQ(std::hash<BookLevel>{}({0.0, 1}), std::hash<BookLevel>{}({-0.0, 1}));
}

TEST(WallClock, IsUtc) {
    // One day plus one hour after the epoch, so a local-time conversion would shift the date or
    // hour.
    const QDateTime t = pm::market::wallClock(86'400'000LL + 3'600'000LL);
    EXPECT_EQ(t.timeSpec(), Qt::UTC);
    EXPECT_EQ(t.date(), QDate(1970, 1, 2));
    EXPECT_EQ(t.time(), QTime(1, 0));
}

TEST(MarketRecords, TextForms) {
    using pm::market::Aggressor;
    using pm::market::Bar;
    using pm::market::TradePrint;
    // Whole prices and volumes keep a ".0", while the time prints as a plain integer.
    EXPECT_EQ(pm::market::toString(Bar{1700000000000, 100, 101.5, 99.25, 100.1, 12}),
              QStringLiteral("Bar(1700000000000, o=100.0, h=101.5, l=99.25, c=100.1, v=12.0)"));
    EXPECT_EQ(pm::market::toString(TradePrint{"CLD", 5, 100.5, 2, Aggressor::sell}),
              QStringLiteral("CLD sell 2.0@100.5"));
    // The price is stored first but printed last, as size@price.
    EXPECT_EQ(pm::market::toString(BookLevel{0.1, 3}), QStringLiteral("3.0@0.1"));
}
