// The ticket's submit block and position actions: the presenter by table, the widgets offscreen
// over a ticket on the fake exchange.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "../trading/ticket_fixture.h"
#include "app/i18n/fmt.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/ticket/bot_lock_banner.h"
#include "app/terminal/ui/ticket/ticket_actions_presenter.h"
#include "app/terminal/ui/ticket/ticket_position_actions.h"
#include "app/terminal/ui/ticket/ticket_submit_block.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {
namespace {

using app::i18n::Fmt;
using app::terminal::trading::PriceSource;
using app::terminal::ui::ActionButtonView;
using app::terminal::ui::PositionActionsInput;
using app::terminal::ui::SubmitBlockInput;
using broker::OrderSide;

// The sign of the quantity gives the direction: above zero is long, below zero is short.
broker::Position position(double qty) {
    return broker::Position{.symbol = QStringLiteral("CLD"), .qty = qty, .avgPrice = 100.0};
}

TEST(TicketActionsPresenter, PositionActionsByState) {
    // Shared by the rows where reversing is possible. Both views are compared whole, so a wrong
    // label, tooltip or flag fails the row.
    const ActionButtonView reverseOk{
        .label = "Reverse", .tooltip = "Close and re-open the opposite way", .enabled = true};
    // The rows also fix which state wins. "No position" has closing set as well, yet shows the
    // plain disabled buttons, because without a position there is nothing left to close. The bot
    // lock keeps the usual texts and only takes away enabled. A quantity of -2 reads "short 2", so
    // the sign turns into the word and is not printed.
    const struct {
        const char* name;
        std::optional<double> qty;  // the position's, none without one
        bool closing;
        bool locked;
        ActionButtonView reverse;
        ActionButtonView flatten;
    } rows[] = {
        {"long",
         3,
         false,
         false,
         reverseOk,
         {.label = "Flatten long 3", .tooltip = "Close the position at market", .enabled = true}},
        {"short",
         -2,
         false,
         false,
         reverseOk,
         {.label = "Flatten short 2", .tooltip = "Close the position at market", .enabled = true}},
        {"closing",
         3,
         true,
         false,
         {.label = "Reverse",
          .tooltip = "Waiting for the exchange to confirm the close",
          .working = true},
         {.label = "Closing…",
          .tooltip = "Waiting for the exchange to confirm the close",
          .working = true}},
        {"no position",
         std::nullopt,
         true,
         false,
         {.label = "Reverse", .tooltip = "No open position to reverse"},
         {.label = "Flatten", .tooltip = "No open position to flatten"}},
        {"bot lock",
         1,
         false,
         true,
         {.label = "Reverse", .tooltip = "Close and re-open the opposite way"},
         {.label = "Flatten long 1", .tooltip = "Close the position at market"}},
    };
    for (const auto& row : rows) {
        PositionActionsInput input{
            .closing = row.closing, .locked = row.locked, .canReverse = true};
        // A row without a quantity leaves the position unset, which is different from a position
        // of size zero.
        if (row.qty) {
            input.position = position(*row.qty);
        }
        const auto view = app::terminal::ui::positionActionsOf(input, Fmt::current());
        EXPECT_EQ(view.reverse, row.reverse) << row.name;
        EXPECT_EQ(view.flatten, row.flatten) << row.name;
        // The view carries a symbol just when there is a position to act on.
        EXPECT_EQ(view.symbol.has_value(), row.qty.has_value()) << row.name;
    }
}

TEST(TicketActionsPresenter, SubmitBlockByState) {
    const QString summary = QStringLiteral("1 CLD @ 100.10 LIMIT");
    // A button is enabled with a contract and no order under way. The lock does not disable it:
    // the last row is enabled and locked at once, and it is up to the widget to show the banner in
    // its place.
    const struct {
        SubmitBlockInput input;
        bool enabled;
        bool locked;
    } rows[] = {
        {{.summary = summary, .hasContract = true}, true, false},
        {{.summary = summary, .hasContract = true, .submitting = true}, false, false},
        {{.summary = summary}, false, false},
        {{.summary = summary, .hasContract = true, .locked = true}, true, true},
    };
    for (const auto& row : rows) {
        const auto view = app::terminal::ui::submitBlockOf(row.input);
        EXPECT_EQ(view.enabled, row.enabled);
        EXPECT_EQ(view.locked, row.locked);
    }
    // The tooltip joins the side's text and the summary, and the summary goes in unchanged.
    const auto sell = app::terminal::ui::submitBlockOf(
        {.side = OrderSide::sell, .summary = summary, .hasContract = true});
    EXPECT_EQ(sell.sideText, "Sell");
    EXPECT_EQ(sell.tooltip, "Submit Sell 1 CLD @ 100.10 LIMIT");
}

// Adds reading of painted colours to the ticket fixture, since a button's fill shows its side and
// whether it can be used.
class TicketActionsView : public TicketTest {
  protected:
    // The colour near the start of the button, away from its text and its corners.
    static QColor fillOf(QWidget& button) {
        // grab() paints the widget into an image, so the colour read is the one drawn and not the
        // one set in a palette.
        const QImage image = button.grab().toImage();
        return image.pixelColor(8, image.height() / 2);
    }
};

TEST_F(TicketActionsView, TheSubmitButtonShowsTheOrderSendsItAndGivesWayToTheBotLock) {
    start();
    open();
    // The bid is 99.9 and the ask 100.1. The buy order below is priced at the ask and the sell
    // order at the bid.
    quote(100.0, 99.9, 100.1);
    // The explicit this-> is needed because the new local variable hides the method of the same
    // name from its own initializer onwards.
    auto& ticket = this->ticket();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* block = new app::terminal::ui::TicketSubmitBlock(ticket, &window);
    column->addWidget(block);
    // The context's timers run on the test's clock, so time in this window moves only when the
    // test moves it.
    auto& context = app::terminal::WindowContext::install(&window, {.timers = &clock});
    window.resize(320, 120);
    window.show();
    const app::terminal::TerminalTheme& theme = context.theme();

    auto* button = block->findChild<QPushButton*>("ticket-submit");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Submit Buy 1 CLD @ 100.10 LIMIT");
    EXPECT_EQ(fillOf(*button), app::terminal::argb(theme.ask())) << "the buy colour";

    // The tooltip and the fill follow the ticket directly; no events are processed between the
    // change and the checks.
    ticket.setSide(OrderSide::sell, PriceSource::bid, ticket.bid());
    EXPECT_EQ(button->toolTip(), "Submit Sell 1 CLD @ 99.90 LIMIT");
    EXPECT_EQ(fillOf(*button), app::terminal::argb(theme.bid())) << "the sell colour";

    // Holding the call keeps the order under way until the test answers it. Without this the
    // disabled state could be over before it is looked at.
    exchange.holding.insert("exchange/place");
    QTest::mouseClick(button, Qt::LeftButton);
    drawFrame();
    ASSERT_EQ(exchange.callsTo("exchange/place").size(), 1u);
    EXPECT_FALSE(button->isEnabled()) << "while the order is under way";
    EXPECT_EQ(fillOf(*button), app::terminal::argb(theme.chrome.sunken));
    // The empty answer ends the call, and the button can be used again.
    exchange.held.front().complete(QByteArray());
    drawFrame();
    EXPECT_TRUE(button->isEnabled());
    // Reads the side from the request as it was sent, which ties the sell side chosen above to the
    // order and not just to the button's look.
    EXPECT_EQ(
        api::ExchangePlaceRequest::fromBuffer(exchange.callsTo("exchange/place")[0].body).side,
        "sell");

    // The ticket's own refusal is a toast of the window.
    ticket.setStopLossOn(true);
    ticket.setTrailOn(true);
    // A step of 0 is below one tick, so the ticket refuses the order itself, and the click ends in
    // a toast with the reason.
    ticket.typeTrailField(app::terminal::trading::TrailField::step, "0");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* toast = context.overlays().currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Auto trail: the step must be at least one tick");

    // lock() yields a changed set of marks, and set() publishes it. The ticket is on CLD, so the
    // block reacts by hiding the button and showing the banner in its place.
    feed->botMarks.set(feed->botMarks.value().lock("CLD"));
    auto* banner = block->findChild<app::strategy::BotLockBanner*>("bot-lock-banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(banner->title(), "Managed by your bot");
    EXPECT_EQ(banner->symbol(), "CLD");
}

TEST_F(TicketActionsView, FlattenShowsThePositionAndWaitsForTheClose) {
    start();
    open();
    quote(100.0, 99.9, 100.1);
    auto& ticket = this->ticket();
    // Has no parent, so it lives on the stack and is destroyed at the end of the test, before the
    // fixture's ticket that it refers to.
    app::terminal::ui::TicketPositionActions actions(ticket);
    actions.show();
    auto* reverse = actions.findChild<QPushButton*>("ticket-reverse");
    auto* flatten = actions.findChild<QPushButton*>("ticket-flatten");
    ASSERT_TRUE(reverse && flatten);
    // No account frame has brought a position yet, so there is nothing to flatten.
    EXPECT_FALSE(flatten->isEnabled());
    EXPECT_EQ(flatten->text(), "Flatten");

    // The position reaches the buttons through the feed: a frame with 3 CLD enables both and puts
    // the size into the label.
    send(frame(accountWire({positionWire("CLD", 3, 100.0)})));
    EXPECT_EQ(flatten->text(), "Flatten long 3");
    EXPECT_TRUE(flatten->isEnabled());
    EXPECT_TRUE(reverse->isEnabled());

    // With the answer held back, the buttons stay in the closing state, where reversing is blocked
    // too until the close is confirmed.
    exchange.holding.insert("exchange/flatten");
    QTest::mouseClick(flatten, Qt::LeftButton);
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 1u);
    EXPECT_EQ(flatten->text(), "Closing…");
    EXPECT_FALSE(flatten->isEnabled());
    EXPECT_FALSE(reverse->isEnabled());
    EXPECT_EQ(reverse->toolTip(), "Waiting for the exchange to confirm the close");
    // The spinner is looked up inside the flatten button, so it shows which of the two actions was
    // clicked.
    auto* spinner = flatten->findChild<app::terminal::ui::WorkingSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());

    // The held call is still unanswered here. The frame without the position is what ends the
    // closing state, not the reply to the request.
    send(frame(accountWire()));  // the position is gone
    EXPECT_EQ(flatten->text(), "Flatten");
    EXPECT_FALSE(spinner->isVisible());
    // Answers the held call at last, so that the flatten request does not stay pending when the
    // fixture is torn down.
    exchange.held.front().complete(QByteArray());
    clock.settle();
}

}  // namespace
}  // namespace pm::test
