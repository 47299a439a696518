// The journal's figures, day keys, month grid and summary, and the trade lines' texts: tables of
// cases with fixed times and zones.

#include "app/screens/journal/calendar_grid.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/screens/journal/journal_calendar.h"
#include "app/screens/journal/journal_figures.h"
#include "app/screens/journal/journal_trades.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/window_context.h"
#include "support/widget_probes.h"

namespace journal_figures_test {
namespace {

using namespace pm;
using namespace pm::app::screens::journal;
using app::terminal::TerminalTheme;

// Builds the instant in explicit UTC, so the expected keys do not depend on the zone of the
// machine that runs the tests.
std::int64_t utc(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch();
}

// Keeps net equal to gross minus fees with a fixed fee of 1, so a day with net 10 has gross 11. A
// test that overrides gross or fees afterwards has to keep that balance itself. Leaving out bot
// means the day has no strategy part at all, which is different from a strategy result of 0.
api::JournalDayWire dayOf(std::int64_t key, double net, std::int64_t trades = 1,
                          std::int64_t wins = 1, std::optional<double> bot = std::nullopt) {
    return {.dayStartMs = key,
            .trades = trades,
            .wins = wins,
            .gross = net + 1,
            .fees = 1,
            .net = net,
            .best = net,
            .worst = net,
            .strategyPnl = bot};
}

TEST(JournalFigures, ShortMoneyAtItsBounds) {
    // The sign comes from the formatter, because the minus it prints need not be the ASCII hyphen.
    const QString minus = app::i18n::Fmt::current().minusSign();
    // The values sit on both sides of each change of format. Unit and decimals follow the amount
    // before rounding: 9.99 is below 10, keeps one decimal and reads +10.0, while 999.6 has none
    // and reads +1,000. Likewise 999'999 is still counted in thousands and gives +1,000k, and one
    // more gives +1.0M. Amounts that round to zero at one decimal, such as 0.049, lose their sign,
    // and 0.05 is the first to show.
    const std::vector<std::pair<double, QString>> cases{
        {9.99, "+10.0"},      {999.6, "+1,000"}, {9'999, "+10.0k"},    {999'999, "+1,000k"},
        {1'000'000, "+1.0M"}, {0.049, "0"},      {-0.049, "0"},        {-8, minus + "8.0"},
        {1'234, "+1.2k"},     {25'000, "+25k"},  {3'400'000, "+3.4M"}, {0.05, "+0.1"},
    };
    for (const auto& [x, text] : cases) {
        EXPECT_EQ(shortMoney(x), text) << x;
    }
}

TEST(JournalFigures, MoneyToneAndCounts) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    EXPECT_EQ(money(-0.001), "0.00") << "no minus on a value that shows as zero";
    EXPECT_EQ(money(0.001, true), "0.00") << "no plus either";
    EXPECT_EQ(money(1234.5, true), "+1,234.50");
    EXPECT_EQ(money(-2, true), app::i18n::Fmt::current().minusSign() + "2.00");
    // Zero counts as up and NaN as down. Every ordered comparison with NaN is false, so a check
    // for "not below zero" gives this result, while a check for "below zero" would colour NaN as a
    // gain.
    EXPECT_EQ(tone(theme, 0), app::terminal::argb(theme.chart->up));
    EXPECT_EQ(tone(theme, std::numeric_limits<double>::quiet_NaN()),
              app::terminal::argb(theme.chart->down));
    EXPECT_EQ(tone(theme, -0.01), app::terminal::argb(theme.chart->down));
    EXPECT_EQ(tradeCount(1), "1 trade");
    EXPECT_EQ(tradeCount(1200), "1,200 trades");
    EXPECT_EQ(fillCount(2), "2 fills");
}

TEST(JournalFigures, DayKeysMonthsAndTheWindow) {
    EXPECT_EQ(dayKeyOf(utc(2026, 12, 16, 23, 59)), utc(2026, 12, 16));
    // Integer division in C++ truncates toward zero, so -1 divided by the day length gives 0 and
    // would put this instant on 1 January 1970. The key has to round down to the day before.
    EXPECT_EQ(dayKeyOf(-1), -kDayMs) << "before 1970 the day still starts at midnight";
    EXPECT_EQ(monthOf(utc(2026, 12, 16, 10)), utc(2026, 12, 1));
    // The shift has to carry into the year in both directions, December to January and back.
    EXPECT_EQ(shiftMonth(utc(2026, 12, 1), 1), utc(2027, 1, 1));
    EXPECT_EQ(shiftMonth(utc(2027, 1, 1), -1), utc(2026, 12, 1));
    // The last day of the month is inside and the first day of the next one is outside.
    EXPECT_TRUE(inMonth(utc(2026, 12, 31), utc(2026, 12, 1)));
    EXPECT_FALSE(inMonth(utc(2027, 1, 1), utc(2026, 12, 1)));
    const std::int64_t now = utc(2026, 12, 16, 10);
    EXPECT_EQ(dayWindow(now, QTimeZone::utc()), "00:00 to 24:00 UTC");
    // The bracketed part appears when the zone differs from UTC. Midnight UTC is 01:00 one hour
    // east, and both ends show the same clock time because they are 24 hours apart. Five hours
    // west the window starts at 19:00 on the previous local day.
    EXPECT_EQ(dayWindow(now, QTimeZone(3600)), "00:00 to 24:00 UTC (01:00 to 01:00 your time)");
    EXPECT_EQ(dayWindow(now, QTimeZone(-5 * 3600)),
              "00:00 to 24:00 UTC (19:00 to 19:00 your time)");
    // Trade times are local: a close at 23:30 UTC reads 00:30 an hour east.
    const std::int64_t late = utc(2026, 12, 16, 23, 30);
    // The last argument turns the seconds off; without it they are shown.
    EXPECT_EQ(clockText(late, QTimeZone(3600), false), "00:30");
    EXPECT_EQ(clockText(late, QTimeZone(3600)), "00:30:00");
    EXPECT_EQ(clockText(late, QTimeZone::utc(), false), "23:30");
    EXPECT_EQ(dayTitle(utc(2025, 3, 3)), "Mon 3 March 2025");
}

TEST(JournalFigures, TheTotalsLineReadsNoneWonOfNoTrades) {
    // Two wins of three trades are 66.7%, which rounds to 67%. The overrides below keep the day
    // balanced, since 14 minus 1.5 is the net of 12.5, and they set best and worst apart, which
    // the helper makes equal.
    api::JournalDayWire day = dayOf(utc(2026, 12, 16), 12.5, 3, 2);
    day.gross = 14;
    day.fees = 1.5;
    day.best = 10;
    day.worst = -2;
    const QString minus = app::i18n::Fmt::current().minusSign();
    EXPECT_EQ(dayTotals(day),
              "3 trades · 67% won · gross +14.00 · fees 1.50 · best +10.00 · "
              "worst " +
                  minus + "2.00");
    // With no trades the share of wins has a zero divisor, and the line must still read 0%.
    day.trades = 0;
    day.wins = 0;
    EXPECT_TRUE(dayTotals(day).startsWith("0 trades · 0% won ·")) << dayTotals(day).toStdString();
}

TEST(JournalGrid, RowsFromMondayToSunday) {
    // The first and last keys are those of the corner cells, so they may belong to the months
    // before and after.
    struct Case {
        std::int64_t month;
        int weeks;
        std::int64_t first;
        std::int64_t last;
    };
    // February 2027 starts on a Monday and has 28 days, so it fills exactly 4 rows. March 2025
    // starts on a Saturday: 5 leading days plus 31 make 36, which needs 6 rows. December 2026
    // starts on a Tuesday: 1 plus 31 make 32, which needs 5.
    const std::vector<Case> cases{
        {utc(2027, 2, 1), 4, utc(2027, 2, 1), utc(2027, 2, 28)},
        {utc(2025, 3, 1), 6, utc(2025, 2, 24), utc(2025, 4, 6)},
        {utc(2026, 12, 1), 5, utc(2026, 11, 30), utc(2027, 1, 3)},
    };
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    for (const Case& c : cases) {
        // No records are passed here, so the layout has to work from the month alone.
        const CalendarGrid grid = calendarGrid({.month = c.month, .today = utc(2030, 1, 1)}, theme);
        EXPECT_EQ(grid.weeks, c.weeks);
        // This stops the test on a wrong size, because front() and back() on an empty vector are
        // undefined.
        ASSERT_EQ(grid.cells.size(), static_cast<std::size_t>(c.weeks) * 7);
        EXPECT_EQ(grid.cells.front().key, c.first);
        EXPECT_EQ(grid.cells.back().key, c.last);
        // Checks the table above rather than the grid: each expected first key must be a Monday,
        // which Qt numbers as 1.
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(c.first, QTimeZone::utc()).date().dayOfWeek(), 1);
        EXPECT_EQ(grid.weekSums.size(), static_cast<std::size_t>(c.weeks));
    }
    const CalendarGrid march = calendarGrid({.month = utc(2025, 3, 1), .today = 0}, theme);
    EXPECT_FALSE(march.cells.front().inMonth);
    EXPECT_EQ(march.cells.front().dayOfMonth, 24);
    EXPECT_TRUE(march.cell(utc(2025, 3, 1))->inMonth);
}

