/*
 * Checks how the ladder turns an order book and a height into rows, a middle band and pressure
 * bars, as plain data without a widget. The local layout() helper fixes the palette, a tick of
 * 0.25, a width of 300 and English texts, so the expected pixels and strings can be worked out by
 * hand. The later tests cover group steps, pricing fallbacks and the rows of the trade list.
 * LastTick keeps state from one call to the next, so the prices in its test depend on their order.
 */
#include "app/terminal/ui/book_ladder.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"

namespace pm::app::terminal {
namespace {

using market::BookLevel;
using market::OrderBook;

// The colours differ from one another, so comparing a result with one of them tells which role was
// used.
const LadderPalette kPalette{.up = QColor(0, 200, 0),
                             .down = QColor(200, 0, 0),
                             .soft = QColor(120, 120, 120),
                             .divider = QColor(50, 50, 50)};

OrderBook bookOf(int levels, double size = 1) {
    OrderBook book;
    for (int i = 0; i < levels; ++i) {
        book.bids.push_back({100.0 - 0.25 * (i + 1), size});
        book.asks.push_back({100.0 + 0.25 * (i + 1), size});
    }
    return book;
}

LadderLayout layout(const OrderBook& book, double height, BookSides sides = BookSides::both,
                    double last = 100, bool upTick = true, int group = 1) {
    return layoutLadder({.book = book,
                         .sides = sides,
                         .group = group,
                         .pricing = {.tick = 0.25, .decimals = 2},
                         .last = last,
                         .upTick = upTick,
                         .width = 300,
                         .height = height},
                        kPalette, i18n::Fmt::forLocale(i18n::AppLocale::en), i18n::t());
}

// Rows of both sides share one list, so the bids are counted as the rest.
int asksOf(const LadderLayout& l) {
    return static_cast<int>(
        std::count_if(l.rows.begin(), l.rows.end(), [](auto& r) { return r.ask; }));
}

TEST(BookLadder, RowsThatFitTheHeight) {
    struct Case {
        double height;
        BookSides sides;
        int perSide;
        int asks;
        int bids;
    };
    // With 40 levels a side the height limits the rows in all cases but one: the huge height
    // allows 100000, and there the 40 bids run out first.
    const auto book = bookOf(40);
    // At 330 there is room for ten rows, split five and five or given whole to one side. A height
    // of zero or less still yields one row, and 1e300 is capped before it could overflow an
    // integer. At 1410, sixty rows of 22 take 1320.
    for (const Case c :
         {Case{330, BookSides::both, 5, 5, 5}, Case{330, BookSides::bids, 10, 0, 10},
          Case{330, BookSides::asks, 10, 10, 0}, Case{111, BookSides::both, 1, 1, 1},
          Case{111, BookSides::bids, 1, 0, 1}, Case{0, BookSides::both, 1, 1, 1},
          Case{-50, BookSides::asks, 1, 1, 0}, Case{1e300, BookSides::bids, 100000, 0, 40},
          Case{1410, BookSides::both, 30, 30, 30}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(ladderRowsPerSide(c.height, c.sides), c.perSide);
        const auto l = layout(book, c.height, c.sides);
        EXPECT_EQ(asksOf(l), c.asks);
        EXPECT_EQ(static_cast<int>(l.rows.size()) - asksOf(l), c.bids);
    }
}

TEST(BookLadder, AsksAboveTheMiddleFarthestFirstBidsBelow) {
    // Five of the ten levels fit on each side, so the top row is the fifth ask, 100 + 5 × 0.25 =
    // 101.25.
    const auto l = layout(bookOf(10), 330);
    ASSERT_EQ(l.rows.size(), 10u);
    EXPECT_EQ(l.rows.front().price, "101.25");  // the fifth ask on top
    EXPECT_EQ(l.rows[4].price, "100.25");       // best ask just above the middle
    EXPECT_EQ(l.rows[5].price, "99.75");        // best bid just below
    EXPECT_EQ(l.rows.back().price, "98.75");
    EXPECT_EQ(l.rows[4].rect.bottom(), l.middle.top());
    EXPECT_EQ(l.middle.height(), 44);
    EXPECT_EQ(l.rows[5].rect.top(), l.middle.bottom());
    EXPECT_EQ(l.rows[0].rect.height(), 22);
    EXPECT_EQ(l.rows[0].total, "5");  // cumulative outwards
    // Best ask 100.25 less best bid 99.75.
    EXPECT_EQ(l.spreadText, "0.50");
    EXPECT_EQ(l.lastText, "100.00");
    EXPECT_EQ(l.lastColor, kPalette.up);
    EXPECT_LE(l.bidBar.bottom(), 330);
}

TEST(BookLadder, SharesDepthBarsAndPressureWeights) {
    OrderBook book;
    book.asks = {{101, 10}, {102, 20}};
    book.bids = {{99, 4}, {98, 6}};
    auto l = layout(book, 330);
    // Asks add up to 10 + 20 and bids to 4 + 6. Bids are 10 of 40, which gives 25 % and a weight
    // of 250 out of 1000.
    EXPECT_EQ(l.askTotal, 30);
    EXPECT_EQ(l.bidTotal, 10);
    EXPECT_EQ(l.bidsShareText, "Bids 25.00%");
    EXPECT_EQ(l.asksShareText, "Asks 75.00%");
    EXPECT_EQ(l.bidWeight, 250);
    EXPECT_EQ(l.askWeight, 750);
    // Rows top to bottom: ask 102 (cum 30), ask 101 (10), bid 99 (4), bid 98 (10).
    const double widths[] = {300, 100, 40, 100};
    // Both sides share one scale, where the largest cumulative size, 30, fills the width of 300.
    // So 10 gives 100 and 4 gives 40.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(l.rows[i].depthBar.width(), widths[i]) << i;
        EXPECT_DOUBLE_EQ(l.rows[i].depthBar.right(), 300) << "anchored at the right";
    }
    // The two bars split the width by weight after a gap of 2 is taken out, so their ratio stays
    // exact.
    EXPECT_NEAR(l.bidBar.width() / l.askBar.width(), 250.0 / 750.0, 1e-9);
    EXPECT_DOUBLE_EQ(l.askBar.left() - l.bidBar.right(), 2);

    // Only the shown levels count: bids only is 100 % bids, the ask part keeps a weight of 1.
    l = layout(book, 330, BookSides::bids);
    EXPECT_EQ(l.bidsShareText, "Bids 100.00%");
    EXPECT_EQ(l.asksShareText, "Asks 0.00%");
    EXPECT_EQ(l.bidWeight, 1000);
    EXPECT_EQ(l.askWeight, 1);
    EXPECT_GT(l.askBar.width(), 0);
}

TEST(BookLadder, EmptySidesAndNoTrade) {
    OrderBook book;
    book.bids = {{99, 4}};
    // A last price of 0 stands for no trade yet. It shows a dash in the soft colour, although the
    // helper passes an up tick.
    auto l = layout(book, 330, BookSides::both, 0);
    EXPECT_EQ(l.lastText, "—");
    EXPECT_EQ(l.lastColor, kPalette.soft);
    EXPECT_EQ(l.spreadText, "") << "no best ask";
    EXPECT_EQ(l.bidsShareText, "Bids 100.00%");

    // With nothing on either side there is no ratio to form, so the shares fall back to half and
    // half.
    l = layout(OrderBook{}, 330, BookSides::both, 100.25, false);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_EQ(l.bidsShareText, "Bids 50.00%");
    EXPECT_EQ(l.asksShareText, "Asks 50.00%");
    EXPECT_EQ(l.bidWeight, 500);
    EXPECT_EQ(l.lastColor, kPalette.down);

    // Zero sizes: no depth bar is wider than nothing.
    book = OrderBook{};
    // The largest cumulative size is 0 here, so the bar's share can't come from a plain division.
    book.asks = {{101, 0}};
    l = layout(book, 330);
    ASSERT_EQ(l.rows.size(), 1u);
    EXPECT_EQ(l.rows[0].depthBar.width(), 0);
}

TEST(BookLadder, GroupingStepsAndPricing) {
    const auto& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    const BookPricing quarter{.tick = 0.25, .decimals = 2};
    QStringList menu;
    // Each entry is a multiplier times the tick, written with the contract's decimals: 5 × 0.25 is
    // "1.25".
    for (const int m : kGroupMultipliers) {
        menu << groupStepText(m, quarter, fmt);
    }
    EXPECT_EQ(menu, (QStringList{"0.25", "0.50", "1.25", "2.50", "6.25"}));

    EXPECT_EQ(BookPricing::of(std::nullopt).tick, 0.01);
    EXPECT_EQ(BookPricing::of(std::nullopt).decimals, 2);
    // Tick and decimals fall back separately: the unusable tick is replaced while the 3 decimals
    // are kept.
    market::SymbolInfo info{.symbol = "CLD", .tickSize = 0, .decimals = 3};
    EXPECT_EQ(BookPricing::of(info).tick, 0.01) << "a tick of 0 is not used";
    EXPECT_EQ(BookPricing::of(info).decimals, 3);
    info.tickSize = 0.5;
    EXPECT_EQ(BookPricing::of(info).tick, 0.5);

    // Grouped by 2 ticks of 0.25: asks round up, bids down, summed.
    OrderBook book;
    // The step is 0.50. Ask 100.25 rounds up to 100.50 and joins the level there, 1 + 2 = 3, and
    // 100.75 goes to 101.00. Bid 99.75 rounds down to 99.50, again 1 + 2 = 3. The grouped prices
    // would give a spread of 1.00, hence the check on 0.50.
    book.asks = {{100.25, 1}, {100.5, 2}, {100.75, 3}};
    book.bids = {{99.75, 1}, {99.5, 2}};
    const auto l = layout(book, 330, BookSides::both, 100, true, 2);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].price, "101.00");
    EXPECT_EQ(l.rows[0].size, "3");
    EXPECT_EQ(l.rows[1].price, "100.50");
    EXPECT_EQ(l.rows[1].size, "3");
    EXPECT_EQ(l.rows[2].price, "99.50");
    EXPECT_EQ(l.rows[2].size, "3");
    EXPECT_EQ(l.spreadText, "0.50") << "the spread of the ungrouped book";
}

