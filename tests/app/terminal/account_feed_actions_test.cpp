/*
 * Checks how refusals and failures of exchange calls become user-facing text, and how the feed's
 * order actions behave around them. Most tests script a reply in the fake exchange, run one action
 * to its end through outcomeOf or runTask, and then compare what was sent, what reached onError,
 * which alerts were raised and which marks the feed still holds. SetUp must deliver an account
 * frame first, because moves and brackets are worked out from the positions and orders the feed
 * last received. The final test goes through a real client and a local HTTP server instead, since
 * it looks at the request headers.
 */
#include <gtest/gtest.h>

#include "account_feed_fixture.h"
#include "api/client.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using api::OrderRejectedException;
using api::OrderRejection;

// The static type passed to make_exception_ptr is the type stored, so the error stays an
// OrderRejectedException with its code and symbol. Without a symbol the field is an empty
// optional, which the tests use to reach the fallbacks.
std::exception_ptr rejected(OrderRejection code, std::optional<QString> symbol = std::nullopt) {
    OrderRejectedException error;
    error.code = code;
    error.symbol = std::move(symbol);
    return std::make_exception_ptr(error);
}

// Builds a scripted reply that throws instead of returning a body. The lambda keeps its own copies
// of code and symbol and makes a new exception on each call, so one script can refuse repeated
// calls.
FakeExchangeCaller::Reply refuse(OrderRejection code,
                                 std::optional<QString> symbol = std::nullopt) {
    return [code, symbol](const QByteArray&) -> QByteArray {
        std::rethrow_exception(rejected(code, symbol));
    };
}

// The message of the BrokerException a task fails with, or "ok".
template <class T>
QString outcomeOf(QCoro::Task<T> task) {
    // A BrokerException is the one type turned into text here. Anything else an action lets
    // through escapes and fails the test, so using this helper also checks that errors were
    // translated.
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const broker::BrokerException& error) {
        return error.message();
    }
}

// Calls the translation functions directly, with no feed. The table runs over refusal codes with
// most fields left empty, which fixes the fallback wording; the checks after it cover filled
// fields, other exception types and whether the outcome counts as unknown.
TEST(BrokerReasonTest, RefusalsByCodeAndOtherFailures) {
    struct Case {
        OrderRejection code;
        std::optional<bool> isLong;
        std::optional<QString> kind;
        const char* text;
    };
    // Absent fields leave visible traces: no symbol gives the trailing space in "unknown symbol "
    // and the double space in "no  position". A missing kind reads as limit, and a missing side
    // reads as long, so a take-profit refusal with no side says "above" just as a long position
    // would.
    const Case cases[] = {
        {OrderRejection::unknownSymbol, {}, {}, "unknown symbol "},
        {OrderRejection::badKind, {}, {}, "order kind must be market, limit or stop"},
        {OrderRejection::fractionalQty, {}, {}, "quantity must be a whole number"},
        {OrderRejection::needsPrice, {}, {}, "limit order needs a price"},
        {OrderRejection::needsPrice, {}, QStringLiteral("stop"), "stop order needs a price"},
        {OrderRejection::stopCrossed, {}, {}, "stop price already crossed — use a market order"},
        {OrderRejection::unknownOrder, {}, {}, "unknown order"},
        {OrderRejection::noPosition, {}, {}, "no  position"},
        {OrderRejection::takeProfitSide, {}, {}, "take-profit must be above the entry"},
        {OrderRejection::takeProfitSide, false, {}, "take-profit must be below the entry"},
        {OrderRejection::stopLossSide, true, {}, "stop-loss must be below the entry"},
        {OrderRejection::stopLossSide, false, {}, "stop-loss must be above the entry"},
        {OrderRejection::positionLimit, {}, {}, "position limit: 0  max"},
        {OrderRejection::insufficientMargin,
         {},
         {},
         "insufficient margin: need 0.00 ZLD, equity 0.00 ZLD"},
        {OrderRejection::invalidTrail, {}, {}, "invalid trail: invalid trail plan"},
        {OrderRejection::managedByStrategy, {}, {}, "managed by your bot"},
        {OrderRejection::unknown, {}, {}, "That did not go through (unknown)"},
    };
    for (const auto& c : cases) {
        OrderRejectedException error;
        error.code = c.code;
        error.long_ = c.isLong;
        error.kind = c.kind;
        EXPECT_EQ(app::terminal::brokerReasonOf(std::make_exception_ptr(error)),
                  QString::fromUtf8(c.text));
    }
    OrderRejectedException full;
    full.code = OrderRejection::positionLimit;
    full.symbol = QStringLiteral("CLD");
    // A whole limit prints without decimals: 50.0 becomes "50".
    full.limit = 50.0;
    EXPECT_EQ(app::terminal::brokerReasonOf(std::make_exception_ptr(full)),
              "position limit: 50 CLD max");

    // The generic parameter keeps the concrete type of each argument. With a common base type as
    // parameter, the copy would be sliced and the translation could not tell the errors apart.
    const auto reason = [](auto error) {
        return app::terminal::brokerReasonOf(std::make_exception_ptr(error));
    };
    // A BrokerException already carries its final wording, so its message passes through
    // unchanged.
    EXPECT_EQ(reason(broker::BrokerException(QStringLiteral("quantity at least 1"))),
              "quantity at least 1");
    EXPECT_EQ(reason(api::CorvaneClientTimeout(QStringLiteral("Failed call: x"))),
              "The exchange did not answer in time");
    EXPECT_EQ(reason(core::TimeoutError("slow")), "The exchange did not answer in time");
    EXPECT_EQ(reason(api::CorvaneClientForbidden()), "Forbidden");
    // The technical text of the client error must not reach the user; a general sentence stands in
    // for it, the same one a StateError gets.
    EXPECT_EQ(reason(api::CorvaneClientException(
                  QStringLiteral("Failed call: exchange.place: Connection refused"), -1)),
              "The exchange could not take that request");
    EXPECT_EQ(reason(core::StateError("odd")), "The exchange could not take that request");
    // A call that failed with status -1 may or may not have been carried out, so its outcome is
    // unknown. Forbidden and an order rejection are definite answers, and the next two checks
    // expect false for them.
    EXPECT_TRUE(app::terminal::outcomeUnknownOf(std::make_exception_ptr(
        api::CorvaneClientException(QStringLiteral("Failed call: reset"), -1))));
    EXPECT_FALSE(
        app::terminal::outcomeUnknownOf(std::make_exception_ptr(api::CorvaneClientForbidden())));
    EXPECT_FALSE(app::terminal::outcomeUnknownOf(rejected(OrderRejection::unknownOrder)));
}

