// The account tables against the local floor server: close and reverse a position from its row
// and cancel every working order through the confirmation.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../desk_floor_fixture.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/tables/orders_panel.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using app::terminal::BottomPane;
using app::terminal::PaneTab;

// Puts the bottom pane over the live desk and feed of the floor fixture, so a click in a table
// travels to the server and the test waits for the tables to follow.
class TablesOnTheFloor : public DeskOnTheFloor {
  protected:
    // The context is installed on the window before the pane is built inside it. The window owns
    // the pane, so the raw pointer is valid until the window is reset.
    BottomPane& show() {
        window = std::make_unique<QWidget>();
        window->resize(1100, 400);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        pane = new BottomPane(
            {.desk = *desk,
             .feed = *feed,
             .onSymbol = {},
             .clock = deskClock,
             .decimalsOf = [this](const QString& s) { return catalog.decimalsOf(s); }},
            window.get());
        pane->resize(1100, 400);
        window->show();
        // Lets the show and layout events run, so later clicks land on placed widgets.
        QCoreApplication::processEvents();
        return *pane;
    }
    void TearDown() override {
        // The pane holds references to the desk and the feed, so it must go before the base class
        // tears those down.
        window.reset();
        DeskOnTheFloor::TearDown();
    }

    std::unique_ptr<QWidget> window;
    BottomPane* pane = nullptr;
};

TEST_F(TablesOnTheFloor, ReverseCloseAndCancelAllFromTheTables) {
    // The limit prices further down are half of the last price and would be 0 without one.
    ASSERT_TRUE(stepUntil([&] { return desk->last() > 0.0; }));
    auto& view = show();
    runTask(desk->submitTicket(broker::OrderSide::buy, 0, 0, broker::OrderType::market, 2, {}));
    ASSERT_TRUE(stepUntil([&] { return view.positions()->actionsFor("CLD") != nullptr; }));

    QTest::mouseClick(view.positions()->actionsFor("CLD")->reverseButton(), Qt::LeftButton);
    // Reversing a long of 2 must end at a short of 2, not flat. Waiting for the closing mark to
    // clear as well keeps the next click from meeting a row that is still busy.
    ASSERT_TRUE(stepUntil([&] {
        const auto position = feed->positionFor("CLD");
        return position && position->qty == -2.0 && !feed->isClosing("CLD");
    }));
    // The cell is looked up again on each try, because it can be missing while the position
    // changes.
    ASSERT_TRUE(stepUntil([&] {
        auto* cell = view.positions()->actionsFor("CLD");
        return cell != nullptr && cell->closeButton()->isVisible();
    }));
    QTest::mouseClick(view.positions()->actionsFor("CLD")->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(stepUntil([&] { return !feed->positionFor("CLD"); }));
    ASSERT_TRUE(stepUntil([&] {
        return view.positions()->content() == app::terminal::PositionsPanel::Content::empty;
    }));

    // Buy limits at half the market price rest unfilled, which leaves two working orders to
    // cancel.
    const double low = desk->last() * 0.5;
    for (int i = 0; i < 2; ++i) {
        runTask(desk->submitTicket(broker::OrderSide::buy, 0, 0, broker::OrderType::limit, 1,
                                   {.limitPrice = low + i}));
    }
    view.showTab(PaneTab::orders);
    ASSERT_TRUE(stepUntil([&] { return view.orders()->model().rowCount() == 2; }));
    ASSERT_TRUE(view.orders()->cancelAllButton()->isEnabled());
    QTest::mouseClick(view.orders()->cancelAllButton(), Qt::LeftButton);
    // The first click just opens the confirmation; the orders go after its own button is pressed.
    ASSERT_NE(view.orders()->confirmation(), nullptr);
    QTest::mouseClick(
        view.orders()->confirmation()->findChild<QPushButton*>("orders-cancel-all-confirm"),
        Qt::LeftButton);
    ASSERT_TRUE(stepUntil([&] { return view.orders()->showsEmpty(); }));
    EXPECT_EQ(view.pill(PaneTab::orders)->text(), "Orders 0");
}

}  // namespace
}  // namespace pm::test