TEST(JournalGrid, ScaleFillsAndBorders) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    const QColor sunken = app::terminal::argb(theme.chrome.sunken);
    const std::int64_t month = utc(2026, 12, 1);
    const std::int64_t today = utc(2026, 12, 16);
    // No records, or only zeros: scale 0, every cell sunken (faded outside the month).
    for (const auto& records : {std::vector<api::JournalDayWire>{},
                                std::vector<api::JournalDayWire>{dayOf(utc(2026, 12, 3), 0),
                                                                 dayOf(utc(2026, 12, 4), 0)}}) {
        // The records are handed to the grid by pointer, so they are kept in a named object that
        // outlives the call.
        const JournalDays days(records);
        const CalendarGrid grid =
            calendarGrid({.month = month, .days = &days, .today = today}, theme);
        // A month of zeros has no largest result to divide by, so scale 0 has to lead to the plain
        // fill and not to a ratio.
        EXPECT_EQ(grid.scale, 0);
        for (const CalendarCell& cell : grid.cells) {
            QColor expected = sunken;
            expected.setAlphaF(sunken.alphaF() * (cell.inMonth ? 1.0 : 0.4));
            EXPECT_EQ(cell.fill, expected) << cell.key;
        }
    }
    // The month's largest result scales; a neighbouring month's larger one tints fully.
    const JournalDays days({dayOf(utc(2026, 12, 3), 10), dayOf(utc(2026, 12, 4), -5),
                            dayOf(utc(2026, 11, 30), 100, 2, 2, 40.0),
                            dayOf(utc(2026, 12, 4), -5, 1, 0, -2.5)});
    // The selected day is also today, so both border rules apply to one cell.
    const CalendarGrid grid =
        calendarGrid({.month = month, .days = &days, .selected = today, .today = today}, theme);
    // The scale is the largest absolute net within December, here 10 against 5. The 100 on 30
    // November shares the grid but would wash out the month's own days if it counted.
    EXPECT_EQ(grid.scale, 10) << "neighbouring days do not count";
    // The opacity is 0.08 plus 0.27 times the net's share of the scale. A net of 10 gives the full
    // 0.35, and -5 gives half the range, 0.215. The tolerance covers the rounding of a colour's
    // stored alpha.
    EXPECT_NEAR(grid.cell(utc(2026, 12, 3))->fill.alphaF(), 0.35, 0.01);
    EXPECT_NEAR(grid.cell(utc(2026, 12, 4))->fill.alphaF(), 0.08 + 0.27 * 0.5, 0.01);
    // rgb() leaves the alpha out, so this compares the hue of the loss whatever its strength.
    EXPECT_EQ(grid.cell(utc(2026, 12, 4))->fill.rgb(),
              QColor(app::terminal::argb(theme.chart->down)).rgb());
    // The share is 100 / 10 = 10 and is not capped at 1, which would leave at most 0.35. The
    // formula gives 2.78, still above 1 after a fade of 0.4, so the cell ends up opaque.
    EXPECT_NEAR(grid.cell(utc(2026, 11, 30))->fill.alphaF(), 1.0, 0.01);
    EXPECT_EQ(grid.cell(utc(2026, 11, 30))->botLine, 40.0);
    EXPECT_EQ(grid.cell(utc(2026, 12, 4))->botLine, -2.5) << "the later record of a day wins";
    // The row runs from 30 November to 6 December, so unlike the scale the sum includes the
    // neighbouring month's day. The two records for 4 December count once; adding both would give
    // 100.
    ASSERT_TRUE(grid.weekSums[0].has_value());
    EXPECT_EQ(*grid.weekSums[0], 105) << "the first week: 100 + 10 - 5";
    // A week without records has no sum, which is kept apart from a sum of 0.
    EXPECT_FALSE(grid.weekSums[2].has_value());
    // Today selected: the accent's 2 points win over today's soft border.
    const CalendarCell* chosen = grid.cell(today);
    EXPECT_EQ(chosen->borderWidth, 2);
    EXPECT_EQ(chosen->border, app::terminal::argb(theme.chrome.accent));
    const CalendarGrid other = calendarGrid(
        {.month = month, .days = &days, .selected = utc(2026, 12, 3), .today = today}, theme);
    // Once another day is selected, today falls back to its own thinner border, and a day that is
    // neither gets a transparent one.
    EXPECT_EQ(other.cell(today)->borderWidth, 1);
    EXPECT_EQ(other.cell(today)->border, app::terminal::argb(theme.textMuted()));
    EXPECT_EQ(other.cell(utc(2026, 12, 5))->border.alpha(), 0);
    EXPECT_TRUE(other.cell(today)->tappable());
    EXPECT_FALSE(other.cell(today + kDayMs)->tappable()) << "future days do not react";
    EXPECT_TRUE(other.cell(utc(2026, 11, 30))->tappable());
    // The bot filter: a day without the bot's part shows nothing and counts 0.
    const CalendarGrid bot =
        calendarGrid({.month = month, .days = &days, .today = today, .botOnly = true}, theme);
    // Under the filter the scale comes from the strategy results. In December that leaves only
    // -2.5, because 3 December has no strategy part and the 40 on 30 November lies outside the
    // month.
    EXPECT_EQ(bot.scale, 2.5);
    EXPECT_FALSE(bot.cell(utc(2026, 12, 3))->value.has_value());
    EXPECT_EQ(bot.cell(utc(2026, 12, 4))->value, -2.5);
    EXPECT_FALSE(bot.cell(utc(2026, 12, 4))->botLine.has_value()) << "no bot line under the filter";
    EXPECT_FALSE(bot.weekSums[2].has_value());
}