// Starts from a CLD position of 2 at 70 and a GLD buy limit. The take-profit of 75 exists only as
// a field of the position, while the stop-loss of 68 also has a working order, sl1; the bracket
// test depends on that difference.
class AccountFeedActionsTest : public AccountFeedTest {
  protected:
    void SetUp() override {
        // The feed does not exist before start(), so this has to come before orders() is touched.
        start();
        feed->orders().onError = [this](const QString& message) { toasts.push_back(message); };
        auto position = positionWire("CLD", 2.0, 70.0);
        position.takeProfit = 75.0;
        position.stopLoss = 68.0;
        auto stop = orderWire("sl1", "CLD", "stop", 68.0);
        // orderWire makes a buy of 1, so the side and quantity are changed to those of an exit for
        // the whole long position.
        stop.side = QStringLiteral("sell");
        stop.qty = 2.0;
        stop.role = QStringLiteral("sl");
        send(frame(accountWire({position}, {orderWire("o1", "GLD", "limit", 20.0), stop})));
        // Drops whatever start-up and the first frame raised, so the tests count alerts from their
        // own actions.
        alerts.clear();
    }
    std::vector<QString> toasts;
};

// A refused cancel is told once through onError and raises no alert, in contrast to the refused
// flatten in the next test.
TEST_F(AccountFeedActionsTest, ARefusedCancelToastsWithoutAVoiceLine) {
    exchange.replies.insert("exchange/cancel", refuse(OrderRejection::unknownOrder));
    EXPECT_EQ(outcomeOf(feed->orders().cancelOrder("o9")), "unknown order");
    EXPECT_EQ(toasts, (std::vector<QString>{"unknown order"}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AccountFeedActionsTest, ARefusedFlattenToastsSaysTheLineAndEndsTheMark) {
    exchange.replies.insert("exchange/flatten", refuse(OrderRejection::noPosition, "CLD"));
    EXPECT_EQ(outcomeOf(feed->orders().flatten("CLD")), "no CLD position");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].line, app::shell::VoiceLine::orderRejected);
    // The alert has a voice line and no text of its own; the wording travels in the exception.
    EXPECT_FALSE(alerts[0].text);
    EXPECT_FALSE(feed->isClosing("CLD"));
    // Without a script the fake answers with an empty body, which counts as success here. The
    // second call reaching the exchange proves that the closing mark was really lifted, since a
    // mark still in place could swallow it.
    exchange.replies.remove("exchange/flatten");
    EXPECT_EQ(outcomeOf(feed->orders().flatten("CLD")), "ok")
        << "a new flatten is possible at once";
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 2u);
}

