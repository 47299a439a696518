// The Portfolio tab's presenters by tables: what the Orders view lists, offers and warns of, the
// cancel-all texts, a position card's figures and trail, and the trades' tally and texts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/order_cards.h"
#include "app/phone/portfolio_trades.h"
#include "app/phone/position_cards.h"
#include "app/phone/price_grid.h"
#include "app/terminal/bot_marks.h"
#include "support/run_task.h"

namespace portfolio_texts_test {

using namespace pm;
using namespace pm::app::phone;
using pm::broker::OrderSide;
using pm::broker::OrderType;
using pm::broker::Position;
using pm::broker::WorkingOrder;

// Feeds the Portfolio tab's presenter functions with accounts, positions and trades built by hand
// and compares the texts, flags and ids they return, without opening a window. The order builder
// and the two-position account serve the order and card tests, while the trade tests build their
// records inline. Language and FixedZone change state of the whole process, the locale and the
// time zone, and put it back when their scope ends. The English literals expected throughout
// depend on that clean-up.
struct Language {
    explicit Language(app::i18n::AppLocale locale) { use(locale); }
    // Goes back to English, not to the locale that was current before, so one Language nested in
    // another would leave the outer test in English.
    ~Language() { use(app::i18n::AppLocale::en); }
    // The formatter and the language setting are two separate globals. Both have to change, or the
    // figures would follow one language and the words another. runTask finishes the locale change
    // before the test goes on.
    static void use(app::i18n::AppLocale locale) {
        app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
        pm::test::runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
    }
};

// bracket defaults to false, which makes a plain order; passing true makes the order a leg of its
// symbol's position.
WorkingOrder order(const char* id, const char* symbol, OrderSide side, OrderType type, double qty,
                   double price, bool bracket = false) {
    return {.id = id,
            .symbol = symbol,
            .side = side,
            .type = type,
            .qty = qty,
            .price = price,
            .bracket = bracket};
}

// A long of 1 CLD with a stop and a target leg, a short of 2 GLD, and a plain limit on OIL.
broker::AccountState twoPositionsAndAnOrder() {
    broker::AccountState state;
    // ZRO is a flat row with quantity 0 and no orders. It must cause no warning in the tests
    // below.
    state.positions = {{.symbol = "CLD", .qty = 1, .avgPrice = 100},
                       {.symbol = "GLD", .qty = -2, .avgPrice = 50},
                       {.symbol = "ZRO", .qty = 0, .avgPrice = 1}};
    // Only o1 has no bracket flag, so it is the one candidate for a cancel-all. GLD has a position
    // but no order.
    state.orders = {order("o1", "OIL", OrderSide::buy, OrderType::limit, 3, 70),
                    order("s1", "CLD", OrderSide::sell, OrderType::stop, 1, 95, true),
                    order("t1", "CLD", OrderSide::sell, OrderType::limit, 1, 110, true)};
    return state;
}

TEST(OrdersView, ListsLegsButCancelsOnlyUnmanagedPlainOrders) {
    const broker::AccountState state = twoPositionsAndAnOrder();
    // Empty marks mean that no bot is involved. Of the three listed orders two are legs, which
    // leaves one to cancel and makes legsStay true.
    const OrdersView plain = ordersView(state, {});
    EXPECT_EQ(plain.listed.size(), 3u);
    ASSERT_EQ(plain.cancellable.size(), 1u);
    EXPECT_EQ(plain.cancellable[0].id, "o1");
    EXPECT_TRUE(plain.legsStay);
    EXPECT_EQ(plain.managedCount(), 0);
    EXPECT_TRUE(plain.warnings.empty());

    // The bot placed the plain order: nothing is cancellable, and the legs still count.
    const app::strategy::BotMarks placed({}, {}, {"o1"}, {});
    // The marks name o1 by its id, so it moves from cancellable to managed: 1 and 0 become 0 and
    // 1. The list keeps all three, because marks change what is offered and not what is shown.
    const OrdersView botOrder = ordersView(state, placed);
    EXPECT_TRUE(botOrder.cancellable.empty());
    EXPECT_EQ(botOrder.managedCount(), 1);
    EXPECT_EQ(botOrder.listed.size(), 3u);

    // The bot locks CLD: its legs are managed and no longer stay behind a cancel-all.
    const app::strategy::BotMarks locked({"CLD"}, {"CLD"}, {}, {});
    // A lock works by symbol and so catches s1 and t1, giving two managed orders. No unmanaged leg
    // is left, so legsStay turns false, while o1 on OIL can still be cancelled.
    const OrdersView lockedLegs = ordersView(state, locked);
    EXPECT_FALSE(lockedLegs.legsStay);
    EXPECT_EQ(lockedLegs.managedCount(), 2);
    EXPECT_EQ(lockedLegs.cancellable.size(), 1u);
}

TEST(OrdersView, TwoStopsOfOneOnAPositionOfOneWarnAndMarkTheSurplus) {
    broker::AccountState state;
    state.positions = {{.symbol = "CLD", .qty = 1, .avgPrice = 100, .stopLoss = 95}};
    // Two sell stops of 1 would sell 2 against a long of 1, so a quantity of 1 is surplus. s1 is
    // the bracket leg at the position's own stop of 95; s2 is a plain stop.
    state.orders = {order("s1", "CLD", OrderSide::sell, OrderType::stop, 1, 95, true),
                    order("s2", "CLD", OrderSide::sell, OrderType::stop, 1, 94)};
    const OrdersView view = ordersView(state, {});
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_TRUE(view.warnings[0].contains("CLD")) << view.warnings[0].toStdString();
    EXPECT_EQ(view.excess.size(), 1u);
    EXPECT_FALSE(view.excess.contains("s1")) << "the leg itself is not the surplus";
    // Exactly covered is no warning.
    state.orders.pop_back();
    // With s2 gone, a stop of 1 covers a position of 1. Equal quantities are the boundary and must
    // stay quiet.
    EXPECT_TRUE(ordersView(state, {}).warnings.empty());
}

TEST(CancelAllTexts, SymbolsInOrderThenTheLegsAndBotLines) {
    const auto o = [](const char* id, const char* symbol) {
        return order(id, symbol, OrderSide::buy, OrderType::limit, 1, 10);
    };
    // The title counts the cancellable orders and picks singular or plural. The content has one
    // line per symbol in order of first appearance, so OIL, CLD, OIL gives "OIL: 2" before "CLD:
    // 1". The leg and bot sentences follow as separate paragraphs, legs first.
    const struct {
        const char* name;
        std::vector<WorkingOrder> cancellable;
        bool legsStay;
        int managed;
        QString title;
        QString content;
    } cases[] = {
        {"one", {o("a", "OIL")}, false, 0, "Cancel 1 working order?", "OIL: 1"},
        {"symbol order",
         {o("a", "OIL"), o("b", "CLD"), o("c", "OIL")},
         false,
         0,
         "Cancel 3 working orders?",
         "OIL: 2\nCLD: 1"},
        {"legs",
         {o("a", "OIL")},
         true,
         0,
         "Cancel 1 working order?",
         "OIL: 1\n\nStop losses and take profits stay on their positions."},
        {"bot, plural",
         {o("a", "OIL"), o("b", "OIL")},
         true,
         2,
         "Cancel 2 working orders?",
         "OIL: 2\n\nStop losses and take profits stay on their positions.\n\nYour bot's 2 orders "
         "stay working."},
        {"bot, one",
         {o("a", "OIL")},
         false,
         1,
         "Cancel 1 working order?",
         "OIL: 1\n\nYour bot's order stays working."},
    };
    for (const auto& c : cases) {
        // The view is filled directly, so a failure here points to the wording and not to the
        // rules of ordersView.
        OrdersView view;
        view.cancellable = c.cancellable;
        view.legsStay = c.legsStay;
        for (int i = 0; i < c.managed; ++i) {
            // The ids must differ, since a set would fold repeats into one and the bot line would
            // then count too few orders.
            view.managed.insert(QStringLiteral("m%1").arg(i));
        }
        const CancelAllTexts texts = cancelAllTexts(view);
        EXPECT_EQ(texts.title, c.title) << c.name;
        EXPECT_EQ(texts.content, c.content) << c.name;
    }
}

TEST(PositionCardView, FiguresFromTheLegsElseThePositionAndTheTrailRule) {
    const PriceGrid grid{.tick = 0.01, .decimals = 2};
    // A take profit but no stop loss, and no legs in the input yet: one exit falls back to the
    // position's value, the other has nothing to show and becomes a dash.
    Position position{.symbol = "CLD", .qty = 2, .avgPrice = 100.5, .takeProfit = 120};
    PositionCardInput input{.position = position, .mark = 101.25, .pnl = 1.5, .pnlPercent = 0.75};
    PositionCardView bare = positionCardView(input, grid);
    EXPECT_EQ(bare.side, "Long 2");
    EXPECT_EQ(bare.average, "100.50");
    EXPECT_EQ(bare.last, "101.25");
    EXPECT_EQ(bare.takeProfit, "120.00") << "the position's value without a leg";
    EXPECT_EQ(bare.stopLoss, "—");
    EXPECT_FALSE(bare.hasStop);
    EXPECT_FALSE(bare.trailEnabled) << "neither a stop nor a status";
    EXPECT_EQ(bare.trailLine, "Auto trail: set a stop loss to trail it");

    // Both legs now exist. The target's 111 must win over the 120 still stored in the position,
    // and the stop leg makes the trail available without switching it on.
    input.exits.stopLeg = order("s1", "CLD", OrderSide::sell, OrderType::stop, 2, 98.5, true);
    input.exits.targetLeg = order("t1", "CLD", OrderSide::sell, OrderType::limit, 2, 111, true);
    // The same input is changed step by step through this test, so the later checks depend on what
    // was set or cleared before. From here on there is no mark.
    input.mark.reset();
    const PositionCardView legs = positionCardView(input, grid);
    EXPECT_EQ(legs.takeProfit, "111.00") << "the leg before the position's value";
    EXPECT_EQ(legs.stopLoss, "98.50");
    EXPECT_EQ(legs.last, "—");
    EXPECT_TRUE(legs.trailEnabled);
    EXPECT_FALSE(legs.trailOn);
    EXPECT_EQ(legs.trailLine, "Auto trail off");

    const struct {
        broker::TrailPhase phase;
        TrailTone tone;
    } phases[] = {{broker::TrailPhase::armed, TrailTone::armed},
                  {broker::TrailPhase::trailing, TrailTone::trailing},
                  {broker::TrailPhase::paused, TrailTone::paused}};
    // Clearing the legs leaves the trail status as the only thing that can enable Trail in the
    // loop.
    input.exits = {};
    for (const auto& p : phases) {
        input.trail = broker::TrailStatus{.phase = p.phase, .best = 101};
        const PositionCardView on = positionCardView(input, grid);
        EXPECT_TRUE(on.trailOn);
        EXPECT_TRUE(on.trailEnabled) << "a status enables Trail without a stop";
        EXPECT_EQ(on.trailTone, p.tone);
        EXPECT_TRUE(on.trailLine.startsWith("Auto trail · ")) << on.trailLine.toStdString();
    }

    // The sign picks the side and the text shows the size without it, so -3 reads "Short 3".
    input.position.qty = -3;
    // pnlPercent still holds 0.75, which proves that the card drops it because the P&L is missing.
    input.pnl.reset();
    const PositionCardView shortUnknown = positionCardView(input, grid);
    EXPECT_EQ(shortUnknown.side, "Short 3");
    EXPECT_FALSE(shortUnknown.pnlPercent) << "no percent without a P&L";
}

// Local dates in one fixed zone, whatever the machine's.
class FixedZone : public ::testing::Test {
  protected:
    // The old value is copied into a string before setenv, which may invalidate the pointer from
    // getenv. tzset makes the C library read the new zone.
    void SetUp() override {
        const char* was = std::getenv("TZ");
        saved_ = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("TZ", "America/New_York", 1);
        tzset();
    }
    // A variable that was not set is removed again instead of being left empty, and tzset applies
    // the old zone for the tests that follow.
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Reads the wall-clock time in the process's zone, so it gives the intended instant only
    // between SetUp and TearDown.
    static std::int64_t at(int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toMSecsSinceEpoch();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(FixedZone, TallyCountsTodayOnlyAndZeroIsNeitherWinNorLoss) {
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::LocalTime);
    const auto trade = [](std::int64_t closedAt, double pnl, double fees) {
        return broker::TradeRecord{
            .symbol = "CLD", .qty = 1, .closedAtMs = closedAt, .pnl = pnl, .fees = fees};
    };
    // The first three lie on the local day of now. The last closed at 23:59, less than ten hours
    // before 9:30, so a rolling 24-hour window would wrongly count it.
    const std::vector<broker::TradeRecord> trades{
        trade(at(2026, 3, 10, 9, 0), 12, 2),    // win: +10
        trade(at(2026, 3, 10, 0, 1), 1, 1),     // net 0
        trade(at(2026, 3, 10, 8, 0), -4, 0.5),  // loss: -4.5
        trade(at(2026, 3, 9, 23, 59), 100, 0),  // yesterday
    };
    // Fees come off before a trade is judged: 12 - 2 = 10 wins, -4 - 0.5 = -4.5 loses, and 1 - 1 =
    // 0 is neither. All three count as trades, and the net is 10 + 0 - 4.5 = 5.5.
    const Tally tally = tradesTally(trades, now);
    EXPECT_EQ(tally, (Tally{.trades = 3, .wins = 1, .losses = 1, .net = 5.5}));
    EXPECT_EQ(tallyText(tally), "3 trades · 1 W / 1 L");
    EXPECT_EQ(tallyText(tradesTally({trades.back()}, now)), "0 trades · 0 W / 0 L");
    EXPECT_EQ(tallyText(tradesTally({trades.front()}, now)), "1 trade · 1 W / 0 L");

    const QString today = tradeTimeText(at(2026, 3, 10, 9, 0), now);
    const QString yesterday = tradeTimeText(at(2026, 3, 9, 23, 59), now);
    const app::i18n::Fmt& fmt = app::i18n::Fmt::current();
    EXPECT_EQ(today, fmt.time(QDateTime::fromMSecsSinceEpoch(at(2026, 3, 10, 9, 0))));
    EXPECT_TRUE(
        yesterday.endsWith(fmt.time(QDateTime::fromMSecsSinceEpoch(at(2026, 3, 9, 23, 59)))));
    EXPECT_TRUE(
        yesterday.startsWith(fmt.dayMonth(QDateTime::fromMSecsSinceEpoch(at(2026, 3, 9, 23, 59)))))
        << yesterday.toStdString();
    // Accepts the 24-hour and the 12-hour form, so the check does not depend on the formatter's
    // clock style.
    EXPECT_TRUE(yesterday.contains("23:59") || yesterday.contains("11:59"));
}

TEST(TradeQtyText, WholeWithoutDecimalsElseFourInTheLanguage) {
    EXPECT_EQ(tradeQtyText(2), "2");
    EXPECT_EQ(tradeQtyText(0.5), "0.5000");
    // tradeQtyText takes no locale, so the comma can only come from the global state changed here.
    // It lasts to the end of the test.
    const Language german(app::i18n::AppLocale::de);
    EXPECT_EQ(tradeQtyText(2), "2");
    EXPECT_EQ(tradeQtyText(0.5), "0,5000");
}

}  // namespace portfolio_texts_test