TEST(JournalGrid, TheMonthSummary) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    const auto& fmt = app::i18n::Fmt::current();
    // Sums and counts of an empty month read as zero, while the two ratios show a dash because
    // there is nothing to divide by.
    const auto none = monthSummary({}, theme, fmt);
    ASSERT_EQ(none.size(), 6u);
    const std::vector<QString> empty{"0.00", "0", "—", "—", "0", "0.00"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(none[i].value, empty[i]) << i;
    }
    EXPECT_FALSE(none[0].colour.has_value()) << "the strong text colour without records";
    EXPECT_EQ(none[0].label, "Month net");
    // The net is 10 + 0 - 4 = 6, and the fees are 1 for each of the three days. Wins are 2 + 0 + 1
    // = 3 of 8 trades, so 37.5% rounds to 38%. That rate is taken over trades, whereas "1 of 3"
    // counts days.
    const auto some =
        monthSummary({dayOf(utc(2026, 12, 3), 10, 3, 2), dayOf(utc(2026, 12, 4), 0, 1, 0),
                      dayOf(utc(2026, 12, 5), -4, 4, 1)},
                     theme, fmt);
    EXPECT_EQ(some[0].value, "+6.00");
    EXPECT_EQ(some[0].colour, app::terminal::argb(theme.chart->up));
    EXPECT_EQ(some[1].value, "3");
    EXPECT_EQ(some[2].value, "1 of 3") << "a day at 0 is not green";
    EXPECT_EQ(some[3].value, "38%");
    EXPECT_EQ(some[4].value, "8");
    EXPECT_EQ(some[5].value, "3.00");
    // The headers start on Monday, as the grid's rows do, or the columns would be mislabelled.
    EXPECT_EQ(weekdayHeaders(fmt), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
}

