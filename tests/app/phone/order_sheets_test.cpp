// The bracket and move sheets against the local floor on its stepped clock: what they send,
// when, and what they show.
#include "app/phone/order_sheets.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <set>

#include "app/phone/phone_sheet.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/overlay_host.h"
#include "core/detach.h"
#include "phone_fixture.h"

namespace order_sheets_test {

using namespace pm;
using namespace pm::app::phone;
using pm::app::shell::VoiceLine;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

class OrderSheetsTest : public test::PhoneOnTheFloor {
  protected:
    void SetUp() override {
        PhoneOnTheFloor::SetUp();
        makeShell(800);
        ASSERT_TRUE(stepUntil([&] { return desk().contract() && desk().bid() && desk().ask(); }));
        tick = desk().contract()->tickSize;
        alertsHeard = host().feed().alerts().listen([this](const app::terminal::FloorAlert& alert) {
            // Only what the sheets' calls announce; fills and placements come and go.
            static const std::set<VoiceLine> changes{
                VoiceLine::orderMoved,        VoiceLine::takeProfitSet, VoiceLine::takeProfitMoved,
                VoiceLine::takeProfitRemoved, VoiceLine::stopLossSet,   VoiceLine::stopLossMoved,
                VoiceLine::stopLossRemoved};
            if (changes.contains(alert.line)) {
                lines.push_back(alert.line);
            }
        });
    }
    void TearDown() override {
        alertsHeard.cancel();
        overlays().closeSheet();
        PhoneOnTheFloor::TearDown();
    }

    app::terminal::SymbolDesk& desk() { return host().desk(); }
    app::terminal::AccountFeed& feed() { return host().feed(); }
    app::terminal::OverlayHost& overlays() {
        return app::terminal::WindowContext::of(&window).overlays();
    }
    QUuid me() { return server.state().auth.traders().keys().front(); }

    // A long of 2 CLD with the legs given in ticks from the touch (none: no leg), as the client
    // sees it.
    broker::Position openLong(std::optional<int> tpTicks, std::optional<int> slTicks) {
        const double ask = *desk().ask();
        const double bid = *desk().bid();
        runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = "CLD",
            .side = "buy",
            .kind = "market",
            .qty = 2,
            .takeProfit = tpTicks ? std::optional(ask + *tpTicks * tick) : std::nullopt,
            .stopLoss = slTicks ? std::optional(bid - *slTicks * tick) : std::nullopt}));
        EXPECT_TRUE(stepUntil([&] {
            const auto p = feed().positionFor("CLD");
            return p && p->qty == 2 && legsOnClient() == (tpTicks ? 1 : 0) + (slTicks ? 1 : 0);
        }));
        return *feed().positionFor("CLD");
    }
    int legsOnClient() {
        const auto& state = feed().account.value();
        return state ? static_cast<int>(std::count_if(state->orders.begin(), state->orders.end(),
                                                      [](const auto& o) { return o.bracket; }))
                     : 0;
    }
    // The leg's price as the floor holds it now.
    std::optional<double> floorLeg(const char* role) {
        for (const api::WorkingOrderWire& order : server.state().accounts.state(me()).orders) {
            if (order.role == QString::fromLatin1(role)) {
                return order.price;
            }
        }
        return std::nullopt;
    }

    BracketSheet* openBracketSheet(const broker::Position& position) {
        core::detach(showBracketSheet(&window, desk(), position, feed()), "bracket sheet: ");
        return sheetContent<BracketSheet>();
    }
    MoveOrderSheet* openMoveSheet(const broker::WorkingOrder& order) {
        core::detach(showMoveOrderSheet(&window, desk(), order, feed()), "move sheet: ");
        return sheetContent<MoveOrderSheet>();
    }
    template <class T>
    T* sheetContent() {
        QWidget* sheet = overlays().sheet();
        return sheet != nullptr ? sheet->findChild<T*>() : nullptr;
    }
    static void type(PriceField* field, const QString& text) {
        field->edit()->setFocus();
        field->edit()->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field->edit(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field->edit(), text);
        }
    }
    // A long with a take-profit leg; the sheet moves the target 4 ticks up and adds a stop 30
    // ticks under the bid, and Save is pressed.
    BracketSheet* moveTargetAndAddAStop() {
        const broker::Position position = openLong(40, std::nullopt);
        target = *floorLeg("tp") + 4 * tick;
        stop = *desk().bid() - 30 * tick;
        BracketSheet* sheet = openBracketSheet(position);
        if (sheet != nullptr) {
            type(sheet->takeProfit(), priceText(target));
            type(sheet->stopLoss(), priceText(stop));
            QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
        }
        return sheet;
    }
    QString priceText(double price) {
        return PriceGrid{tick, desk().contract()->decimals}.field(price);
    }
    bool closed() { return overlays().sheet() == nullptr; }

    double tick = 0.01;
    double target = 0;
    double stop = 0;
    std::vector<VoiceLine> lines;
    core::StreamSubscription alertsHeard;
};