// The mark works as a lock: while one reverse is unanswered, another for the same symbol ends as
// "ok" without a request. The refusal then has to release the mark just as a success would.
TEST_F(AccountFeedActionsTest, ReverseMarksWhileItRunsWhateverTheOutcome) {
    exchange.holding = {"exchange/reverse"};
    auto first = feed->orders().reverse("CLD");
    // Lets the first call get as far as the held completer before the mark is read.
    clock.settle();
    EXPECT_TRUE(feed->isClosing("CLD"));
    EXPECT_EQ(outcomeOf(feed->orders().reverse("CLD")), "ok");
    EXPECT_EQ(exchange.callsTo("exchange/reverse").size(), 1u) << "the second one sends nothing";
    OrderRejectedException refusal;
    refusal.code = OrderRejection::insufficientMargin;
    exchange.held.front().completeError(std::make_exception_ptr(refusal));
    // The first 19 characters are exactly "insufficient margin"; the cut leaves out the figures
    // that follow.
    EXPECT_EQ(outcomeOf(std::move(first)).left(19), "insufficient margin");
    EXPECT_FALSE(feed->isClosing("CLD"));
}

// A managed-by-strategy refusal also locks a symbol in botMarks. The symbol comes from the refusal
// if it has one, otherwise from the action's own argument.
TEST_F(AccountFeedActionsTest, ManagedByStrategyLocksTheRefusalsSymbolElseTheArgument) {
    // No symbol in the refusal, so CLD from the flatten call is the one locked.
    exchange.replies.insert("exchange/flatten", refuse(OrderRejection::managedByStrategy));
    EXPECT_EQ(outcomeOf(feed->orders().flatten("CLD")), "managed by your bot");
    EXPECT_TRUE(feed->botMarks.value().locks(QStringLiteral("CLD")));
    EXPECT_EQ(exchange.callsTo("strategy/status").size(), 1u) << "the first lock reads the bot";

    // Here the refusal names NGS while the action is for GLD: NGS gets locked and GLD stays free.
    exchange.replies.insert("exchange/place", refuse(OrderRejection::managedByStrategy, "NGS"));
    EXPECT_EQ(outcomeOf(feed->orders().act<QString>(
                  "place:GLD",
                  [this](api::CallOptions options) {
                      return feed->exchange().place(
                          api::ExchangePlaceRequest{
                              .symbol = "GLD", .side = "buy", .kind = "market", .qty = 1},
                          std::move(options));
                  },
                  {.sayRefusal = true, .symbol = QStringLiteral("GLD")})),
              "managed by your bot");
    EXPECT_TRUE(feed->botMarks.value().locks(QStringLiteral("NGS")));
    EXPECT_FALSE(feed->botMarks.value().locks(QStringLiteral("GLD")));
    // Still one call, so the second lock did not read the bot's status again.
    EXPECT_EQ(exchange.callsTo("strategy/status").size(), 1u);
    // The next frame's marks replace the lock.
    send(frame(accountWire()));
    EXPECT_FALSE(feed->botMarks.value().locksAny());
}

// An exception of a type the translation does not know gives the user the general sentence, while
// its type name and text go to the log, where they can be used to find the cause.
TEST_F(AccountFeedActionsTest, UnexpectedErrorsReadAsRequestFailedAndAreLogged) {
    // Has to exist before the cancel runs, or the line would be written before capturing starts.
    LogCapture log;
    exchange.replies.insert("exchange/cancel", [](const QByteArray&) -> QByteArray {
        throw std::length_error("vector too long");
    });
    EXPECT_EQ(outcomeOf(feed->orders().cancelOrder("o1")),
              "The exchange could not take that request");
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().contains("length_error")) << log.lines().last().toStdString();
    EXPECT_TRUE(log.lines().last().contains("vector too long"));
}