TEST(JournalTradeCells, PricesTimesAndTones) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    const auto& fmt = app::i18n::Fmt::current();
    // An unknown symbol and an unknown side test the fallbacks: the price gets 2 decimals and the
    // side reads Short. The gross of 0 and the fee of 0.5 put the two results on different sides
    // of zero, so gross is toned up while net, at -0.50, is toned down.
    const api::TradeWire trade{.id = 7,
                               .symbol = "NOPE",
                               .side = "sideways",
                               .qty = 1200,
                               .entryPrice = 1.5,
                               .exitPrice = 1.25,
                               .pnl = 0,
                               .fees = 0.5,
                               .closedAtMs = utc(2026, 12, 16, 23, 30)};
    const int decimals = priceDecimalsOf(app::terminal::ContractCatalog::instance(), trade.symbol);
    EXPECT_EQ(decimals, 2) << "a symbol the catalog does not know";
    const TradeCells cells = tradeCells(trade, decimals, QTimeZone(3600), theme, fmt);
    EXPECT_EQ(cells.closed, "00:30:00");
    EXPECT_EQ(cells.side, "Short");
    EXPECT_EQ(cells.sideColour, app::terminal::argb(theme.chart->down));
    EXPECT_EQ(cells.qty, "1,200");
    EXPECT_EQ(cells.entry, "1.50");
    EXPECT_EQ(cells.gross, "0.00");
    EXPECT_EQ(cells.grossColour, app::terminal::argb(theme.chart->up)) << "zero is toned up";
    EXPECT_EQ(cells.net, fmt.minusSign() + "0.50");
    EXPECT_EQ(cells.netColour, app::terminal::argb(theme.chart->down));
    // The trade carries no list of fills, and the cell stays empty instead of showing a count of
    // 0.
    EXPECT_TRUE(cells.fills.isEmpty());
    // A fill has no symbol of its own to show, so that cell names the lot by its opening time,
    // 09:00:00, not by its close at 10:00. The 4 is the number of price decimals, hence 3.0000,
    // and the net is 2 - 0.25 = 1.75.
    const TradeCells fill = fillCells({.qty = 2,
                                       .entryPrice = 3,
                                       .exitPrice = 4,
                                       .pnl = 2,
                                       .fees = 0.25,
                                       .openedAtMs = utc(2026, 12, 16, 9),
                                       .closedAtMs = utc(2026, 12, 16, 10)},
                                      4, QTimeZone::utc(), theme, fmt);
    EXPECT_EQ(fill.symbol, "lot 09:00:00");
    EXPECT_EQ(fill.entry, "3.0000");
    EXPECT_EQ(fill.net, "+1.75");
    // The 2 after the formatter is the number of decimals; the quantity 3 and the entry and exit
    // prices follow it.
    EXPECT_EQ(sizeAt(fmt, 2, 3, 1.5, 2), "3 @ 1.50 → 2.00");
}