TEST_F(OrderSheetsTest, ATakeProfitLegOnlyShowsAnEmptyStopLossAndSavingAsIsSendsNothing) {
    const broker::Position position = openLong(40, std::nullopt);
    BracketSheet* sheet = openBracketSheet(position);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame()->title()->text(),
              QStringLiteral("CLD long 2: take profit and stop loss"));
    EXPECT_EQ(sheet->takeProfit()->edit()->text(), priceText(*floorLeg("tp")));
    EXPECT_EQ(sheet->stopLoss()->edit()->text(), QString());
    EXPECT_EQ(sheet->stopLoss()->helpText(), QStringLiteral("Empty: no order on this side"));
    EXPECT_TRUE(sheet->stopLoss()->errorText().isEmpty()) << "an empty field is no error";
    EXPECT_TRUE(sheet->frame()->action()->isEnabled());
    EXPECT_GE(sheet->frame()->action()->height(), SheetAction::kMinHeight);
    EXPECT_EQ(sheet->frame()->action()->objectName(), QStringLiteral("bracket-save"));
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    EXPECT_TRUE(closed());
    drainEvents();
    EXPECT_TRUE(lines.empty()) << "nothing was sent";
}

TEST_F(OrderSheetsTest, NotAPriceDisablesSaveAndTheHelpCountsTicksFromTheAverage) {
    const broker::Position position = openLong(40, 40);
    BracketSheet* sheet = openBracketSheet(position);
    ASSERT_NE(sheet, nullptr);
    for (const char* text : {"0", "-1", "abc"}) {
        type(sheet->takeProfit(), QString::fromLatin1(text));
        EXPECT_EQ(sheet->takeProfit()->errorText(), QStringLiteral("Not a price")) << text;
        EXPECT_TRUE(sheet->takeProfit()->helpText().isEmpty()) << text;
        EXPECT_FALSE(sheet->frame()->action()->isEnabled()) << text;
    }
    const PriceGrid grid{tick, desk().contract()->decimals};
    type(sheet->takeProfit(), grid.field(grid.snap(position.avgPrice) + 12 * tick));
    EXPECT_TRUE(sheet->takeProfit()->errorText().isEmpty());
    const int ticks = grid.ticks(position.avgPrice, grid.snap(position.avgPrice) + 12 * tick);
    EXPECT_EQ(
        sheet->takeProfit()->helpText(),
        QStringLiteral("%1%2 ticks from the average price").arg(ticks > 0 ? "+" : "").arg(ticks));
    EXPECT_TRUE(sheet->frame()->action()->isEnabled());
    // Enter in a field saves while Save is enabled: nothing else changed, the one change goes.
    QTest::keyClick(sheet->takeProfit()->edit(), Qt::Key_Return);
    EXPECT_TRUE(sheet->busy());
}

TEST_F(OrderSheetsTest, ClearingTheTakeProfitRemovesItAndKeepsTheStopLoss) {
    const broker::Position position = openLong(40, 40);
    const double kept = *floorLeg("sl");
    BracketSheet* sheet = openBracketSheet(position);
    ASSERT_NE(sheet, nullptr);
    type(sheet->takeProfit(), QString());
    ASSERT_EQ(sheet->changes(),
              (std::vector<LegChange>{{chart::BracketKind::takeProfit, std::nullopt}}));
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    EXPECT_FALSE(floorLeg("tp"));
    EXPECT_EQ(floorLeg("sl"), kept);
    EXPECT_EQ(lines, std::vector<VoiceLine>{VoiceLine::takeProfitRemoved});
}

TEST_F(OrderSheetsTest, TheStopLossWaitsForTheStepThatShowsTheMovedTakeProfit) {
    BracketSheet* sheet = moveTargetAndAddAStop();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(sheet->frame()->action()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return floorLeg("tp") == target; }));
    drainEvents();
    EXPECT_FALSE(floorLeg("sl")) << "the stop loss waits until the account shows the target";
    EXPECT_FALSE(closed());
    ASSERT_TRUE(stepUntil([&] { return floorLeg("sl").has_value(); }));
    EXPECT_DOUBLE_EQ(*floorLeg("sl"), stop);
    EXPECT_EQ(floorLeg("tp"), target);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
}

TEST_F(OrderSheetsTest, WithoutAStepTheStopLossGoesAfterFiveSecondsAndKeepsTheNewTarget) {
    ASSERT_NE(moveTargetAndAddAStop(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return floorLeg("tp") == target; }));
    // The target's move has ended (its alert is out): the wait for the account runs now.
    ASSERT_TRUE(processEventsUntil([&] { return !lines.empty(); }));
    drainEvents();
    deskClock.advance(std::chrono::milliseconds(4900));
    drainEvents();
    EXPECT_FALSE(floorLeg("sl"));
    deskClock.advance(std::chrono::milliseconds(100));
    // The account still shows the old target: the stop loss's "setBrackets" carries the new one.
    ASSERT_TRUE(processEventsUntil([&] { return floorLeg("sl").has_value(); }));
    EXPECT_EQ(floorLeg("tp"), target);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    ASSERT_TRUE(stepUntil([&] { return legsOnClient() == 2; }));
    const auto exits =
        legPricesOf(broker::exitsOf(*feed().positionFor("CLD"), feed().account.value()->orders));
    EXPECT_EQ(exits.takeProfit, target);
    EXPECT_EQ(exits.stopLoss, stop);
}