TEST(BookLadder, LastPriceDirection) {
    LastTick tick;
    // onMarket returns true when the contract differs from the previous one, which includes the
    // very first call.
    EXPECT_TRUE(tick.onMarket(QStringLiteral("CLD"), 100.0));
    EXPECT_TRUE(tick.upTick);
    // An equal price keeps the earlier direction, so 100.25 repeated stays up and 100.0 repeated
    // stays down.
    const struct {
        double last;
        bool up;
    } steps[] = {{100.25, true}, {100.25, true}, {100.0, false}, {100.0, false}, {101, true}};
    for (const auto& s : steps) {
        EXPECT_FALSE(tick.onMarket(QStringLiteral("CLD"), s.last));
        EXPECT_EQ(tick.upTick, s.up) << s.last;
    }
    // Another contract forgets the last price: its first price keeps the direction.
    tick.onMarket(QStringLiteral("CLD"), 99);
    // The fall from 101 to 99 left the direction down. Comparing 500 with 99 would wrongly turn it
    // up, so the direction must still be down.
    EXPECT_TRUE(tick.onMarket(QStringLiteral("GLD"), 500));
    EXPECT_FALSE(tick.upTick);
    EXPECT_FALSE(tick.onMarket(QStringLiteral("GLD"), 501));
    EXPECT_TRUE(tick.upTick);
    // Losing the contract counts as a change too.
    EXPECT_TRUE(tick.onMarket(std::nullopt, 0));
}

TEST(BookLadder, PrintRows) {
    const auto& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    const auto row = printRowOf({.symbol = "CLD",
                                 .timeMs = 0,
                                 .price = 100.5,
                                 .size = 3,
                                 .aggressor = market::Aggressor::sell},
                                {.tick = 0.25, .decimals = 2}, fmt);
    EXPECT_FALSE(row.buy);
    // Time 0 is midnight UTC, and the text shows that hour without a shift.
    EXPECT_EQ(row.time, "00:00:00");
    EXPECT_EQ(row.price, "100.50");
    EXPECT_EQ(row.size, "3");
    EXPECT_EQ(bookSidesName(BookSides::asks), "asks");
}

}  // namespace
}  // namespace pm::app::terminal