// GLD has a tick of 0.1 and o1 rests at 20.0. A price of 20.04 is 200.4 ticks, rounds to 200 and
// equals the present price, so no request goes out. A price of 20.26 is 202.6 ticks, rounds to 203
// and is sent as 20.3. An unknown order id also ends quietly without a request.
TEST_F(AccountFeedActionsTest, MoveOrderSendsTheQuantizedPriceOrNothing) {
    runTask(feed->orders().moveOrder("o1", 20.04));
    EXPECT_TRUE(exchange.callsTo("exchange/modify").empty()) << "20.04 quantizes to 20.0";
    runTask(feed->orders().moveOrder("nope", 30.0));
    EXPECT_TRUE(exchange.callsTo("exchange/modify").empty());
    runTask(feed->orders().moveOrder("o1", 20.26));
    const auto calls = exchange.callsTo("exchange/modify");
    ASSERT_EQ(calls.size(), 1u);
    const auto request = api::ExchangeModifyRequest::fromBuffer(calls[0].body);
    EXPECT_EQ(request.orderId, "o1");
    EXPECT_EQ(request.price, 20.3);
    EXPECT_EQ(alertTexts(), (std::vector<QString>{"Buy 1 GLD limit moved to 20.3"}));
}

// A bracket with a working order is moved by modifying that order. One without is set through
// setBrackets, which carries both prices, so the untouched side must be filled in with its price
// in force or it would be sent as absent.
TEST_F(AccountFeedActionsTest, BracketsModifyTheirLegOrSetBothPricesInForce) {
    // Unlike moveOrder, a bracket move to the price it already has is still sent.
    runTask(feed->orders().moveBracket("CLD", chart::BracketKind::stopLoss, 68.0));
    auto modify = exchange.callsTo("exchange/modify");
    ASSERT_EQ(modify.size(), 1u) << "an unchanged price is sent too";
    EXPECT_EQ(api::ExchangeModifyRequest::fromBuffer(modify[0].body).orderId, "sl1");

    // There is no take-profit order, so this goes to setBrackets. At CLD's tick of 0.01, 76.004 is
    // 7600.4 ticks and becomes 76.00.
    runTask(feed->orders().moveBracket("CLD", chart::BracketKind::takeProfit, 76.004));
    auto brackets = exchange.callsTo("exchange/setBrackets");
    ASSERT_EQ(brackets.size(), 1u);
    auto request = api::ExchangeSetBracketsRequest::fromBuffer(brackets[0].body);
    EXPECT_EQ(request.takeProfit, 76.0);
    EXPECT_EQ(request.stopLoss, 68.0) << "the stop leg's price in force";

    // Removal sends an empty take-profit together with the stop of 68. No frame has arrived in
    // between, so the feed still works from the state of SetUp.
    runTask(feed->orders().removeBracket("CLD", chart::BracketKind::takeProfit));
    brackets = exchange.callsTo("exchange/setBrackets");
    ASSERT_EQ(brackets.size(), 2u);
    request = api::ExchangeSetBracketsRequest::fromBuffer(brackets[1].body);
    EXPECT_EQ(request.takeProfit, std::nullopt);
    EXPECT_EQ(request.stopLoss, 68.0);
    EXPECT_EQ(alertTexts(),
              (std::vector<QString>{"CLD stop loss moved to 68.00",
                                    "CLD take profit moved to 76.00", "CLD take profit removed"}));

    // This frame replaces the account: CLD has no bracket prices, no orders are left and GLD has
    // no position. The count of 2 therefore has to stay as it was.
    send(frame(accountWire({positionWire("CLD", 2.0)})));
    runTask(feed->orders().removeBracket("CLD", chart::BracketKind::stopLoss));
    runTask(feed->orders().moveBracket("GLD", chart::BracketKind::stopLoss, 1.0));
    EXPECT_EQ(exchange.callsTo("exchange/setBrackets").size(), 2u)
        << "no stop-loss anywhere, or no position: nothing is sent";
}

