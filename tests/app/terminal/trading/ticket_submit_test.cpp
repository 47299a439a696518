// The ticket's submission over a desk on the fake exchange, on a loopback server that holds the
// place past its time-out, and against the local floor server.

#include <gtest/gtest.h>

#include "../desk_floor_fixture.h"
#include "api/client.h"
#include "app/terminal/account_feed.h"
#include "support/http_test_server.h"
#include "ticket_fixture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::trading::TicketModel;
using app::terminal::trading::TicketOrderKind;
using app::terminal::trading::TrailField;
using broker::OrderSide;

// Follows a ticket's order from the press of submit to the request, the messages and the callback
// afterwards. Most tests use the fake exchange, one a loopback HTTP server that never answers in
// time, and the last the local floor server. Messages are kept in two lists, toasts from the feed
// and reports from the ticket, so that a test can tell which of them spoke and that the other
// stayed silent. Accepted orders are counted through onDone, and time moves only when a test
// advances its clock, except on the HTTP and floor servers, where real events are awaited too.
class TicketSubmitTest : public TicketTest {
  protected:
    // The feed's error toasts.
    void collectToasts() {
        // The callback is set on the feed itself, so this has to come after start.
        feed->orders().onError = [this](const QString& message) { toasts.push_back(message); };
    }
    int voiceLines() const {
        return static_cast<int>(std::count_if(alerts.begin(), alerts.end(), [](const auto& a) {
            return a.line == app::shell::VoiceLine::orderRejected;
        }));
    }
    // The quote comes before the ticket, which therefore opens as a limit buy at 100.10 and can be
    // submitted without further edits.
    TicketModel& pricedTicket() {
        start();
        collectToasts();
        open();
        quote(100.0, 99.9, 100.1);
        return ticket({.onDone = [this] { ++done; }});
    }
    // Counts requests that reached the exchange, including one still held without an answer. An
    // order refused beforehand does not raise it.
    std::size_t places() const { return exchange.callsTo("exchange/place").size(); }

    std::vector<QString> toasts;
    int done = 0;
};

TEST_F(TicketSubmitTest, ADoublePressSendsOneOrderAndTheFormStays) {
    auto& ticket = pricedTicket();
    ticket.setTakeProfitOn(false);
    ticket.setStopLossOn(true);
    // Holding the answer keeps the first submission in flight. Without it the first order would be
    // over before the second press, which would then rightly send another.
    exchange.holding.insert("exchange/place");
    auto first = ticket.submit();
    EXPECT_TRUE(ticket.submitting());
    runTask(ticket.submit());  // the second press does nothing
    EXPECT_EQ(places(), 1u);
    // An empty body is enough for an accepted order. Only now can the first task finish and clear
    // the submitting flag.
    exchange.held.front().complete(QByteArray());
    runTask(std::move(first));
    EXPECT_FALSE(ticket.submitting());
    EXPECT_EQ(done, 1);
    const auto sent =
        api::ExchangePlaceRequest::fromBuffer(exchange.callsTo("exchange/place")[0].body);
    EXPECT_EQ(sent.kind, "limit");
    EXPECT_EQ(sent.price, 100.1);
    EXPECT_FALSE(sent.takeProfit) << "a bracket switched off goes as 0 ticks";
    ASSERT_TRUE(sent.stopLoss);
    // The exchange gets a price, not a tick count: with 20 ticks, for example, it would be 100.10
    // - 0.20 = 99.90.
    EXPECT_DOUBLE_EQ(*sent.stopLoss, 100.1 - static_cast<double>(ticket.slTicks()) * 0.01);
    EXPECT_EQ(ticket.priceText(), "100.10") << "the form is never cleared";
}

TEST_F(TicketSubmitTest, AnEmptyOrUnusableLimitPriceIsRefusedNotSentAtTheTouch) {
    auto& ticket = pricedTicket();
    for (const char* text : {"", "abc", "0"}) {
        ticket.typePrice(text);
        runTask(ticket.submit());
    }
    ticket.setOrderType(TicketOrderKind::stop);
    // Typed after the change of kind, because that change reseeds the price and would overwrite an
    // earlier text.
    ticket.typePrice("-1");
    runTask(ticket.submit());
    EXPECT_EQ(places(), 0u);
    EXPECT_EQ(toasts,
              (std::vector<QString>{"A limit order needs a price", "A limit order needs a price",
                                    "A limit order needs a price", "A stop order needs a price"}));
    EXPECT_EQ(voiceLines(), 4);
    EXPECT_EQ(done, 0) << "after a refusal only";
    EXPECT_FALSE(ticket.submitting());
    EXPECT_TRUE(reports.empty()) << "the feed toasts, the ticket adds nothing";
}

