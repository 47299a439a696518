/*
 * Feeds made-up account states through the fixture's feed and checks the figures, pills, sorts and
 * sizes that the bottom pane, its account strip and the watchlist show. Most tests go through
 * show(), which opens the desk, builds a window with its context and puts the pane in it;
 * account() then publishes a state and runs the event loop, so that the widgets have caught up
 * before anything is read. The strip's choice of figures is checked as a plain function of the
 * width, with no widget. The close and reverse buttons are followed as far as the calls that the
 * fake exchange records.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../symbol_desk_fixture.h"
#include "app/i18n/fmt.h"
#include "app/settings/appearance.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/tables/account_figures.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/tables/orders_panel.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/watchlist_panel.h"
#include "app/terminal/ui/window_context.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using app::terminal::AccountStrip;
using app::terminal::BottomPane;
using app::terminal::FigureItem;
using app::terminal::PaneTab;

// Flattens figures into strings, so that one comparison covers their order, the dividers and
// whether labels are shown. A rule becomes "|"; a figure becomes its value, a space and its label,
// so "—" labelled "Equity" reads "— Equity"; with an empty label the value stands alone, without a
// trailing space.
QStringList values(const std::vector<FigureItem>& items) {
    QStringList out;
    for (const auto& item : items) {
        out << (item.rule ? QStringLiteral("|")
                          : item.value + (item.label.isEmpty() ? "" : " " + item.label));
    }
    return out;
}

class BottomPaneTest : public SymbolDeskTest {
  protected:
    // The context goes in before any pane is created in the window, so the widgets can find it
    // from their constructors on.
    void makeWindow() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 400);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
    }
    // The desk is opened first because the pane is built around a reference to it. The window owns
    // the pane as its Qt parent. Being a member of this derived class, the window is destroyed
    // before the base fixture's feed, clock and catalog, which the pane and its decimalsOf
    // callback use.
    BottomPane& show() {
        auto& d = open();
        makeWindow();
        pane = new BottomPane(
            {.desk = d,
             .feed = *feed,
             .onSymbol = {},
             .clock = clock,
             .decimalsOf = [this](const QString& s) { return catalog.decimalsOf(s); }},
            window.get());
        pane->resize(1000, 400);
        window->show();
        QCoreApplication::processEvents();
        return *pane;
    }

    // Replaces the whole account state with a new immutable one. The balances are fixed and only
    // the day figures and the positions vary, so tests can expect an equity of 1200 without
    // setting it. Events run afterwards because the widgets may update through queued calls.
    void account(double dayRealized, double dayFees, std::vector<broker::Position> positions = {}) {
        broker::AccountState state;
        state.positions = std::move(positions);
        state.cash = 1000;
        state.equity = 1200;
        state.marginUsed = 150;
        state.freeMargin = 1050;
        state.dayRealized = dayRealized;
        state.dayFees = dayFees;
        feed->account.set(std::make_shared<const broker::AccountState>(std::move(state)));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window. It stays null in the tests that build their own widgets instead of
    // calling show().
    BottomPane* pane = nullptr;
};

TEST_F(BottomPaneTest, DashesAndZeroCountsBeforeTheFirstFrame) {
    auto& view = show();
    const auto& items = view.metrics()->items();
    // With no account state yet the figures are dashes, so that missing data can't be mistaken for
    // a balance of zero. The position and order pills do count from 0, and the trades pill carries
    // no count at all.
    EXPECT_EQ(values(items),
              (QStringList{"— Equity", "|", "— Account margin", "|", "— Available"}));
    EXPECT_EQ(items[0].tooltip, "Waiting for the first account snapshot");
    EXPECT_EQ(view.pill(PaneTab::positions)->text(), "Positions 0");
    EXPECT_EQ(view.pill(PaneTab::orders)->text(), "Orders 0");
    EXPECT_EQ(view.pill(PaneTab::trades)->text(), "Trades");

    const auto& fmt = app::i18n::Fmt::current();
    // Two positions are sent, but GLD has a quantity of 0 and counts as flat, so the pill must
    // read 1 and not 2.
    account(0, 0, {{.symbol = "CLD", .qty = 1, .avgPrice = 70}, {.symbol = "GLD", .qty = 0}});
    EXPECT_EQ(view.metrics()->items()[0].value, fmt.number(1200, 2));
    EXPECT_EQ(view.metrics()->items()[0].tooltip, "Equity");
    EXPECT_EQ(view.pill(PaneTab::positions)->text(), "Positions 1");
}

TEST_F(BottomPaneTest, EachTableKeepsItsSortAcrossTabs) {
    auto& view = show();
    QTest::mouseClick(view.pill(PaneTab::orders), Qt::LeftButton);
    EXPECT_EQ(view.tab(), PaneTab::orders);
    account(0, 0);
    // The sort is set on the orders table while it is the current tab. Going to trades and back
    // must leave it as it was, and the positions' sort must still be unset, which shows that the
    // tables don't share one sort.
    view.sortOf(PaneTab::orders).set(app::terminal::SortState{.column = 5, .ascending = false});
    QTest::mouseClick(view.pill(PaneTab::trades), Qt::LeftButton);
    QTest::mouseClick(view.pill(PaneTab::orders), Qt::LeftButton);
    EXPECT_EQ(view.sortOf(PaneTab::orders).value(),
              (app::terminal::SortState{.column = 5, .ascending = false}));
    EXPECT_EQ(view.sortOf(PaneTab::positions).value(), std::nullopt);
    EXPECT_TRUE(view.pill(PaneTab::orders)->isChecked());
    EXPECT_FALSE(view.pill(PaneTab::trades)->isChecked());
}

// What the Text size sets in the account pane and the watchlist of a window.
struct TablesLook {
    int labelPixels = 0;
    int headerHeight = 0;
    int rowHeight = 0;
    // The width that the first row's symbol cell asks for at the table's text scale, worked out
    // from the cell's data and not from the column's present width.
    double symbolNeed = 0;
    int metricsHeight = 0;
    int watchRowHeight = 0;
    int watchLabelPixels = 0;
    double watchLeastWidth = 0;

    // Compares each field, the doubles exactly, so a restarted window has to match the live one
    // without any tolerance.
    friend bool operator==(const TablesLook&, const TablesLook&) = default;
};

// The Text size reaches the account pane's tables and the watchlist: from Standard to Larger the
// positions' header row, rows and figures and the watchlist's rows grow at once, and a window
// made with Larger kept (the next start) lays them out as the live change did.
TEST_F(BottomPaneTest, TheTextSizeReachesTheTablesAndTheWatchlistAtOnceAndAfterARestart) {
    auto& d = open();
    // The store and the Appearance outlive both windows below. The "restart" is a second window
    // built on the same Appearance, whose text size is Larger by then.
    platform::InMemoryPreferencesStore store;
    app::shell::Appearance appearance({.preferences = store});
    // Standard is set explicitly, so the baseline doesn't depend on the default size.
    runTask(appearance.setTextSize(app::shell::TextSize::standard));
    // Published before either window exists: the feed keeps the state, and both windows need a
    // position row, since look() measures row 0.
    account(0, 0,
            {broker::Position{.symbol = QStringLiteral("CLD"),
                              .qty = 2,
                              .avgPrice = 74.5,
                              .takeProfit = 80.0,
                              .stopLoss = 70.0}});
    // The window owns both widgets. Moving a Shown hands over the window but leaves the widgets
    // where they are on the heap, so the raw pointers stay valid.
    struct Shown {
        std::unique_ptr<QWidget> window;
        BottomPane* pane = nullptr;
        app::terminal::WatchlistPanel* watchlist = nullptr;
    };
    // Hides the fixture's show(), because this window's context must carry the Appearance. The
    // watchlist takes the left 320 of 1440 pixels and the pane the other 1120, so both are laid
    // out at fixed widths.
    const auto show = [&] {
        Shown shown{.window = std::make_unique<QWidget>()};
        shown.window->resize(1440, 500);
        app::terminal::WindowContext::install(shown.window.get(),
                                              {.appearance = &appearance, .styleWindow = false});
        shown.watchlist =
            new app::terminal::WatchlistPanel({.feed = *feed, .clock = clock}, shown.window.get());
        shown.watchlist->setGeometry(0, 0, 320, 500);
        shown.pane = new BottomPane({.desk = d, .feed = *feed, .onSymbol = {}, .clock = clock},
                                    shown.window.get());
        shown.pane->setGeometry(320, 0, 1120, 500);
        shown.window->show();
        drainEvents();
        return shown;
    };
    // Events are drained first, so that a relayout still queued after a text size change is
    // finished before anything is measured.
    const auto look = [&](const Shown& shown) {
        drainEvents();
        auto* table = shown.pane->positions()->findChild<app::terminal::PaneTableView*>();
        const QModelIndex symbol = table->model()->index(0, 0);
        return TablesLook{
            .labelPixels = table->paneHeader()->labelPixels(),
            .headerHeight = table->paneHeader()->height(),
            .rowHeight = table->rowHeight(0),
            .symbolNeed = app::terminal::paneCellNeed(
                symbol.data(app::terminal::kPaneCellRole).value<app::terminal::PaneCell>(),
                table->textScale()),
            .metricsHeight = shown.pane->metrics()->sizeHint().height(),
            .watchRowHeight = shown.watchlist->list()->rowHeight(),
            .watchLabelPixels = shown.watchlist->header()->labelPixels(),
            .watchLeastWidth = shown.watchlist->layoutFlags().leastWidth,
        };
    };
    const Shown live = show();
    const TablesLook standard = look(live);
    // The live window stays open across this change and is measured again without being rebuilt,
    // which is what "at once" means here.
    runTask(appearance.setTextSize(app::shell::TextSize::larger));
    const TablesLook larger = look(live);
    EXPECT_GT(larger.labelPixels, standard.labelPixels);
    EXPECT_GT(larger.headerHeight, standard.headerHeight);
    EXPECT_GT(larger.rowHeight, standard.rowHeight);
    EXPECT_GT(larger.symbolNeed, standard.symbolNeed);
    EXPECT_GT(larger.metricsHeight, standard.metricsHeight);
    EXPECT_GT(larger.watchRowHeight, standard.watchRowHeight);
    EXPECT_GT(larger.watchLabelPixels, standard.watchLabelPixels);
    EXPECT_GT(larger.watchLeastWidth, standard.watchLeastWidth);
    // The next start, Larger kept.
    const Shown restarted = show();
    // A size that was picked up only on a change, or only at construction, would make the two
    // windows differ here.
    EXPECT_EQ(look(restarted), larger);
}

TEST_F(BottomPaneTest, StripFiguresByWidth) {
    const auto theme = app::terminal::TerminalTheme::builtInDark();
    broker::AccountState state;
    state.cash = 1;
    state.dayRealized = 2;
    state.dayFees = 2;
    state.freeMargin = 3;
    const auto& fmt = app::i18n::Fmt::current();
    const QString cash = fmt.number(1, 2);
    const QString day = fmt.signed_(2, 2);
    // The day's net is realised profit less fees: 2 - 2 = 0. Realised and fees are equal on
    // purpose, to get the zero whose colour is checked further down.
    const QString net = fmt.signed_(0, 2);
    const QString open = fmt.signed_(5, 2);
    const QString free = fmt.number(3, 2);
    struct Case {
        double width;
        QStringList expected;
    };
    // As the width shrinks, the labels go first, then the free margin, the cash, the day's P&L and
    // the day's net, until the open P&L stands alone. The pair 680 and 679 pins the step for the
    // labels from both sides; 299 here and the width of 300 used below do the same for the day's
    // P&L.
    const Case cases[] = {
        {680,
         {cash + " CASH", "|", day + " DAY P&L (REALISED)", "|", net + " DAY NET", "|",
          open + " OPEN P&L", "|", free + " MARGIN AVAIL"}},
        {679, {cash, "|", day, "|", net, "|", open, "|", free}},
        {509, {cash, "|", day, "|", net, "|", open}},
        {399, {day, "|", net, "|", open}},
        {299, {net, "|", open}},
        {239, {open}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values(app::terminal::accountStripItems(
                      {.account = &state, .openPnl = 5, .width = c.width}, theme)),
                  c.expected)
            << c.width;
    }
    // At 300 the list is day, rule, net, rule, open, so the figures sit at indexes 0, 2 and 4. No
    // openPnl is passed, so the open figure has to be a dash with a tooltip that says why, not a
    // zero.
    const auto items = app::terminal::accountStripItems({.account = &state, .width = 300}, theme);
    EXPECT_EQ(items[2].valueColor, app::terminal::argb(theme.chart->up)) << "a zero day net is up";
    EXPECT_EQ(items[4].value, "—");
    EXPECT_EQ(items[4].tooltip, "No open positions, or one has no live mark yet");
    // The input holds a pointer to this state, so the next call sees the changed value.
    state.dayRealized = -1;
    const auto down = app::terminal::accountStripItems({.account = &state, .width = 300}, theme);
    EXPECT_EQ(down[0].valueColor, app::terminal::argb(theme.chart->down));
    EXPECT_TRUE(down[0].value.startsWith(fmt.minusSign()));
    // Without an account each figure is a dash with the waiting tooltip. Rules are skipped, as
    // they carry no value.
    const auto waiting = app::terminal::accountStripItems({.width = 700}, theme);
    for (const auto& item : waiting) {
        if (!item.rule) {
            EXPECT_EQ(item.value, "—");
            EXPECT_EQ(item.tooltip, "Waiting for the first account snapshot");
        }
    }
}

TEST_F(BottomPaneTest, TheStripScalesItsRowDownToTheWidth) {
    auto& d = open();
    makeWindow();
    auto* strip = new AccountStrip(d, window.get());
    strip->resize(700, 40);
    window->show();
    account(3, 1, {{.symbol = "CLD", .qty = 1, .avgPrice = 70}});
    QCoreApplication::processEvents();
    auto* row = strip->row();
    // Five figures with four rules between them make nine items; index 8 below is the last figure.
    ASSERT_EQ(row->items().size(), 9u);
    // Whether the row fits depends on the fonts of the machine, so both outcomes are accepted, but
    // a row that fits must not be enlarged beyond 1.0.
    if (row->naturalSize().width() > row->width()) {
        EXPECT_LT(row->scale(), 1.0);
    } else {
        EXPECT_EQ(row->scale(), 1.0);
    }
    // Half the natural width forces scaling on any machine. The tolerance covers the fraction lost
    // in the cast to int, and the last item must still end inside the row.
    row->resize(static_cast<int>(row->naturalSize().width() / 2), 40);
    EXPECT_NEAR(row->scale(), 0.5, 0.02);
    EXPECT_LE(row->itemRect(8).right(), row->width() + 0.5);
}

TEST_F(BottomPaneTest, CloseReverseAndCancelAllAgainstTheFakeExchange) {
    auto& view = show();
    account(0, 0, {{.symbol = "CLD", .qty = 1, .avgPrice = 70, .stopLoss = 69}});
    auto* cell = view.positions()->actionsFor("CLD");
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->closeButton(), Qt::LeftButton);
    // Lets the request started by the click reach the fake exchange before the calls are counted.
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 1u);
    clock.advance(std::chrono::seconds(11));
    QCoreApplication::processEvents();
    // The row's buttons are looked up again, so the second click doesn't rely on a cell pointer
    // taken before time and events moved on. The test publishes no new account state in between,
    // so CLD is still there to be reversed.
    QTest::mouseClick(view.positions()->actionsFor("CLD")->reverseButton(), Qt::LeftButton);
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/reverse").size(), 1u);
}

}  // namespace
}  // namespace pm::test