// One refusal must not stop the rest: a, b and c are all sent, and the failures are gathered into
// a single message with one toast.
TEST_F(AccountFeedActionsTest, CancelOrdersGoesOnPastARefusalAndSumsItUp) {
    exchange.replies.insert("exchange/cancel", [](const QByteArray& body) -> QByteArray {
        if (api::ExchangeCancelRequest::fromBuffer(body).orderId == "b") {
            std::rethrow_exception(rejected(OrderRejection::unknownOrder));
        }
        return {};
    });
    std::vector<broker::WorkingOrder> orders(3);
    orders[0].id = "a";
    orders[1].id = "b";
    orders[2].id = "c";
    EXPECT_EQ(outcomeOf(feed->orders().cancelOrders(orders)),
              "Cancel rejected for 1 of 3 orders: b (unknown order)");
    EXPECT_EQ(exchange.callsTo("exchange/cancel").size(), 3u);
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(alerts.empty()) << "no voice line";
    // With a list of one, the summary switches to the singular "order". The empty list on the next
    // check succeeds without a message.
    EXPECT_EQ(outcomeOf(feed->orders().cancelOrders({orders[1]})),
              "Cancel rejected for 1 of 1 order: b (unknown order)");
    EXPECT_EQ(outcomeOf(feed->orders().cancelOrders({})), "ok");
}