TEST_F(TicketSubmitTest, AutoTrailArmsOnlyWithTheStopLossAndAValidPlan) {
    auto& ticket = pricedTicket();
    const broker::TrailPlan shared = desk->trailPlan();
    ticket.setOrderType(TicketOrderKind::stop);
    // The order goes out, but trailing has no stop loss to work on. The whole wait is then run
    // down to show that no arming was left pending.
    ticket.setTrailOn(true);  // the stop loss stays off
    runTask(ticket.submit());
    EXPECT_EQ(places(), 1u);
    clock.advance(TicketModel::kTrailWait);
    EXPECT_TRUE(exchange.callsTo("exchange/setTrail").empty());

    ticket.setStopLossOn(true);
    // A step of 0 makes the plan invalid, and the check comes before the place: the count stays at
    // 1 and the desk keeps its plan.
    ticket.typeTrailField(TrailField::step, "0");
    runTask(ticket.submit());
    EXPECT_EQ(places(), 1u);
    EXPECT_EQ(reports, std::vector<QString>{"Auto trail: the step must be at least one tick"});
    EXPECT_EQ(desk->trailPlan(), shared) << "the shared plan unchanged";
    EXPECT_EQ(ticket.trailPlan().stepTicks, 0) << "the edit stays for correcting";

    // A valid plan is shared before the order and armed once the position shows, or after 10 s.
    ticket.typeTrailField(TrailField::step, "3");
    runTask(ticket.submit());
    EXPECT_EQ(places(), 2u);
    EXPECT_FALSE(ticket.submitting()) << "over once the order is accepted";
    EXPECT_EQ(desk->trailPlan().stepTicks, 3);
    // One millisecond short of the wait nothing may be sent; the next millisecond arms the trail
    // although no position has shown.
    clock.advance(TicketModel::kTrailWait - 1ms);
    EXPECT_TRUE(exchange.callsTo("exchange/setTrail").empty()) << "no position yet";
    clock.advance(1ms);
    EXPECT_EQ(exchange.callsTo("exchange/setTrail").size(), 1u) << "sent anyway";

    runTask(ticket.submit());
    EXPECT_EQ(exchange.callsTo("exchange/setTrail").size(), 1u);
    // This time the position arrives before the wait is over and arms the trail at once. Running
    // the wait down below shows that the timer does not arm it a second time.
    send(frame(accountWire({positionWire("CLD", 1, 100.1)})));
    EXPECT_EQ(exchange.callsTo("exchange/setTrail").size(), 2u) << "the position showed";
    // Three accepted orders: the one without a stop loss and the two with a valid plan. The
    // refused one is not counted.
    EXPECT_EQ(done, 3);
    clock.advance(TicketModel::kTrailWait);
    EXPECT_EQ(exchange.callsTo("exchange/setTrail").size(), 2u) << "armed once";

    runTask(ticket.submit());
    EXPECT_EQ(exchange.callsTo("exchange/setTrail").size(), 3u) << "a position exists: at once";
}

TEST_F(TicketSubmitTest, ALimitAtTheTouchWhoseSideLostItsQuoteIsNotSent) {
    auto& ticket = pricedTicket();
    ticket.setAtTouch();
    // No frame is drawn after the switch, so the ticket still has its CLD price of 100.10 and its
    // touch flag while the desk is already on GLD. Submitting must ask the desk for the current
    // ask and not send the old price to the new contract.
    runTask(desk->selectSymbol("GLD"));  // a contract without a touch yet
    ASSERT_TRUE(ticket.atTouch()) << "the reseed waits for the frame";
    runTask(ticket.submit());
    EXPECT_EQ(places(), 0u);
    EXPECT_EQ(reports, std::vector<QString>{"No live ask for GLD yet"});
    EXPECT_TRUE(ticket.atTouch());
    EXPECT_FALSE(ticket.submitting());
}

TEST_F(TicketSubmitTest, AClosedTicketLetsItsOrderCompleteAndIsNotTouched) {
    auto& ticket = pricedTicket();
    exchange.holding.insert("exchange/place");
    auto pending = ticket.submit();
    // Destroys the ticket while its submission waits for the answer, so the reference is dead from
    // here. The task must finish without the ticket, and the order is not withdrawn.
    tickets.clear();
    exchange.held.front().complete(QByteArray());
    runTask(std::move(pending));
    EXPECT_EQ(places(), 1u);
    EXPECT_EQ(done, 0) << "onDone of a gone ticket is skipped";
}