TEST(JournalSplitLine, StacksPastItsBound) {
    QWidget window;
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    auto* line = new SplitLine(&window);
    QFont font = window.font();
    font.setPixelSize(12);
    line->set("3 @ 1.50 → 2.00", "fees 1.00", font, Qt::gray, Qt::gray);
    // The bound is measured from the two labels, so the test holds for any font. It is the width
    // at which both texts and the gap just fit: at the bound they share a line, and one pixel less
    // stacks them.
    const int bound =
        line->left()->sizeHint().width() + SplitLine::kGap + line->right()->sizeHint().width();
    EXPECT_FALSE(line->stackedAt(bound));
    EXPECT_TRUE(line->stackedAt(bound - 1));
    EXPECT_GT(line->heightForWidth(bound - 1), line->heightForWidth(bound));
    window.show();
    line->setGeometry(0, 0, bound - 1, line->heightForWidth(bound - 1));
    test::settle();
    EXPECT_GT(line->right()->geometry().top(), line->left()->geometry().top());
    // QRect::right() is the last pixel inside, left plus width minus 1. The line is bound - 1 wide
    // from 0, so its last pixel is bound - 2.
    EXPECT_EQ(line->right()->geometry().right(), bound - 2) << "the right text at the end";
}

}  // namespace
}  // namespace journal_figures_test