// The plan is checked before anything is sent: a standard plan without a bar interval gives an
// error and a toast, but no request and no voice line. An empty optional is a valid argument and
// turns the trail off.
TEST_F(AccountFeedActionsTest, AnInvalidTrailPlanSendsNothing) {
    broker::TrailPlan plan = broker::TrailPlan::standard();  // no interval
    EXPECT_EQ(outcomeOf(feed->orders().setTrail("CLD", plan)),
              "Auto trail refused: an ATR or bar-close trail needs a bar interval");
    EXPECT_TRUE(exchange.callsTo("exchange/setTrail").empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(toasts.size(), 1u);

    EXPECT_EQ(outcomeOf(feed->orders().setTrail("CLD", broker::TrailPlan::usableStandard())), "ok");
    EXPECT_EQ(outcomeOf(feed->orders().setTrail("CLD", std::nullopt)), "ok");
    const auto calls = exchange.callsTo("exchange/setTrail");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(api::ExchangeSetTrailRequest::fromBuffer(calls[0].body).plan);
    EXPECT_FALSE(api::ExchangeSetTrailRequest::fromBuffer(calls[1].body).plan);
    // The size is asserted first because the next checks index into alerts.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].line, app::shell::VoiceLine::trailOn);
    EXPECT_EQ(alerts[1].line, app::shell::VoiceLine::trailOff);
}

// botPaused is taken from the state in the reply, so the script has to return a real status body
// rather than the empty default.
TEST_F(AccountFeedActionsTest, PauseBotFollowsTheAnswer) {
    api::StrategyStatusWire paused;
    paused.state = QStringLiteral("paused");
    exchange.replies.insert("strategy/pause",
                            [paused](const QByteArray&) { return paused.writeToBuffer(); });
    runTask(feed->orders().pauseBot());
    EXPECT_TRUE(feed->botPaused.value());
}

TEST_F(AccountFeedActionsTest, QuantizeRoundsToTheTickWithoutNoise) {
    // The catalog reads this list when it fetches, so changing it has no effect until the frame
    // with epoch 2, after the 1 used in SetUp, causes a new fetch.
    listed = {contractWire("QTR", 0.25), contractWire("DEC", 0.1), contractWire("BAD", 0.0)};
    send(frame(std::nullopt, QStringLiteral("update"), 2));  // a new catalog epoch
    // Makes sure the new contracts have arrived; otherwise the cases below would run with fallback
    // ticks.
    ASSERT_TRUE(feed->infoFor("QTR"));
    struct Case {
        const char* symbol;
        double price;
        double expected;
    };
    // At 0.25, 71.38 is 285.52 ticks and goes up to 71.5, while 71.37 is 285.48 and goes down to
    // 71.25. Halves go away from zero: -0.125 is -0.5 ticks and gives -0.25. XYZ is not listed and
    // uses 0.01, so 1.006 gives 1.01.
    const Case cases[] = {
        {"QTR", 71.38, 71.5},   {"QTR", 71.37, 71.25},  {"DEC", 0.7, 0.7},    {"XYZ", 1.006, 1.01},
        {"XYZ", -1.006, -1.01}, {"QTR", -0.125, -0.25}, {"QTR", 0.125, 0.25},
    };
    for (const auto& c : cases) {
        // Doubles are compared exactly on purpose: 7 * 0.1 is 0.7000000000000001 in binary
        // floating point, so the DEC case passes only if the result is cleaned to the tick's
        // decimals.
        EXPECT_EQ(feed->quantize(c.symbol, c.price), c.expected) << c.symbol << " " << c.price;
    }
    // A tick of 0 falls back to 0.01, but keeps the contract's own decimals (0 here).
    EXPECT_EQ(feed->quantize("BAD", 1.234), 1.0);
}

// Reads turn a refusal into a BrokerException as actions do, but leave onError alone. The points
// come back in the order received, with equity first and time second.
TEST_F(AccountFeedActionsTest, AccountReads) {
    api::ExchangeEquityCurveResponse curve;
    curve.value = {{.timeMs = 5, .equity = 100.0}, {.timeMs = 9, .equity = 90.0}};
    exchange.replies.insert("exchange/equityCurve",
                            [curve](const QByteArray&) { return curve.writeToBuffer(); });
    const auto points = runTask(feed->equityCurve());
    EXPECT_EQ(points, (std::vector<app::terminal::EquityPoint>{{100.0, 5}, {90.0, 9}}));
    exchange.replies.insert("exchange/trades", refuse(OrderRejection::unknown));
    EXPECT_EQ(outcomeOf(feed->tradeHistory()), "That did not go through (unknown)");
    EXPECT_TRUE(toasts.empty()) << "no toast for a read";
}

// A place the server holds past the 20 s time-out: the same action asked again carries the same
// key, so the server can answer the first call instead of placing a second order.
TEST_F(AccountFeedTest, AnActionWithAnUnknownOutcomeKeepsItsKeyForTheSameAction) {
    HttpTestServer http;
    http.route("/rpc/exchange/place", HttpReply::held());
    api::Client client(http.url().toString(), QStringLiteral("test/1"),
                       api::Client::Options{.clock = &clock});
    // The feed's calls now go through the real client, while its streams and catalog remain the
    // fixture's fakes.
    start(client.caller());
    std::vector<QString> toasts;
    feed->orders().onError = [&](const QString& message) { toasts.push_back(message); };
    // The quantity is part of the action name, so place(1) and place(2) count as different
    // actions.
    const auto place = [&](std::int64_t qty) {
        return feed->orders().act<QString>(
            QStringLiteral("place:CLD:buy:%1").arg(qty),
            [&client, qty](api::CallOptions options) {
                api::ExchangePlaceRequest request{
                    .symbol = "CLD", .side = "buy", .kind = "market", .qty = qty};
                return client.exchange.place(std::move(request), std::move(options));
            },
            {.sayRefusal = true});
    };
    // The requests argument is the running total at the server, not the number made by this task.
    // Waiting for it matters because HTTP runs on the real event loop and the time-out on the fake
    // clock: advancing too early would let the call expire before the request had arrived.
    const auto timesOut = [&](QCoro::Task<QString> task, int requests) {
        EXPECT_TRUE(processEventsUntil(
            [&] { return http.requestsTo("/rpc/exchange/place").size() >= requests; }));
        clock.advance(20s);
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "the place should time out";
        } catch (const broker::BrokerException& error) {
            EXPECT_EQ(error.message(), "The exchange did not answer in time");
            EXPECT_TRUE(error.outcomeUnknown());
        }
    };
    // The first two calls are the same action and must share a key; the third differs in quantity
    // and must get another.
    timesOut(place(1), 1);
    timesOut(place(1), 2);
    timesOut(place(2), 3);
    const auto requests = http.requestsTo("/rpc/exchange/place");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].header("idempotency-key").isEmpty());
    EXPECT_EQ(requests[1].header("idempotency-key"), requests[0].header("idempotency-key"));
    EXPECT_NE(requests[2].header("idempotency-key"), requests[0].header("idempotency-key"));
    EXPECT_EQ(toasts.size(), 3u);
    EXPECT_TRUE(alerts.empty()) << "no refusal line for an unknown outcome";
    // Two minutes on, the kept key is gone.
    clock.advance(2min);
    timesOut(place(1), 4);
    EXPECT_NE(http.requestsTo("/rpc/exchange/place")[3].header("idempotency-key"),
              requests[0].header("idempotency-key"));
    // The feed belongs to the fixture and would outlive the local client and server, so it is
    // destroyed here first. The held replies are then released and the events they cause are
    // drained while the client and server still exist.
    feed.reset();
    http.releaseHeld();
    drainEvents();
}

}  // namespace
}  // namespace pm::test