// The place is held past the 20 s time-out: the form keeps its values, the toast says the
// outcome is unknown without the refusal line, and the same order pressed again carries the
// first key even though the touch moved; another quantity is a new order.
TEST_F(TicketSubmitTest, ARetryAfterATimeOutCarriesTheFirstKey) {
    HttpTestServer http;
    http.route("/rpc/exchange/place", HttpReply::held());
    // The client runs its time-out on the test clock, so 20 seconds pass in one call.
    api::Client client(http.url().toString(), QStringLiteral("test/1"),
                       api::Client::Options{.clock = &clock});
    start(client.caller());
    collectToasts();
    open();
    quote(100.0, 99.9, 100.1);
    auto& ticket = this->ticket();
    ticket.setAtTouch();
    // The argument is the total of requests so far, not those of this press. The request travels
    // over a real socket, so its arrival is awaited before the clock moves; otherwise the time-out
    // could strike before the server has counted it.
    const auto timesOut = [&](std::size_t requests) {
        auto task = ticket.submit();
        EXPECT_TRUE(processEventsUntil([&] {
            return std::size_t(http.requestsTo("/rpc/exchange/place").size()) >= requests;
        }));
        clock.advance(20s);
        runTask(std::move(task));
        EXPECT_FALSE(ticket.submitting());
    };
    timesOut(1);
    EXPECT_EQ(toasts, std::vector<QString>{"The exchange did not answer in time"});
    EXPECT_EQ(voiceLines(), 0) << "not refused: the outcome is unknown";
    EXPECT_TRUE(ticket.atTouch());
    EXPECT_EQ(ticket.qtyText(), "1");

    // The ask moves from 100.10 to 100.20 between the presses. The order is still a limit at the
    // touch for the same quantity, so it counts as the same order and keeps its key.
    quote(100.1, 100.0, 100.2);
    EXPECT_EQ(ticket.priceText(), "100.20");
    timesOut(2);
    ticket.typeQty("2");
    timesOut(3);
    const auto requests = http.requestsTo("/rpc/exchange/place");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].header("idempotency-key").isEmpty());
    EXPECT_EQ(requests[1].header("idempotency-key"), requests[0].header("idempotency-key"));
    EXPECT_NE(requests[2].header("idempotency-key"), requests[0].header("idempotency-key"));
    // Ticket, desk and feed go in the order of their dependence, and before the local client and
    // server they talk through, which end with this function while the fixture's members would
    // live on.
    tickets.clear();
    desk.reset();
    feed.reset();
    http.releaseHeld();
    drainEvents();
}

class TicketOnTheFloor : public DeskOnTheFloor {
  protected:
    // The model holds on to the desk, so it has to go before the base class tears down. As a plain
    // member it would be destroyed only after that.
    void TearDown() override {
        model.reset();
        DeskOnTheFloor::TearDown();
    }
    std::unique_ptr<TicketModel> model;
    int done = 0;
};

TEST_F(TicketOnTheFloor, AMarketBuyWithAutoTrailArmsItOnceThePositionShows) {
    // This fixture does not derive from TicketTest, so nothing else clears the remembered forms
    // before the ticket opens.
    app::terminal::trading::TicketForms::forgetAllForTests();
    ASSERT_TRUE(stepUntil([&] { return desk->bid() && desk->ask() && desk->last() > 0; }));
    model = std::make_unique<TicketModel>(
        app::terminal::trading::TicketPanel{.desk = *desk, .onDone = [this] { ++done; }});
    model->setOrderType(TicketOrderKind::market);
    model->setStopLossOn(true);
    model->setTrailOn(true);
    model->typeQty("2");
    runTask(model->submit());
    EXPECT_EQ(done, 1);
    // The submission is over, and done counted, as soon as the order is accepted. The trail
    // follows once the position shows, so it has to be awaited separately.
    ASSERT_TRUE(stepUntil([&] { return feed->trailFor("CLD").has_value(); }));
    EXPECT_TRUE(feed->positionFor("CLD"));
    EXPECT_EQ(feed->trailFor("CLD")->plan.stepTicks, model->trailPlan().stepTicks);

    model->typeQty("100000000");  // far beyond the margin
    runTask(model->submit());
    EXPECT_EQ(done, 1) << "onDone after success only";
    EXPECT_FALSE(model->submitting());
    app::terminal::trading::TicketForms::forgetAllForTests();
}

}  // namespace
}  // namespace pm::test