namespace journal_list_test {
namespace {

std::int64_t utcKey(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

using namespace pm;
using namespace pm::app::screens::journal;

// The large result makes a long net text, which puts the half-width limit in the list test under
// load.
api::TradeWire listTrade(std::int64_t id, bool bot, bool liquidated, int fills) {
    api::TradeWire trade{.id = id,
                         .symbol = "CLD",
                         .side = "long",
                         .qty = 2,
                         .entryPrice = 10,
                         .exitPrice = 11,
                         .pnl = 123456.5,
                         .fees = 0.5,
                         .closedAtMs = 1'765'890'000'000,
                         .liquidation = liquidated};
    // The tag's "strategy:" prefix goes with a bot badge; the rest of the text is arbitrary.
    if (bot) {
        trade.tag = QStringLiteral("strategy:anything");
    }
    // The list is set even for zero fills, so such a trade has an empty list and not a missing
    // one.
    trade.fills = std::vector<api::TradeFillWire>();
    for (int i = 0; i < fills; ++i) {
        trade.fills->push_back(
            {.qty = 1, .entryPrice = 10, .exitPrice = 11, .pnl = 1, .fees = 0.25});
    }
    return trade;
}

TEST(JournalTradesList, BlocksOpenTheirFillsAndKeepThemAcrossRefreshes) {
    QWidget window;
    window.resize(360, 800);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    std::vector<std::int64_t> why;
    auto* list =
        new TradesList({.onWhy = [&](const api::TradeWire& trade) { why.push_back(trade.id); },
                        .zone = QTimeZone::utc()},
                       &window);
    list->setGeometry(0, 0, 200, 700);
    const std::vector<api::TradeWire> trades{
        listTrade(1, true, false, 2), listTrade(2, false, true, 0), listTrade(3, false, false, 1)};
    list->setTrades(trades);
    window.show();
    test::settle();
    // Only trade 1 carries a strategy tag, so one badge is expected among the three blocks.
    EXPECT_EQ(list->findChildren<QWidget*>("journal-trade-bot").size(), 1);
    auto* whyButton = list->findChild<QPushButton*>("journal-why");
    ASSERT_NE(whyButton, nullptr);
    QTest::mouseClick(whyButton, Qt::LeftButton);
    EXPECT_EQ(why, std::vector<std::int64_t>{1});
    TradeBlock* first = list->block(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), "journal-trade-1");
    EXPECT_TRUE(list->block(2)->objectName().isEmpty()) << "no fills: not tappable";
    EXPECT_LE(first->netRect().width(), first->width() / 2.0) << "the net takes at most half";
    // Narrower than the size and fees on one line, whatever font the machine falls back to.
    const SplitLine* sizeLine = first->sizeLine();
    if (const int spare = sizeLine->width() - sizeLine->sizeHint().width(); spare >= 0) {
        list->setGeometry(0, 0, list->width() - spare - 8, 700);
        test::settle();
    }
    EXPECT_TRUE(sizeLine->stacked()) << "a narrow block stacks the size and fees";
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(list->block(3), Qt::LeftButton, {}, QPoint(5, 5));
    // This also shows that the earlier click on the button did not open block 1. Had it done so,
    // the click on the block would have closed it and left just 3.
    EXPECT_EQ(list->expanded(), (QSet<std::int64_t>{1, 3})) << "two open at once";
    EXPECT_EQ(list->block(1)->fillLines().size(), 2u);
    // A click on the block without fills must leave the set of open blocks as it was.
    QTest::mouseClick(list->block(2), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(list->expanded().size(), 2u);
    // A refresh of the same day keeps the blocks and what is open.
    list->setTrades(trades);
    // The pointer is compared because the same widget has to survive the refresh, not an equal one
    // built in its place.
    EXPECT_EQ(list->block(1), first);
    EXPECT_EQ(list->block(1)->fillLines().size(), 2u);
    QTest::mouseClick(list->block(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(list->block(1)->fillLines().empty());
}

TEST(JournalCalendarView, TheSelectedCellsBorderAndTheFadedFill) {
    QWidget window;
    window.resize(1000, 700);
    app::terminal::WindowContext::install(&window, {.styleWindow = false});
    std::vector<std::int64_t> tapped;
    auto* calendar = new JournalCalendar([&](std::int64_t day) { tapped.push_back(day); }, &window);
    const std::int64_t today = utcKey(2026, 12, 16);
    const JournalDays days({{.dayStartMs = utcKey(2026, 12, 3), .trades = 1, .net = 20}});
    calendar->set({.month = utcKey(2026, 12, 1),
                   .days = &days,
                   .selected = utcKey(2026, 12, 3),
                   .today = today},
                  false);
    // The height is asked for at the width that is then set, so the rows get the room the calendar
    // wants.
    calendar->setGeometry(0, 0, 900, calendar->heightForWidth(900));
    window.show();
    test::settle();
    // The fill fades in, so the picture is taken after the full fade plus a margin; an earlier one
    // could catch a half-blended colour.
    QTest::qWait(JournalCalendar::kFadeMs + 50);
    const auto theme = app::terminal::WindowContext::themeOf(calendar);
    const QImage image = test::rendered(*calendar);
    const QRect chosen = calendar->cellRect(utcKey(2026, 12, 3));
    // The selected border is 2 wide, so one pixel below the top edge is still inside it.
    const QColor edge = image.pixelColor(chosen.center().x(), chosen.top() + 1);
    EXPECT_EQ(edge.rgb(), QColor(app::terminal::argb(theme.chrome.accent)).rgb());
    // The tint is translucent and mixes with what lies under it, so the channels are compared
    // instead of an exact colour. The 20 is the month's only result and therefore gets the
    // strongest tint.
    const QColor inside = image.pixelColor(chosen.center().x(), chosen.center().y() - 6);
    EXPECT_GT(inside.green(), inside.red()) << "a gain tints the cell up";
    // A tap on a future day does nothing; on a neighbouring month's day it selects.
    QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->cellRect(today + kDayMs).center());
    EXPECT_TRUE(tapped.empty());
    QTest::mouseClick(calendar, Qt::LeftButton, {},
                      calendar->cellRect(utcKey(2026, 11, 30)).center());
    // The list holds this one day, so the earlier tap on tomorrow was not reported late either.
    EXPECT_EQ(tapped, std::vector<std::int64_t>{utcKey(2026, 11, 30)});
    EXPECT_FALSE(calendar->weekRect(0).isEmpty()) << "the desktop's week column";
}

}  // namespace
}  // namespace journal_list_test