TEST_F(OrderSheetsTest, ARefusedTargetLeavesTheSheetOpenAndTheStopLossUnsent) {
    const broker::Position position = openLong(std::nullopt, std::nullopt);
    BracketSheet* sheet = openBracketSheet(position);
    ASSERT_NE(sheet, nullptr);
    // A take profit of a long below the bid: the floor refuses it.
    type(sheet->takeProfit(), priceText(*desk().bid() - 20 * tick));
    type(sheet->stopLoss(), priceText(*desk().bid() - 40 * tick));
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->busy(); }));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(sheet->frame()->action()->isEnabled());
    const auto* toast = overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->kind(), app::terminal::ToastKind::error);
    drainEvents();
    EXPECT_FALSE(floorLeg("sl")) << "the later change is not sent";
    EXPECT_FALSE(floorLeg("tp"));
}

TEST_F(OrderSheetsTest, TheMoveSheetMovesAnOrderAndALegByItsOwnPath) {
    const double low = *desk().bid() - 50 * tick;
    const QString id = runTask(client.exchange.place(api::ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "limit", .qty = 3, .price = low}));
    ASSERT_TRUE(stepUntil([&] { return feed().account.value()->orders.size() == 1; }));
    const broker::WorkingOrder order = feed().account.value()->orders.front();
    MoveOrderSheet* sheet = openMoveSheet(order);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame()->title()->text(), QStringLiteral("Move CLD buy limit 3"));
    EXPECT_EQ(sheet->price()->edit()->text(), priceText(low));
    EXPECT_TRUE(sheet->price()->helpText().startsWith(QStringLiteral("Last ")));
    EXPECT_EQ(sheet->price()->edit()->inputMethodHints() & Qt::ImhFormattedNumbersOnly,
              Qt::ImhFormattedNumbersOnly);
    type(sheet->price(), QString());
    EXPECT_EQ(sheet->price()->errorText(), QStringLiteral("Not a price")) << "empty is an error";
    EXPECT_FALSE(sheet->frame()->action()->isEnabled());
    // Plus on an empty field starts from the order's price.
    QTest::mouseClick(sheet->price()->plus(), Qt::LeftButton);
    EXPECT_EQ(sheet->price()->edit()->text(), priceText(low + tick));
    // A price that snaps to the current one closes without a call.
    type(sheet->price(), priceText(low + tick * 0.4));
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    EXPECT_TRUE(closed());
    drainEvents();
    EXPECT_TRUE(lines.empty());

    // Enter moves it.
    sheet = openMoveSheet(order);
    ASSERT_NE(sheet, nullptr);
    type(sheet->price(), priceText(low - 2 * tick));
    QTest::keyClick(sheet->price()->edit(), Qt::Key_Enter);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    EXPECT_EQ(lines, std::vector<VoiceLine>{VoiceLine::orderMoved});
    runTask(client.exchange.cancel(id));

    // A long's stop-loss leg moves by the bracket path.
    lines.clear();
    openLong(std::nullopt, 40);
    const auto& orders = feed().account.value()->orders;
    const auto leg =
        std::find_if(orders.begin(), orders.end(), [](const auto& o) { return o.bracket; });
    ASSERT_NE(leg, orders.end());
    sheet = openMoveSheet(*leg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame()->title()->text(), QStringLiteral("Move CLD stop loss · sell 2"));
    EXPECT_EQ(sheet->price()->minus()->toolTip(), QStringLiteral("Stop price one tick lower"));
    const double lower = leg->price - 3 * tick;
    type(sheet->price(), priceText(lower));
    QTest::mouseClick(sheet->frame()->action(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    EXPECT_EQ(lines, std::vector<VoiceLine>{VoiceLine::stopLossMoved}) << "not order-moved";
    EXPECT_EQ(floorLeg("sl"), lower);
}

TEST_F(OrderSheetsTest, ATouchDragOfTheHandleClosesTheSheet) {
    const QString id = runTask(client.exchange.place(api::ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "limit", .qty = 1, .price = *desk().bid() - 1}));
    ASSERT_TRUE(stepUntil([&] { return feed().account.value()->orders.size() == 1; }));
    ASSERT_NE(openMoveSheet(feed().account.value()->orders.front()), nullptr);
    QWidget* sheet = overlays().sheet();
    static QPointingDevice* touch = QTest::createTouchDevice();
    const QPoint grip = sheet->mapTo(&window, QPoint(sheet->width() / 2, 8));
    QTest::touchEvent(&window, touch).press(0, grip, &window);
    for (int dy = 20; dy <= sheet->height(); dy += 20) {
        QTest::touchEvent(&window, touch).move(0, grip + QPoint(0, dy), &window);
    }
    QTest::touchEvent(&window, touch).release(0, grip + QPoint(0, sheet->height()), &window);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    runTask(client.exchange.cancel(id));
}

}  // namespace order_sheets_test
