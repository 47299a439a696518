/*
 * Drives the positions table with account states and checks what it shows through its model,
 * header and per-row action widgets. A test calls show() to build the panel over a desk and feed,
 * then account() to publish positions; both run the event loop, so the panel has caught up before
 * anything is read. Bot marks and trail statuses go in through the same feed, and header taps act
 * on a sort value that the fixture lends to the panel. The last two tests compare widget pointers
 * across updates, because a new account state has to change rows in place and keep their buttons.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <map>

#include "../symbol_desk_fixture.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/window_context.h"
#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using app::terminal::PositionsPanel;
using app::terminal::SortState;

// Member order matters here: members are destroyed in reverse, so the window, and with it the
// panel, goes before the sort value the panel points to. The desk and feed belong to the base
// class and outlive both.
class PositionsTableTest : public SymbolDeskTest {
  protected:
    // Builds the panel, with an optional symbol to filter by. open() has to run first, because the
    // panel is given references to the desk and the feed. The window owns the panel as its Qt
    // parent, which is why the panel member is a plain pointer.
    PositionsPanel& show(std::optional<QString> symbol = std::nullopt) {
        auto& d = open();
        window = std::make_unique<QWidget>();
        window->resize(1200, 400);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        panel = new PositionsPanel({.desk = d,
                                    .feed = *feed,
                                    .onSymbol = [this](const QString& s) { tapped.push_back(s); },
                                    .sort = &sort,
                                    .symbol = std::move(symbol)},
                                   window.get());
        panel->resize(1200, 400);
        window->show();
        QCoreApplication::processEvents();
        return *panel;
    }

    // Publishes a complete account state, not a change to the last one: a symbol left out of the
    // list is a position that has gone. Call it after show(), which opens the desk and feed.
    void account(std::vector<broker::Position> positions) {
        broker::AccountState state;
        state.positions = std::move(positions);
        feed->account.set(std::make_shared<const broker::AccountState>(std::move(state)));
        QCoreApplication::processEvents();
    }

    // A header tap; the table follows on the next turn of the event loop.
    void tapHeader(int c) {
        // Calls the cell's handler directly, so no header geometry is involved. The index is not
        // checked, and the column must have a handler; the actions column has none.
        panel->table()->paneHeader()->cells()[c].onTap();
        QCoreApplication::processEvents();
    }

    // Reads the display text of one column from top to bottom in the model's row order, so
    // column(0) shows both which symbols are listed and how they are sorted.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < panel->model().rowCount(); ++r) {
            out << panel->model().index(r, c).data().toString();
        }
        return out;
    }

    app::terminal::PaneSort sort;
    std::unique_ptr<QWidget> window;
    PositionsPanel* panel = nullptr;
    std::vector<QString> tapped;
};

TEST_F(PositionsTableTest, SkeletonBeforeTheFirstFrameThenRowsOrTheEmptyNote) {
    auto& view = show();
    // No account state has been published yet, and that is a different state from an account
    // without positions, which shows the note.
    EXPECT_EQ(view.content(), PositionsPanel::Content::skeleton);
    EXPECT_NE(view.findChild<QWidget*>("positions-skeleton"), nullptr);

    // CLD has a quantity of 0 and is left out. GLD's -2 is split over two columns: the sign
    // becomes SHORT and the quantity is shown as a plain 2.
    account(
        {{.symbol = "CLD", .qty = 0, .avgPrice = 70}, {.symbol = "GLD", .qty = -2, .avgPrice = 5}});
    EXPECT_EQ(view.content(), PositionsPanel::Content::rows);
    EXPECT_EQ(column(0), QStringList{"GLD"}) << "a flat position is never listed";
    EXPECT_EQ(column(1), QStringList{"SHORT"});
    EXPECT_EQ(column(2), QStringList{"2"});
}

TEST_F(PositionsTableTest, AFilterWithoutAPositionShowsTheEmptyNote) {
    auto& view = show(QStringLiteral("SLV"));
    // The account does hold a position, but in GLD, so the filter on SLV leaves no row and the
    // note appears.
    account({{.symbol = "GLD", .qty = 1, .avgPrice = 5}});
    EXPECT_EQ(view.content(), PositionsPanel::Content::empty);
    EXPECT_EQ(view.emptyNote()->text(), QStringLiteral("No open positions"));
}

TEST_F(PositionsTableTest, TickDistancesKeepTheirSignAndTheTickFallsBack) {
    auto& view = show();
    // CLD: no quote, first contract's tick 0.01; a long's stop below entry reads negative.
    // ZZZ: neither quote nor contract: the desk's contract's tick (CLD, 0.01).
    account({{.symbol = "CLD", .qty = 1, .avgPrice = 70, .takeProfit = 70.5, .stopLoss = 69.875},
             {.symbol = "SLV", .qty = -1, .avgPrice = 20, .takeProfit = 19.5},
             {.symbol = "ZZZ", .qty = 1, .avgPrice = 1, .stopLoss = 0.5}});
    // The distance is the leg's price less the entry, divided by the tick. CLD: (70.5 - 70) / 0.01
    // = 50. SLV is a short, and its target below the entry still reads negative: the sign tells
    // the direction of the price, not profit or loss.
    EXPECT_EQ(column(4), (QStringList{"70.50 50t", "19.50 -2t", "—"}));
    // CLD: (69.875 - 70) / 0.01 = -12.5, which rounds away from zero to -13, while the price
    // itself is shown with two decimals as 69.88. ZZZ: (0.5 - 1) / 0.01 = -50.
    EXPECT_EQ(column(5), (QStringList{"69.88 -13t", "—", "0.50 -50t"}));
    EXPECT_EQ(view.model().index(0, 5).data(Qt::ToolTipRole).toString(),
              QStringLiteral("-13 ticks from entry — click to remove the stop-loss leg"));
    EXPECT_EQ(app::terminal::positionTick(*desk, "GLD"), 0.1);
    EXPECT_EQ(app::terminal::positionTick(*desk, "NONE"), 0.01);
    // 70.005 has no exact binary form, so the computed ratio is only close to 0.5. The rounding
    // has to treat such a near half as a half, in both directions.
    EXPECT_EQ(app::terminal::bracketTicks(70.005, 70, 0.01), 1) << "halves away from zero";
    EXPECT_EQ(app::terminal::bracketTicks(69.995, 70, 0.01), -1);
}

// In Hebrew each figure stands at its cell's end as in English, the end being the left: a stop
// price with its ticks on the far side, so that it keeps the next column's room from the last
// price beside it instead of meeting it.
TEST_F(PositionsTableTest, RightToLeftEachFigureStandsAtItsCellsEnd) {
    auto& view = show();
    account({{.symbol = "CLD", .qty = 2, .avgPrice = 70, .takeProfit = 70.5, .stopLoss = 69.875}});
    app::terminal::PaneTableView& table = *view.table();
    // The room each numeric cell of the first row leaves at its end (its right left to right,
    // its left right to left).
    const auto roomAtTheEnd = [&](bool rtl) {
        std::map<int, double> room;
        const auto texts = LayoutProbe().texts(*window);
        const auto& cells = table.paneHeader()->cells();
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            const QRect local = table.visualRect(view.model().index(0, c));
            const QRect cell(table.viewport()->mapTo(window.get(), local.topLeft()), local.size());
            QRectF set;
            for (const auto& text : texts) {
                // A text belongs to the cell that holds its centre, so one that sticks out a
                // little over the edge is still counted once and with the right column.
                if (cell.contains(text.rect.center().toPoint())) {
                    set |= text.rect;
                }
            }
            // Columns without figures and cells without text are skipped, so the map holds just
            // the numeric columns that show something.
            if (cells[static_cast<std::size_t>(c)].numeric && !set.isEmpty()) {
                // QRect::right() is the last pixel inside the cell, one less than left plus width,
                // while QRectF::right() is the true edge. The added 1 puts both on the same scale.
                room[c] = rtl ? set.left() - cell.left() : cell.right() + 1 - set.right();
            }
        }
        return room;
    };
    const auto english = roomAtTheEnd(false);
    ASSERT_GE(english.size(), 3u);
    // Switches the language while the window is open: the locale setting, the current number
    // format and the window's direction are set first, and then the change event makes the widgets
    // pick them up.
    const auto language = [&](app::i18n::AppLocale locale) {
        runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
        app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
        app::terminal::WindowContext::followDirection(*window,
                                                      app::i18n::Fmt::forLocale(locale).rtl());
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
        drainEvents();
    };
    language(app::i18n::AppLocale::he);
    const auto hebrew = roomAtTheEnd(true);
    // English is restored before the first assertion on the Hebrew figures. The locale and the
    // format are shared by the whole process, and a failed ASSERT leaves the test at once, so
    // later tests would otherwise run in Hebrew.
    language(app::i18n::AppLocale::en);
    ASSERT_EQ(hebrew.size(), english.size());
    for (const auto& [c, room] : english) {
        EXPECT_NEAR(hebrew.at(c), room, 1.5) << "column " << c;
    }
}

TEST_F(PositionsTableTest, ClosingAndBotLockedShowsTheToggleAndTheSpinner) {
    auto& view = show();
    // Keeps the flatten call from being answered, so that CLD is still closing when the spinner is
    // checked.
    exchange.holding.insert("exchange/flatten");
    account({{.symbol = "CLD", .qty = 1, .avgPrice = 70, .stopLoss = 69}});
    feed->botMarks.set(app::strategy::BotMarks({"CLD"}, {"CLD"}, {}, {}));
    QCoreApplication::processEvents();
    auto* cell = view.actionsFor("CLD");
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->closeButton()->isEnabled()) << "locked: disabled buttons";
    EXPECT_EQ(
        cell->closeButton()->toolTip(),
        QStringLiteral("Managed by your bot. Pause or stop it on the Bot page to change this."));

    // The marks are lifted for a moment because a disabled button ignores the click. They return
    // once the close is under way, which gives the state under test: closing and locked by the bot
    // together.
    feed->botMarks.set({});
    QCoreApplication::processEvents();
    QTest::mouseClick(cell->closeButton(), Qt::LeftButton);
    clock.settle();
    ASSERT_TRUE(feed->isClosing("CLD"));
    feed->botMarks.set(app::strategy::BotMarks({"CLD"}, {"CLD"}, {}, {}));
    QCoreApplication::processEvents();
    // The spinner takes the place of the close button, while the trail toggle stays where it is.
    EXPECT_TRUE(cell->trailButton()->isVisible());
    EXPECT_TRUE(cell->spinner()->isVisible());
    EXPECT_FALSE(cell->closeButton()->isVisible());
    EXPECT_EQ(cell->spinner()->toolTip(), QStringLiteral("Closing CLD: waiting for the exchange"));
    EXPECT_EQ(view.findChild<QToolButton*>("trail-toggle:CLD"), cell->trailButton());
}

TEST_F(PositionsTableTest, ATrailStatusWithoutAStopKeepsTheToggleAndAClickTurnsItOff) {
    auto& view = show();
    account(
        {{.symbol = "CLD", .qty = 1, .avgPrice = 70}, {.symbol = "GLD", .qty = 1, .avgPrice = 5}});
    // Only CLD gets a trail status, and neither position has a stop. GLD's toggle is therefore
    // disabled with a hint to set a stop first, while CLD's stays enabled so that a running trail
    // can be switched off.
    QHash<QString, broker::TrailStatus> trails;
    trails.insert("CLD", broker::TrailStatus{.phase = broker::TrailPhase::trailing});
    feed->trails.set(std::make_shared<const QHash<QString, broker::TrailStatus>>(trails));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.actionsFor("GLD")->trailButton()->isEnabled());
    EXPECT_EQ(view.actionsFor("GLD")->trailButton()->toolTip(),
              QStringLiteral("Auto trail moves a stop: set a stop loss on GLD first"));
    auto* toggle = view.actionsFor("CLD")->trailButton();
    ASSERT_TRUE(toggle->isEnabled());
    QTest::mouseClick(toggle, Qt::LeftButton);
    clock.settle();
    const auto calls = exchange.callsTo("exchange/setTrail");
    ASSERT_EQ(calls.size(), 1u);
}

TEST_F(PositionsTableTest, HeaderTapsCycleAndRowsWithoutAKeyStayLast) {
    auto& view = show();
    account({{.symbol = "A", .qty = 1, .avgPrice = 1, .takeProfit = 3},
             {.symbol = "B", .qty = 1, .avgPrice = 1},
             {.symbol = "C", .qty = 1, .avgPrice = 1, .takeProfit = 2}});
    // Counting starts after the rows are in place, so the zero expected at the end covers the
    // three sorts: they have to reorder the rows without resetting the model.
    int resets = 0;
    QObject::connect(&view.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Three taps run through ascending (C at 2, A at 3), descending and unsorted. B has no
    // take-profit and stays last in both sorted orders; the third tap brings back the order of the
    // account.
    tapHeader(4);
    EXPECT_EQ(column(0), (QStringList{"C", "A", "B"}));
    tapHeader(4);
    EXPECT_EQ(column(0), (QStringList{"A", "C", "B"}));
    tapHeader(4);
    EXPECT_EQ(sort.value(), std::nullopt);
    EXPECT_EQ(column(0), (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(view.table()->paneHeader()->cells()[9].onTap) << "actions do not sort";
    EXPECT_EQ(resets, 0);
}

TEST_F(PositionsTableTest, ANewFrameUpdatesRowsInPlace) {
    auto& view = show();
    account(
        {{.symbol = "CLD", .qty = 1, .avgPrice = 70}, {.symbol = "GLD", .qty = 1, .avgPrice = 5}});
    auto* cld = view.actionsFor("CLD");
    int resets = 0;
    int inserts = 0;
    int removes = 0;
    int changes = 0;
    auto& model = view.model();
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removes; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // The second state differs in three ways, and each should give one signal: CLD's quantity goes
    // from 1 to 3 (changed), GLD is missing (removed) and SLV is new (inserted).
    account(
        {{.symbol = "CLD", .qty = 3, .avgPrice = 70}, {.symbol = "SLV", .qty = 1, .avgPrice = 5}});
    EXPECT_EQ(column(0), (QStringList{"CLD", "SLV"}));
    EXPECT_EQ(column(2), (QStringList{"3", "1"}));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.actionsFor("CLD"), cld) << "the row's buttons stay the same widgets";

    // A tap on a row's symbol selects it; on a leg it removes that leg.
    const QRect rect = view.table()->visualRect(model.index(1, 0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(tapped, std::vector<QString>{"SLV"});
}

TEST_F(PositionsTableTest, APositionAddedAtTheTopKeepsTheOtherRowsButtons) {
    auto& view = show();
    account({{.symbol = "CLD", .qty = 1, .avgPrice = 70},
             {.symbol = "GLD", .qty = -2, .avgPrice = 5},
             {.symbol = "SLV", .qty = 3, .avgPrice = 2}});
    // A QPointer turns null when its widget is destroyed, so a button cell that was deleted and
    // built again is noticed even if the new one lands at the same address.
    std::map<QString, QPointer<app::terminal::PositionActionsCell>> before;
    for (const char* symbol : {"CLD", "GLD", "SLV"}) {
        before[symbol] = view.actionsFor(symbol);
        ASSERT_FALSE(before[symbol].isNull()) << symbol;
    }
    account({{.symbol = "HGD", .qty = 1, .avgPrice = 4},
             {.symbol = "CLD", .qty = 1, .avgPrice = 70},
             {.symbol = "GLD", .qty = -2, .avgPrice = 5},
             {.symbol = "SLV", .qty = 3, .avgPrice = 2}});
    // Widgets released with deleteLater() live on until their deferred delete event is delivered.
    // Flushing those events here makes the pointer checks and the count of 4 see what really
    // remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(column(0), (QStringList{"HGD", "CLD", "GLD", "SLV"}));
    EXPECT_EQ(view.table()->findChildren<app::terminal::PositionActionsCell*>().size(), 4);
    // Brings the cell widgets to their rows' current places before their geometry is compared.
    view.table()->doItemsLayout();
    for (int r = 0; r < view.model().rowCount(); ++r) {
        const QString symbol = column(0)[r];
        auto* cell = view.actionsFor(symbol);
        ASSERT_NE(cell, nullptr) << symbol.toStdString();
        // Row 0 is the new HGD, which has no earlier cell to compare with; the three rows below it
        // have moved down by one and must keep theirs.
        if (r > 0) {
            EXPECT_FALSE(before[symbol].isNull()) << symbol.toStdString();
            EXPECT_EQ(cell, before[symbol].data()) << symbol.toStdString();
        }
        const QRect rect = view.table()->visualRect(
            view.model().index(r, static_cast<int>(app::terminal::PositionsColumn::actions)));
        EXPECT_TRUE(rect.contains(cell->geometry().center()))
            << symbol.toStdString() << " is not on row " << r;
    }
}

}  // namespace
}  // namespace pm::test
