/*
 * Drives the orders panel of one symbol desk through its feed and checks what it shows and what it
 * sends to the exchange. A test opens the panel with show(), publishes whole account states with
 * account() and then reads rows, warnings and buttons back from the view. Updates reach the panel
 * through the event loop, so events have to run between a change and its check. Cancels are judged
 * by the calls the fake exchange recorded, and that record adds up over a test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../symbol_desk_fixture.h"
#include "app/terminal/ui/tables/orders_panel.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using app::terminal::OrdersPanel;
using broker::OrderSide;
using broker::OrderType;
using broker::WorkingOrder;

WorkingOrder order(QString id, QString symbol, OrderSide side, OrderType type, double qty,
                   double price, bool bracket = false) {
    return {.id = std::move(id),
            .symbol = std::move(symbol),
            .side = side,
            .type = type,
            .qty = qty,
            .price = price,
            .bracket = bracket};
}

// Adds a real window and panel to the desk fixture, so clicks, row geometry and widget lifetimes
// can be tested as well as the model.
class OrdersTableTest : public SymbolDeskTest {
  protected:
    // Without a symbol the panel lists the orders of the whole account; with one it is limited to
    // that symbol. The window owns the panel, so a second call, which replaces the window, also
    // ends a panel still in the old one.
    OrdersPanel& show(std::optional<QString> symbol = std::nullopt) {
        auto& d = open();
        window = std::make_unique<QWidget>();
        window->resize(900, 400);
        app::terminal::WindowContext::install(window.get(), {.styleWindow = false});
        panel = new OrdersPanel(
            {.desk = d,
             .sort = &sort,
             .symbol = std::move(symbol),
             .decimalsOf = [this](const QString& s) { return catalog.decimalsOf(s); }},
            window.get());
        panel->resize(900, 400);
        window->show();
        QCoreApplication::processEvents();
        return *panel;
    }

    // Each call publishes a complete state: a position or order left out is gone from the account.
    // Events are then run so that the panel has refreshed before the test looks at it.
    void account(std::vector<broker::Position> positions, std::vector<WorkingOrder> orders) {
        broker::AccountState state;
        state.positions = std::move(positions);
        state.orders = std::move(orders);
        feed->account.set(std::make_shared<const broker::AccountState>(std::move(state)));
        QCoreApplication::processEvents();
    }

    // Gives the displayed text of one column from top to bottom, in the current sort order. In
    // these tests column 1 holds the order id, 5 the price and 6 the status.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < panel->model().rowCount(); ++r) {
            out << panel->model().index(r, c).data().toString();
        }
        return out;
    }

    // The panel is handed the address of this sort, so it stays declared above the window: members
    // are destroyed in reverse, and the panel goes first.
    app::terminal::PaneSort sort;
    std::unique_ptr<QWidget> window;
    OrdersPanel* panel = nullptr;
};

TEST_F(OrdersTableTest, ExcessSentences) {
    struct Case {
        int count;
        double quantity;
        bool stop;
        double size;
        const char* expected;
    };
    // A single order is described by its quantity against the position ("a stop for 3 on 2
    // contracts"), several by their number alone, so the quantity of 4 in the last case does not
    // appear. Whole amounts print bare, fractions with four decimals, and only a size of exactly 1
    // takes the singular "contract".
    const Case cases[] = {
        {1, 3, true, 2,
         "CLD: a stop for 3 on 2 contracts - filled together they would flip the position"},
        {1, 1.5, false, 1,
         "CLD: a target for 1.5000 on 1 contract - filled together they would flip the position"},
        {2, 2, true, 1,
         "CLD: 2 stops for 1 contract - filled together they would flip the position"},
        {3, 4, false, 2.5,
         "CLD: 3 targets for 2.5000 contracts - filled together they would flip the position"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrdersPanel::excessExitsMessage(c.count, c.quantity, c.stop, "CLD", c.size),
                  QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(
        OrdersPanel::extraExitWarning(order("1", "CLD", OrderSide::sell, OrderType::stop, 1, 1)),
        "extra stop: would flip the position if both fill");
    EXPECT_EQ(
        OrdersPanel::extraExitWarning(order("1", "CLD", OrderSide::sell, OrderType::limit, 1, 1)),
        "extra target: would flip the position if both fill");
}

TEST_F(OrdersTableTest, WarningsFollowTheExitsAgainstThePosition) {
    auto& view = show();
    const broker::Position long2{.symbol = "CLD", .qty = 2, .avgPrice = 70};
    account({long2}, {order("s1", "CLD", OrderSide::sell, OrderType::stop, 2, 69)});
    EXPECT_TRUE(view.warnings().empty()) << "equal to the position: no warning";

    // Quantities are doubles, so an excess of 1e-10 must count as rounding and not as an extra
    // contract.
    account({long2}, {order("s1", "CLD", OrderSide::sell, OrderType::stop, 2 + 1e-10, 69)});
    EXPECT_TRUE(view.warnings().empty()) << "equal within 1e-9";

    // Only s1 can flip a position, selling 3 against a long of 2. The buy stop is on the same side
    // as the long, and GLD has no position to exit, so neither adds a warning.
    account({long2}, {order("s1", "CLD", OrderSide::sell, OrderType::stop, 3, 69),
                      order("b1", "CLD", OrderSide::buy, OrderType::stop, 5, 72),
                      order("g1", "GLD", OrderSide::sell, OrderType::stop, 5, 1)});
    ASSERT_EQ(view.warnings().size(), 1u);
    EXPECT_TRUE(view.warnings()[0].contains("a stop for 3 on 2 contracts"));

    // Neither CLD stop exceeds the position alone, but 1 + 2 = 3 against 2 does, so stops are
    // added up per symbol. The GLD target of 2 against 1 gives the second warning.
    account({long2, {.symbol = "GLD", .qty = 1, .avgPrice = 2}},
            {order("s1", "CLD", OrderSide::sell, OrderType::stop, 1, 69),
             order("s2", "CLD", OrderSide::sell, OrderType::stop, 2, 68),
             order("g1", "GLD", OrderSide::sell, OrderType::limit, 2, 3)});
    ASSERT_EQ(view.warnings().size(), 2u);
    EXPECT_TRUE(view.warnings()[1].contains("a target for 2 on 1 contract -"));
    // Three orders are exits, yet two are marked: one of the CLD stops still fits the position and
    // keeps its plain status.
    EXPECT_EQ(column(6).count("Working · extra"), 2) << column(6).join('|').toStdString();
    panel->deleteLater();
    QCoreApplication::processEvents();

    auto& filtered = show(QStringLiteral("CLD"));
    EXPECT_EQ(filtered.warnings().size(), 1u) << "other symbols give no warning";
}

TEST_F(OrdersTableTest, ManagedOrdersCannotBeCancelled) {
    auto& view = show();
    account({}, {order("a", "CLD", OrderSide::buy, OrderType::limit, 1, 60),
                 order("b", "GLD", OrderSide::buy, OrderType::limit, 1, 60)});
    // The two orders are managed in different ways: a through its symbol CLD, b through its own
    // id. Both must lock the cancel button, and with nothing left to cancel the button for all is
    // disabled too.
    feed->botMarks.set(app::strategy::BotMarks({"CLD"}, {}, {"b"}, {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.cancelAllButton()->isEnabled());
    for (const char* id : {"a", "b"}) {
        auto* button = view.cancelButtonFor(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QStringLiteral("order-cancel:") + id);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(),
                  "Managed by your bot. Pause or stop it on the Bot page to change this.");
    }
    // Managed orders still count as working.
    EXPECT_EQ(view.workingCount()->text(), "2 working");
}

// Of three working orders one belongs to the bot, so the dialog speaks of 2 and the exchange must
// get 2 cancels.
TEST_F(OrdersTableTest, CancelAllConfirmsPerSymbolAndCancelsTheCancellable) {
    auto& view = show();
    account({}, {order("a", "CLD", OrderSide::buy, OrderType::limit, 1, 60),
                 order("bot", "CLD", OrderSide::buy, OrderType::limit, 1, 61),
                 order("c", "CLD", OrderSide::sell, OrderType::market, 1, 0)});
    feed->botMarks.set(app::strategy::BotMarks({}, {}, {"bot"}, {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(column(5)[2], "0.00") << "a market order lists its zero price";
    ASSERT_TRUE(view.cancelAllButton()->isEnabled());
    QTest::mouseClick(view.cancelAllButton(), Qt::LeftButton);
    QDialog* dialog = view.confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("orders-cancel-all-title")->text(),
              "Cancel 2 working orders?");
    EXPECT_EQ(dialog->findChild<QLabel*>("orders-cancel-all-body")->text(),
              "CLD: 2\nYour bot's order stays working.");
    QTest::mouseClick(dialog->findChild<QPushButton*>("orders-keep-them"), Qt::LeftButton);
    clock.settle();
    // Declining must leave the exchange untouched; the counts below rely on starting from zero.
    EXPECT_TRUE(exchange.callsTo("exchange/cancel").empty());

    QTest::mouseClick(view.cancelAllButton(), Qt::LeftButton);
    ASSERT_NE(view.confirmation(), nullptr);
    QTest::mouseClick(view.confirmation()->findChild<QPushButton*>("orders-cancel-all-confirm"),
                      Qt::LeftButton);
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/cancel").size(), 2u);

    // A row's own button cancels at once, with no dialog, and raises the running total from 2 to
    // 3. The row is still there because the test has published no account without it.
    QTest::mouseClick(view.cancelButtonFor("a"), Qt::LeftButton);
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/cancel").size(), 3u);
}

TEST_F(OrdersTableTest, SortingByStatusGroupsTheLabels) {
    auto& view = show();
    // Orders 1 and 3 are bracket orders and have a different status label from 2 and 4. Sorting
    // must bring equal labels together and keep the earlier order within each group, hence 2, 4,
    // 1, 3.
    account({}, {order("1", "CLD", OrderSide::buy, OrderType::limit, 1, 60, true),
                 order("2", "CLD", OrderSide::buy, OrderType::limit, 1, 61),
                 order("3", "CLD", OrderSide::buy, OrderType::limit, 1, 62, true),
                 order("4", "CLD", OrderSide::buy, OrderType::limit, 1, 63)});
    view.table()->paneHeader()->cells()[6].onTap();
    QCoreApplication::processEvents();
    EXPECT_EQ(column(1), (QStringList{"2", "4", "1", "3"}));
    // A header cell without a tap handler cannot be sorted by.
    EXPECT_FALSE(view.table()->paneHeader()->cells()[7].onTap);
}

TEST_F(OrdersTableTest, NoOrdersShowsOnlyTheNote) {
    auto& view = show();
    account({}, {});
    EXPECT_TRUE(view.showsEmpty());
    EXPECT_EQ(view.findChild<QLabel*>("orders-empty")->text(), "No working orders");
}

// Each order keeps its cancel control while orders come and go around it: the control moves with
// its row, and only a new order gets a new one.
TEST_F(OrdersTableTest, CancelControlsFollowTheirOrdersAcrossFrames) {
    auto& view = show();
    std::vector<WorkingOrder> orders;
    for (int i = 0; i < 5; ++i) {
        orders.push_back(order(QStringLiteral("o%1").arg(i), "CLD", OrderSide::buy,
                               OrderType::limit, 1, 60 + i));
    }
    account({}, orders);
    // A QPointer turns null when its button is deleted, so the test can tell a control that was
    // kept from one that was remade without touching freed memory.
    std::map<QString, QPointer<QToolButton>> before;
    for (const auto& o : orders) {
        before[o.id] = view.cancelButtonFor(o.id);
        ASSERT_FALSE(before[o.id].isNull()) << o.id.toStdString();
    }
    const auto cancelControls = [&] {
        // Outside a running event loop processEvents() leaves deferred deletions queued, so they
        // are carried out here by hand. Otherwise controls already let go would still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (auto* button : view.table()->findChildren<QToolButton*>()) {
            n += button->objectName().startsWith("order-cancel:") ? 1 : 0;
        }
        return n;
    };
    ASSERT_EQ(cancelControls(), 5);

    // Inserting at the front moves every existing row down by one, so a control tied to a row
    // number instead of an order would now belong to the wrong order.
    orders.insert(orders.begin(), order("new", "GLD", OrderSide::sell, OrderType::limit, 2, 5));
    account({}, orders);
    EXPECT_EQ(column(1), (QStringList{"new", "o0", "o1", "o2", "o3", "o4"}));
    EXPECT_EQ(cancelControls(), 6) << "one control made, none remade";
    for (const auto& [id, button] : before) {
        EXPECT_FALSE(button.isNull()) << id.toStdString();
        EXPECT_EQ(view.cancelButtonFor(id), button.data()) << id.toStdString();
    }
    const auto onTheirRows = [&] {
        // Forces the layout now, since the cell rectangles and control positions compared below
        // may otherwise be from before the change. The button sits inside a holder widget, so it
        // is the holder's centre that has to lie in the cell.
        view.table()->doItemsLayout();
        for (int r = 0; r < view.model().rowCount(); ++r) {
            const QString id = view.model().index(r, 1).data().toString();
            QToolButton* button = view.cancelButtonFor(id);
            if (button == nullptr) {
                ADD_FAILURE() << "no control for " << id.toStdString();
                continue;
            }
            const QRect cell = view.table()->visualRect(
                view.model().index(r, static_cast<int>(app::terminal::OrdersColumn::actions)));
            EXPECT_TRUE(cell.contains(button->parentWidget()->geometry().center()))
                << id.toStdString() << " is not on row " << r;
        }
    };
    onTheirRows();

    // Gone in one frame and back in the next before the widgets let go of were deleted: the
    // old control is the view's to delete, the returning order gets a live one. Each frame is
    // shown (its queued refresh runs), the deferred deletions wait.
    std::vector<WorkingOrder> without = orders;
    // Index 3 is o2 because "new" now stands at index 0.
    without.erase(without.begin() + 3);  // o2
    for (auto& next : {without, orders}) {
        broker::AccountState state;
        state.orders = next;
        feed->account.set(std::make_shared<const broker::AccountState>(std::move(state)));
        // Delivers only queued calls. The account() helper is passed over because it runs all
        // pending events, and this case needs the two frames to follow each other closely.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(view.model().rowCount(), static_cast<int>(next.size()));
    }
    // Counting also carries out the waiting deletions: the old o2 control goes and its replacement
    // stays, which makes six again.
    EXPECT_EQ(cancelControls(), 6);
    EXPECT_TRUE(before["o2"].isNull()) << "the removed row's control was let go";
    onTheirRows();
    EXPECT_EQ(view.cancelButtonFor("o3"), before["o3"].data());

    // Clicks the remade control and one that was kept, to show that each still cancels its own
    // order after the rows have moved.
    QTest::mouseClick(view.cancelButtonFor("o2"), Qt::LeftButton);
    QTest::mouseClick(view.cancelButtonFor("o4"), Qt::LeftButton);
    clock.settle();
    const auto calls = exchange.callsTo("exchange/cancel");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].body.contains("o2")) << calls[0].body.toStdString();
    EXPECT_TRUE(calls[1].body.contains("o4")) << calls[1].body.toStdString();
}

}  // namespace
}  // namespace pm::test
