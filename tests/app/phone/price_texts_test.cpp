// The phone's price grid, typed prices, order texts and orders, the bracket rules, the position
// line and the ticket sheet's cap, by tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/order_sheets.h"
#include "app/phone/order_texts.h"
#include "app/phone/price_grid.h"
#include "app/phone/ticket_sheet.h"
#include "app/phone/trade_actions.h"
#include "app/terminal/account_feed.h"
#include "support/run_task.h"

namespace price_texts_test {

using namespace pm;
using namespace pm::app::phone;
using pm::app::terminal::WatchQuote;
using pm::broker::OrderSide;
using pm::broker::OrderType;
using pm::broker::WorkingOrder;
using pm::chart::BracketKind;

// Runs the phone's price arithmetic and order wording through tables of inputs and expected
// results, with no widgets. PriceGrid comes first, since the bracket rules snap typed prices onto
// it before they compare them with the current legs. Account states and orders are built by hand
// for the sorting, leg and position line tests. The formatter and the language are global, so a
// test that needs German holds a Language object, whose destructor brings English back for the
// next one.
market::SymbolInfo contract(const QString& symbol, double tick, int decimals) {
    market::SymbolInfo info;
    info.symbol = symbol;
    info.tickSize = tick;
    info.decimals = decimals;
    return info;
}

// The app-wide language and formatter for one test.
struct Language {
    explicit Language(app::i18n::AppLocale locale) { use(locale); }
    // English is restored even when an ASSERT leaves the test early, because the destructor runs
    // on that return too.
    ~Language() { use(app::i18n::AppLocale::en); }
    // Formatter and language are set one after the other and can be changed apart, which the field
    // and format test uses to tell which of them a text follows.
    static void use(app::i18n::AppLocale locale) {
        app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
        pm::test::runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
    }
};

TEST(PriceGrid, OfFallsBackFromTheQuoteToTheListToTheDeskTo001) {
    QHash<QString, WatchQuote> quotes;
    // GLD is also in the list below with a tick of 1, so a result of 0.25 shows that the quote is
    // asked first.
    quotes.insert("GLD", WatchQuote{.info = contract("GLD", 0.25, 2)});
    // A tick of 0 cannot form a grid, so this quote must be passed over although the symbol is
    // found.
    quotes.insert("ZRO", WatchQuote{.info = contract("ZRO", 0, 3)});
    const std::vector<market::SymbolInfo> listed{contract("OIL", 0.005, 3), contract("GLD", 1, 0)};
    // Each row stops at a later source. For an unknown symbol the desk lends its tick but not its
    // decimals: a tick of 0.05 with 4 decimals becomes {0.05, 2}. Without a usable tick anywhere
    // the result is {0.01, 2}.
    const struct {
        const char* name;
        QString symbol;
        std::optional<market::SymbolInfo> desk;
        PriceGrid grid;
    } cases[] = {
        {"quoted", "GLD", std::nullopt, {0.25, 2}},
        {"listed only", "OIL", std::nullopt, {0.005, 3}},
        {"quoted without a tick: the desk's", "ZRO", contract("CLD", 0.5, 1), {0.5, 1}},
        {"unknown: the desk's tick, its decimals", "NEW", contract("CLD", 0.05, 4), {0.05, 2}},
        {"unknown, no desk contract", "NEW", std::nullopt, {0.01, 2}},
        {"unknown, desk without a tick", "NEW", contract("CLD", 0, 4), {0.01, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PriceGrid::of(quotes, listed, c.desk, c.symbol), c.grid) << c.name;
    }
}

TEST(PriceGrid, SnapsAndCountsHalvesAwayFromZero) {
    const PriceGrid quarter{0.25, 2};
    // 100.13 / 0.25 is 400.52 ticks and rounds to 401, so 100.25. The next two are 400.5, a half
    // that goes up, and 400.48, which goes down to 100.
    EXPECT_EQ(quarter.snap(100.13), 100.25);
    EXPECT_EQ(quarter.snap(100.125), 100.25);
    EXPECT_EQ(quarter.snap(100.12), 100.0);
    EXPECT_EQ(quarter.snap(-100.125), -100.25);
    const PriceGrid cent{0.01, 2};
    // In doubles 0.1 + 0.2 is slightly more than 0.3. The comparison is exact, so snap has to
    // return the very double that the literal 0.3 stands for.
    EXPECT_EQ(cent.snap(0.1 + 0.2), 0.3) << "no floating-point noise";
    // Rounding halves to the even neighbour would give 2 here and -2 below.
    EXPECT_EQ((PriceGrid{1, 0}.snap(2.5)), 3.0);
    EXPECT_EQ((PriceGrid{1, 0}.snap(-2.5)), -3.0);
    EXPECT_EQ(cent.ticks(100, 100.12), 12);
    EXPECT_EQ(cent.ticks(100, 100), 0);
    EXPECT_EQ(quarter.ticks(100, 100.125), 1) << "half a tick counts away from zero";
    EXPECT_EQ(quarter.ticks(100, 99.875), -1);
    // Converting NaN to an integer is undefined in C++, so ticks must answer 0 before it gets that
    // far.
    EXPECT_EQ(cent.ticks(100, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(PriceGrid, HalvesOfTheWrittenDecimalsRoundAwayFromZero) {
    // Prices as traders type them: their binary doubles fall just below or above the half.
    const struct {
        // The double for 1.005 is slightly below 1.005, so dividing by 0.01 and rounding would
        // give 100 ticks and 1.00. The table wants 1.01, the result for the decimal number as it
        // was typed.
        double price;
        double tick;
        int decimals;
        double snapped;
    } snaps[] = {
        {0.15, 0.1, 1, 0.2},
        {-0.15, 0.1, 1, -0.2},
        {1.005, 0.01, 2, 1.01},
        {-1.005, 0.01, 2, -1.01},
        {2.5, 1, 0, 3},
        {-2.5, 1, 0, -3},
        {0.35, 0.1, 1, 0.4},
        {1.015, 0.01, 2, 1.02},
        {100.125, 0.25, 2, 100.25},
        {2.675, 0.01, 2, 2.68},
        {0.000015, 0.00001, 5, 0.00002},
        {0.14, 0.1, 1, 0.1},
        {1.0049, 0.01, 2, 1.0},
        {10.05, 0.1, 1, 10.1},
        {1234567.5, 1, 0, 1234568},
        {0.3, 0.05, 2, 0.3},
        {100.1 + 0.1, 0.1, 1, 100.2},
    };
    // Rows such as 1.0049 on 0.01, which is 100.49 ticks, must still round down. They catch a
    // tolerance that is too generous and lifts prices lying truly below the half.
    for (const auto& c : snaps) {
        EXPECT_EQ((PriceGrid{c.tick, c.decimals}.snap(c.price)), c.snapped)
            << c.price << " on " << c.tick;
    }
    // From 1 to 1.15 on 0.1 is 1.5 ticks and counts as 2; the way back counts as -2. From 0.3 to
    // 0.1 is a whole number of ticks that binary noise must not turn into -1 or -3.
    const struct {
        double from;
        double to;
        double tick;
        int ticks;
    } counts[] = {
        {0, 0.15, 0.1, 2},       {0, -0.15, 0.1, -2},     {1, 1.15, 0.1, 2},   {1.15, 1, 0.1, -2},
        {1, 1.005, 0.01, 1},     {1.005, 1, 0.01, -1},    {100, 102.5, 1, 3},  {100, 97.5, 1, -3},
        {100, 100.12, 0.01, 12}, {100, 100.125, 0.25, 1}, {0.3, 0.1, 0.1, -2}, {100, 100, 0.01, 0},
    };
    for (const auto& c : counts) {
        EXPECT_EQ((PriceGrid{c.tick, 2}.ticks(c.from, c.to)), c.ticks)
            << c.from << " to " << c.to << " on " << c.tick;
    }
}

TEST(PriceGrid, FieldKeepsTheDotAndFormatFollowsTheCurrentFormatter) {
    const PriceGrid grid{0.01, 2};
    const Language german(app::i18n::AppLocale::de);
    // The text of an input field keeps the dot and has no grouping even in German, while format
    // below uses both German separators.
    EXPECT_EQ(grid.field(1234.5), QStringLiteral("1234.50"));
    // 0.125 is exact in binary, so this is a true half. Rounding to even would give 0.12.
    EXPECT_EQ(grid.field(0.125), QStringLiteral("0.13"));
    EXPECT_EQ(grid.format(1234.5), QStringLiteral("1.234,50"));
    // Only the formatter changes here and the language setting stays German, so a dot in the
    // result proves which of the two format reads.
    app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(app::i18n::AppLocale::en));
    EXPECT_EQ(grid.format(1234.5), QStringLiteral("1,234.50"))
        << "the app-wide formatter, not the language of any view";
}

TEST(TypedPrice, NoneANumberOrNotAPrice) {
    // In this table NaN stands for text that is there but is no price, while nullopt means that
    // nothing was typed. Callers need both, because an empty field clears a leg and a bad one must
    // not.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        app::i18n::AppLocale locale;
        std::optional<double> typed;
    } cases[] = {
        {"", app::i18n::AppLocale::en, std::nullopt},
        {"   ", app::i18n::AppLocale::en, std::nullopt},
        {"0", app::i18n::AppLocale::en, nan},
        {"-1", app::i18n::AppLocale::en, nan},
        {"abc", app::i18n::AppLocale::en, nan},
        {"1.5", app::i18n::AppLocale::en, 1.5},
        {" 101.25 ", app::i18n::AppLocale::en, 101.25},
        {"1,5", app::i18n::AppLocale::de, 1.5},
        {"1.5", app::i18n::AppLocale::de, 1.5},
        {"0,0", app::i18n::AppLocale::de, nan},
    };
    for (const auto& c : cases) {
        // Made anew for each row and destroyed at the end of the pass, so no row inherits the
        // locale of the row before.
        const Language language(c.locale);
        const std::optional<double> typed = typedPrice(QString::fromUtf8(c.text));
        // Both optionals are dereferenced further down, so a mismatch has to stop the test here.
        ASSERT_EQ(typed.has_value(), c.typed.has_value()) << c.text;
        if (!typed) {
            continue;
        }
        // NaN is not equal to itself, so an equality check would fail even on the right answer.
        if (std::isnan(*c.typed)) {
            EXPECT_TRUE(isNotAPrice(typed)) << c.text;
        } else {
            EXPECT_EQ(*typed, *c.typed) << c.text;
        }
    }
}

// Side, quantity and price keep their defaults, as sorting and leg kinds are tested without them.
// The leg test further down fills them in itself.
WorkingOrder order(const QString& id, const QString& symbol, OrderType type, bool bracket) {
    return WorkingOrder{.id = id, .symbol = symbol, .type = type, .bracket = bracket};
}

TEST(PhoneOrders, PlainOrdersFirstThenLegsBySymbolStopsFirst) {
    broker::AccountState state;
    // The input is shuffled on purpose. Plain orders keep the account's sequence, so ZZZ stays
    // before AAA; the legs are sorted by symbol, and within one symbol the stop comes before the
    // limit.
    state.orders = {order("tp-b", "BBB", OrderType::limit, true),
                    order("sl-b", "BBB", OrderType::stop, true),
                    order("plain", "ZZZ", OrderType::limit, false),
                    order("tp-a", "AAA", OrderType::limit, true),
                    order("sl-a", "AAA", OrderType::stop, true),
                    order("plain-2", "AAA", OrderType::stop, false)};
    std::vector<QString> ids;
    for (const WorkingOrder& o : phoneOrders(state)) {
        ids.push_back(o.id);
    }
    EXPECT_EQ(ids, (std::vector<QString>{"plain", "plain-2", "sl-a", "tp-a", "sl-b", "tp-b"}));
    EXPECT_EQ(legKindOf(order("x", "A", OrderType::stop, true)), BracketKind::stopLoss);
    EXPECT_EQ(legKindOf(order("x", "A", OrderType::limit, true)), BracketKind::takeProfit);
    // The type alone does not make a leg: a stop without the bracket flag has no kind.
    EXPECT_EQ(legKindOf(order("x", "A", OrderType::stop, false)), std::nullopt);
}

TEST(OrderTexts, TheFourDetailFormsAndTheLabels) {
    const auto& t = app::i18n::t();
    // Price and type are optional and independent of each other, which gives four forms. A missing
    // part takes its separator with it, so no stray "@" or double space remains.
    EXPECT_EQ(phoneOrderDetail(t, std::nullopt, "3", "Buy", std::nullopt), "Buy 3");
    EXPECT_EQ(phoneOrderDetail(t, std::nullopt, "3", "Buy", QString("Limit")), "Buy 3 Limit");
    EXPECT_EQ(phoneOrderDetail(t, QString("101.50"), "3", "Sell", std::nullopt), "Sell 3 @ 101.50");
    EXPECT_EQ(phoneOrderDetail(t, QString("101.50"), "3", "Sell", QString("Stop")),
              "Sell 3 Stop @ 101.50");
    EXPECT_EQ(orderSideLabel(OrderSide::buy), "Buy");
    EXPECT_EQ(orderTypeLabel(OrderType::stop), "Stop");
    EXPECT_EQ(legLabel(BracketKind::stopLoss), "stop loss");
    EXPECT_EQ(legLabel(BracketKind::takeProfit), "take profit");
    EXPECT_EQ(phonePositionSide(t, true, "3"), "Long 3");
    EXPECT_EQ(phonePositionSide(t, false, "3"), "Short 3");
}

TEST(BracketChanges, TakeProfitFirstAndOnlyWhatChanged) {
    const PriceGrid grid{0.25, 2};
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Both prices lie on the 0.25 grid, so a difference found below comes from the typed value.
    const LegPrices both{.takeProfit = 110.0, .stopLoss = 95.0};
    const LegPrices tpOnly{.takeProfit = 110.0, .stopLoss = std::nullopt};
    const struct {
        // Typed prices are snapped first: 110.1 is 440.4 ticks and becomes 110, 94.9 is 379.6 and
        // becomes 95, so neither is a change. 111.13 is 444.52 ticks and is sent as 111.25. In a
        // change, nullopt removes the leg.
        const char* name;
        std::optional<double> tp;
        std::optional<double> sl;
        LegPrices current;
        std::vector<LegChange> changes;
    } cases[] = {
        {"unchanged", 110.0, 95.0, both, {}},
        {"snaps onto the current price", 110.1, 94.9, both, {}},
        {"a leg a hair off the grid, left as shown",
         110.0,
         95.0,
         LegPrices{.takeProfit = 110.0 + 1e-9, .stopLoss = 95.0 - 1e-9},
         {}},
        {"an empty side without a leg", 110.0, std::nullopt, tpOnly, {}},
        {"cleared take profit",
         std::nullopt,
         95.0,
         both,
         {{BracketKind::takeProfit, std::nullopt}}},
        {"both moved, take profit first",
         111.13,
         94.0,
         both,
         {{BracketKind::takeProfit, 111.25}, {BracketKind::stopLoss, 94.0}}},
        {"a stop loss added", 110.0, 96.0, tpOnly, {{BracketKind::stopLoss, 96.0}}},
        {"not a price sends nothing for its side",
         nan,
         96.0,
         both,
         {{BracketKind::stopLoss, 96.0}}},
    };
    for (const auto& c : cases) {
        // The lists are compared in order, so a stop loss placed before the take profit would fail
        // as well.
        EXPECT_EQ(bracketChanges(grid, c.tp, c.sl, c.current), c.changes) << c.name;
    }
}

TEST(LegShown, TheWaitsDoneTest) {
    broker::AccountState state;
    state.positions = {
        broker::Position{.symbol = "CLD", .qty = 2, .avgPrice = 100, .takeProfit = 110.0}};
    WorkingOrder tp = order("tp", "CLD", OrderType::limit, true);
    tp.side = OrderSide::sell;
    tp.qty = 2;
    tp.price = 110;
    state.orders = {tp};
    // Half a tick of 0.01. Against the leg at 110, 110.004 is within it and counts as shown, while
    // 110.01 is a full tick away and does not.
    const double half = 0.005;
    EXPECT_FALSE(legShown(nullptr, "CLD", BracketKind::takeProfit, 110.0, half)) << "no account";
    // Without a position no leg can appear any more, so the answer is true and a wait for it can
    // end. With no account at all nothing is known, and the answer is false.
    EXPECT_TRUE(legShown(&state, "GLD", BracketKind::takeProfit, 1.0, half)) << "no position";
    EXPECT_TRUE(legShown(&state, "CLD", BracketKind::takeProfit, 110.004, half));
    EXPECT_FALSE(legShown(&state, "CLD", BracketKind::takeProfit, 110.01, half));
    EXPECT_TRUE(legShown(&state, "CLD", BracketKind::stopLoss, std::nullopt, half)) << "both none";
    // Expecting none while the take profit is still working means that its removal has not arrived
    // yet.
    EXPECT_FALSE(legShown(&state, "CLD", BracketKind::takeProfit, std::nullopt, half));
    EXPECT_FALSE(legShown(&state, "CLD", BracketKind::stopLoss, 95.0, half));
}

TEST(PositionLine, SpansInEnglishAndGerman) {
    broker::Position longThree{.symbol = "CLD", .qty = 3, .avgPrice = 101.5};
    const auto cld = contract("CLD", 0.01, 2);
    {
        // The formatter is passed in, but the words come from the global translations, so this
        // block has to run before the German object below is created.
        const auto& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::en);
        const auto spans = positionLineSpans(longThree, cld, 12.0, fmt, app::i18n::t());
        EXPECT_EQ(plainText(spans), QStringLiteral("Long 3  avg 101.50  P&L +12.00 ZLD"));
        ASSERT_EQ(spans.size(), 6u);
        EXPECT_EQ(spans[0], (PositionSpan{"Long ", SpanTone::up, true}));
        // The side's tone follows the direction of the position, the last span's tone follows the
        // sign of the P&L, and what lies between stays soft.
        EXPECT_EQ(spans[2].tone, SpanTone::soft);
        EXPECT_EQ(spans[5].tone, SpanTone::up);
        broker::Position shortOne{.symbol = "CLD", .qty = -1, .avgPrice = 99};
        const auto shorts = positionLineSpans(shortOne, cld, -3.5, fmt, app::i18n::t());
        EXPECT_EQ(plainText(shorts), QStringLiteral("Short 1  avg 99.00  P&L -3.50 ZLD"));
        EXPECT_EQ(shorts[0].tone, SpanTone::down);
        EXPECT_EQ(shorts[5].tone, SpanTone::down);
        const auto unknown = positionLineSpans(longThree, cld, std::nullopt, fmt, app::i18n::t());
        EXPECT_EQ(unknown.back(), (PositionSpan{QStringLiteral("—"), SpanTone::soft, false}));
        // Exactly zero is neither gain nor loss and takes the soft tone, as an unknown P&L does.
        EXPECT_EQ(positionLineSpans(longThree, cld, 0.0, fmt, app::i18n::t()).back().tone,
                  SpanTone::soft);
        // Either part missing, the position or its contract, gives no spans at all instead of a
        // half-filled line.
        EXPECT_TRUE(positionLineSpans(std::nullopt, cld, 1.0, fmt, app::i18n::t()).empty());
        EXPECT_TRUE(positionLineSpans(longThree, std::nullopt, 1.0, fmt, app::i18n::t()).empty());
    }
    const Language german(app::i18n::AppLocale::de);
    const auto spans =
        positionLineSpans(longThree, cld, 1234.0, app::i18n::Fmt::current(), app::i18n::t());
    EXPECT_EQ(plainText(spans), QStringLiteral("Long 3  Ø 101,50  GuV +1.234,00 ZLD"));
}

TEST(TicketSheet, TheHeightCap) {
    const struct {
        // The cap is 80 percent of what the keyboard and the top inset leave: (800 - 300 - 50) *
        // 0.8 = 360. A keyboard taller than the screen gives a negative rest, which is held at 0.
        int screen, keyboard, top, cap;
    } cases[] = {
        {800, 300, 50, 360},
        {800, 0, 0, 640},
        {100, 300, 0, 0},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticketSheetCap(c.screen, c.keyboard, c.top), c.cap)
            << c.screen << "/" << c.keyboard;
    }
}

}  // namespace price_texts_test
