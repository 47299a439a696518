/*
 * Drives a terminal desk through its market stream, its exchange calls and a clock that the tests
 * move by hand, and checks the state it shows and the requests it sends. A test sets the replies
 * it wants (contracts, history, failures), opens the desk, pushes market frames and then reads the
 * desk back. Replies have to be set before the call that fetches them, and time passes for the
 * desk's timers when the test advances the clock. The order tests start from a desk that already
 * has a touch, and compare the place request sent, or the refusal text, with a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/client.h"
#include "app/terminal/symbol_desk.h"
#include "support/http_test_server.h"
#include "symbol_desk_fixture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::SymbolDesk;
using broker::OrderSide;
using broker::OrderType;
using market::FeedStatus;

TEST_F(SymbolDeskTest, FollowsTheContractList) {
    listed = {contractWire("GLD", 0.1), contractWire("SLV", 0.25)};
    // Set before the desk opens, so the first catalog load fails: without a contract there is no
    // symbol to stream, hence no floor stream either.
    catalogFails = true;
    auto& d = open("NEW");
    EXPECT_FALSE(d.contract());
    EXPECT_EQ(d.status(), FeedStatus::disconnected) << "the catalog failed to load";
    EXPECT_TRUE(d.loadError().has_value());
    EXPECT_TRUE(floors.empty());

    // The list brings the wanted symbol.
    listed = {contractWire("GLD", 0.1), contractWire("NEW")};
    catalogFails = false;
    // The desk loads the catalog again by itself; the test makes no call, it lets 3 s pass.
    clock.advance(3s);
    ASSERT_TRUE(d.contract());
    EXPECT_EQ(d.contract()->symbol, "NEW");
    EXPECT_EQ(d.activeSymbol.value(), "NEW");
    // One subscription, to the wanted symbol, although GLD comes first in the list.
    EXPECT_EQ(floorSymbols, std::vector<QString>{"NEW"});

    // An unlisted symbol is only remembered; the active one does nothing.
    runTask(d.selectSymbol("XXX"));
    EXPECT_EQ(d.contract()->symbol, "NEW");
    runTask(d.selectSymbol("NEW"));
    // Still the one stream: neither the unlisted symbol nor the active one led to a new
    // subscription.
    EXPECT_EQ(floors.size(), 1u);
    runTask(d.selectSymbol("GLD"));
    EXPECT_EQ(d.contract()->symbol, "GLD");
    // The chart's tick follows the contract: 0.1 is the tick GLD was listed with above.
    EXPECT_EQ(d.chart().tickSize(), 0.1);
}

TEST_F(SymbolDeskTest, WithoutTheWantedSymbolTheFirstContractIsActivated) {
    auto& d = open("NONE");
    ASSERT_TRUE(d.contract());
    EXPECT_EQ(d.contract()->symbol, "CLD");
    // A contract alone does not make the desk live; no frame has arrived yet.
    EXPECT_EQ(d.status(), FeedStatus::connecting);
}

TEST_F(SymbolDeskTest, FramesSetTheTouchBookDayFiguresAndStatus) {
    auto& d = open();
    auto snapshot = marketFrame("snapshot");
    snapshot.book =
        api::BookWire{.bidPrices = {99.9}, .bidSizes = {5}, .askPrices = {100.1}, .askSizes = {7}};
    snapshot.dayHigh = 105.0;
    snapshot.dayLow = 95.0;
    snapshot.dayVolume = 1234;
    sendMarket(snapshot);
    EXPECT_EQ(d.last(), 100.0);
    EXPECT_EQ(d.bid(), 99.9);
    EXPECT_EQ(d.ask(), 100.1);
    ASSERT_TRUE(d.book.value());
    EXPECT_EQ(d.book.value()->asks.at(0).size, 7.0);
    EXPECT_EQ(d.dayStats(), (app::terminal::DayStats{105.0, 95.0, 1234}));
    EXPECT_EQ(d.lastFrameAt(), clock.nowMilliseconds());

    // A bad touch keeps the old one but takes the last price.
    struct Case {
        double last, bid, ask;
        double wantLast;
    };
    // The rows run on one desk, so each starts from the last price the row before left. They are a
    // zero bid, a bid of 103.0 above an ask of 102.5, a NaN last and bid, and an infinite ask. Bid
    // and ask are taken as a pair: the good ask of 104.0 is not used beside a NaN bid. The NaN
    // last leaves 102.0 from the second row in place.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{101.0, 0.0, 100.5, 101.0}, Case{102.0, 103.0, 102.5, 102.0},
                         Case{nan, nan, 104.0, 102.0},
                         Case{103.0, 99.0, std::numeric_limits<double>::infinity(), 103.0}}) {
        sendMarket(marketFrame("update", c.last, c.bid, c.ask));
        EXPECT_EQ(d.last(), c.wantLast);
        EXPECT_EQ(d.bid(), 99.9);
        EXPECT_EQ(d.ask(), 100.1);
    }

    // A heartbeat changes last, touch and frame time only.
    clock.advance(1s);
    auto heartbeat = marketFrame("heartbeat", 104.0, 103.9, 104.1);
    // The heartbeat carries a book, day figures and prints on purpose, all different from what the
    // desk holds, so that taking one of them over would show below.
    heartbeat.book = api::BookWire{};
    heartbeat.dayHigh = 1.0;
    heartbeat.dayLow = 1.0;
    heartbeat.dayVolume = 1;
    heartbeat.prints = printWires(3, 0);
    const auto bookBefore = d.book.value();
    sendMarket(heartbeat);
    EXPECT_EQ(d.last(), 104.0);
    EXPECT_EQ(d.bid(), 103.9);
    EXPECT_EQ(d.book.value(), bookBefore);
    // The snapshot's volume, not the 1 the heartbeat carried.
    EXPECT_EQ(d.dayStats()->volume, 1234);
    EXPECT_TRUE(d.prints.value()->empty());
    EXPECT_EQ(d.lastFrameAt(), clock.nowMilliseconds());
    EXPECT_EQ(d.status(), FeedStatus::live);
}

// The frame time tells that the stream is alive, so a frame of another symbol counts for it.
// Prices and status belong to the active contract: last stays at 0.0 and the desk goes on
// connecting.
TEST_F(SymbolDeskTest, AnotherSymbolsFrameOnlyRefreshesTheFrameTime) {
    auto& d = open();
    clock.advance(2s);
    sendMarket(marketFrame("update", 50.0, 49.0, 51.0, "GLD"));
    EXPECT_EQ(d.lastFrameAt(), clock.nowMilliseconds());
    EXPECT_EQ(d.last(), 0.0);
    EXPECT_FALSE(d.bid());
    // Lets pending work run first, so a status change that comes late would be caught too.
    clock.settle();
    EXPECT_EQ(d.status(), FeedStatus::connecting);
}

TEST_F(SymbolDeskTest, PrintsKeepTheNewestTwoHundred) {
    auto& d = open();
    auto snapshot = marketFrame("snapshot");
    // 150 prints timed 1000 to 1149; the desk turns them round, so the front one is 1149.
    snapshot.prints = printWires(150, 1000);
    sendMarket(snapshot);
    ASSERT_EQ(d.prints.value()->size(), 150u);
    EXPECT_EQ(d.prints.value()->front().timeMs, 1149) << "newest first";

    // An update with an empty print list must not be read as "no prints": only a snapshot replaces
    // the list, as the end of this test shows.
    auto empty = marketFrame();
    empty.prints = std::vector<api::PrintWire>{};
    const auto before = d.prints.value();
    sendMarket(empty);
    EXPECT_EQ(d.prints.value(), before) << "an empty update changes nothing";

    auto more = marketFrame();
    // 100 newer prints, 5000 to 5099, go in front of the 150 held. Of the 250 the newest 200 stay:
    // indexes 0 to 99 are the new ones, 100 to 199 are 1149 down to 1050, and the oldest fifty,
    // 1049 to 1000, fall off.
    more.prints = printWires(100, 5000);
    sendMarket(more);
    const auto& prints = *d.prints.value();
    ASSERT_EQ(prints.size(), 200u);
    EXPECT_EQ(prints[0].timeMs, 5099);
    EXPECT_EQ(prints[99].timeMs, 5000);
    EXPECT_EQ(prints[100].timeMs, 1149);
    EXPECT_EQ(prints[199].timeMs, 1050);
    EXPECT_EQ(prints[0].aggressor, market::Aggressor::sell);
    EXPECT_EQ(prints[0].size, 1.0);

    // A snapshot states the whole list, so an empty one clears the prints where an empty update
    // left them alone.
    auto emptySnapshot = marketFrame("snapshot");
    emptySnapshot.prints = std::vector<api::PrintWire>{};
    sendMarket(emptySnapshot);
    EXPECT_TRUE(d.prints.value()->empty());
}

TEST_F(SymbolDeskTest, MinuteBarsReachTheSeries) {
    // Has to be set before the desk opens, since opening loads the first history page.
    historyBars = bars(10, clock.nowMilliseconds());
    auto& d = open();
    ASSERT_EQ(d.series()->length(), 10);
    EXPECT_FALSE(d.historyLoading());
    // Integer division drops the seconds, which gives the start of the current minute, the time a
    // minute bar is known by.
    const std::int64_t now = clock.nowMilliseconds() / kMinute * kMinute;
    auto update = marketFrame();
    update.bars = {
        {.symbol = "CLD", .timeMs = now, .open = 1, .high = 2, .low = 1, .close = 2, .volume = 3}};
    sendMarket(update);
    ASSERT_EQ(d.series()->length(), 11);
    EXPECT_EQ(d.series()->close(10), 2.0);
    // Same bar time, new close: the bar at index 10 goes from 2.0 to 1.5 and the length stays 11.
    // A second bar for one minute would shift the ones after it.
    update.bars[0].close = 1.5;
    sendMarket(update);
    ASSERT_EQ(d.series()->length(), 11) << "the same minute folds into the last bar";
    EXPECT_EQ(d.series()->close(10), 1.5);
    EXPECT_EQ(d.status(), FeedStatus::live);
}

TEST_F(SymbolDeskTest, StaleAfterTwentySecondsAndResubscribeBackOff) {
    auto& d = open();
    // Longer than the 20 s limit, but no frame has come, so there is no live state that could go
    // stale.
    clock.advance(30s);
    EXPECT_EQ(d.status(), FeedStatus::connecting) << "never stale while connecting";
    sendMarket(marketFrame());
    EXPECT_EQ(d.status(), FeedStatus::live);
    clock.advance(19s);
    EXPECT_EQ(d.status(), FeedStatus::live);
    // 19 s and 6 s make 25 s since the last frame, past the limit of 20 s.
    clock.advance(6s);
    EXPECT_EQ(d.status(), FeedStatus::stale);

    // Drops retry after 2, 4 and 8 s; a frame of the new stream starts over.
    const auto dropAndWait = [&](std::chrono::milliseconds expected) {
        const std::size_t streams = floors.size();
        floors.back()->addError(std::make_exception_ptr(core::StateError("gone")));
        clock.settle();
        EXPECT_EQ(d.status(), FeedStatus::disconnected);
        EXPECT_EQ(d.loadError(), "Connection lost; reconnecting");
        clock.advance(expected - 1ms);
        EXPECT_EQ(floors.size(), streams) << expected.count();
        clock.advance(1ms);
        EXPECT_EQ(floors.size(), streams + 1) << expected.count();
        EXPECT_EQ(d.status(), FeedStatus::connecting);
    };
    // A new stream by itself does not reset the delay. No frame arrives between these drops, so
    // the wait doubles from 2 s to 4 s to 8 s, and the frame after them brings it back to 2 s.
    dropAndWait(2s);
    dropAndWait(4s);
    dropAndWait(8s);
    sendMarket(marketFrame());
    EXPECT_FALSE(d.loadError());
    dropAndWait(2s);

    // An old stream's drop or frame changes nothing.
    const int before = notified;
    floors.front()->add(marketFrame("update", 1.0, 0.5, 1.5));
    floors.front()->close();
    clock.settle();
    EXPECT_EQ(notified, before);
    EXPECT_EQ(d.status(), FeedStatus::connecting);
}

TEST_F(SymbolDeskTest, DelistedDropsTheStreamAndReloadsTheCatalog) {
    auto& d = open();
    sendMarket(marketFrame());
    const int fetches = catalogFetches;
    // GLD is not the desk's contract, yet a delisted frame counts whatever its symbol: the
    // contract list has changed, so the desk lets go of its stream and fetches the list again.
    // Compare an ordinary frame of another symbol, which only refreshes the frame time.
    auto delisted = marketFrame("delisted", 0, 0, 0, "GLD");
    delisted.catalogEpoch = 7;
    sendMarket(delisted);
    EXPECT_FALSE(floors.front()->hasListener());
    clock.advance(1s);
    EXPECT_GT(catalogFetches, fetches);
    // CLD is still listed: the desk subscribes again.
    EXPECT_EQ(floors.size(), 2u);
    EXPECT_EQ(d.contract()->symbol, "CLD");
}

TEST_F(SymbolDeskTest, HistoryRetriesAndLateRepliesAreDropped) {
    historyFails = true;
    auto& d = open();
    ASSERT_EQ(exchange.callsTo("exchange/history").size(), 1u);
    EXPECT_EQ(d.loadError().value_or(QString()).toStdString(),
              "Could not load the history: The exchange could not take that request");
    EXPECT_FALSE(d.historyLoading());
    const auto request =
        api::ExchangeHistoryRequest::fromBuffer(exchange.callsTo("exchange/history")[0].body);
    EXPECT_EQ(request.limit, 2200);
    EXPECT_EQ(request.intervalMinutes, 1);
    // The waits double: 3 s, 6 s, then 12 s for the call that succeeds. One call came from
    // opening, so the counts run from 1 to 4.
    clock.advance(3s);
    EXPECT_EQ(exchange.callsTo("exchange/history").size(), 2u);
    clock.advance(6s);
    EXPECT_EQ(exchange.callsTo("exchange/history").size(), 3u) << "3 s, then 6 s";
    historyFails = false;
    historyBars = bars(5, clock.nowMilliseconds());
    clock.advance(12s);
    EXPECT_EQ(exchange.callsTo("exchange/history").size(), 4u);
    EXPECT_FALSE(d.loadError());
    EXPECT_EQ(d.series()->length(), 5);

    // A reply after an interval change is dropped and leaves loading on.
    exchange.holding.insert("exchange/history");
    runTask(d.selectSymbol("GLD"));
    sendMarket(marketFrame("update", 50.0, 49.9, 50.1, "GLD"));
    EXPECT_EQ(d.status(), FeedStatus::connecting) << "a page loads on a live stream";
    // The task is kept instead of run to its end here, since its reply is held. The first held
    // call is GLD's page, the second the 5-minute page that replaces it.
    auto later = d.setTimeframe({market::IntervalUnit::minute, 5});
    ASSERT_EQ(exchange.held.size(), 2u);
    // Ends the holding for later calls; the two calls already held still wait for their replies.
    exchange.holding.clear();
    api::ExchangeHistoryResponse old;
    old.value = bars(3, clock.nowMilliseconds());
    exchange.held[0].complete(old.writeToBuffer());
    clock.settle();
    // The late page has three bars but belongs to the old interval. Had the desk taken it, loading
    // would be off and the chart would show bars of the wrong interval.
    EXPECT_TRUE(d.historyLoading());
    exchange.held[1].complete(api::ExchangeHistoryResponse{}.writeToBuffer());
    runTask(std::move(later));
    EXPECT_FALSE(d.historyLoading());
    // No frame was sent since the one during loading: the desk kept back the live status until the
    // page was in.
    EXPECT_EQ(d.status(), FeedStatus::live);

    // Weeks, ticks and seconds are refused.
    runTask(d.setTimeframe({market::IntervalUnit::week, 1}));
    runTask(d.setTimeframe({market::IntervalUnit::tick, 10}));
    // A refused timeframe leaves the one in use unchanged.
    EXPECT_EQ(d.timeframe(), (market::Timeframe{market::IntervalUnit::minute, 5}));
}

TEST_F(SymbolDeskTest, AfterDisposeNothingNotifies) {
    // Keeps the first history page open past the dispose, so that its reply can arrive late.
    exchange.holding.insert("exchange/history");
    auto& d = open();
    auto* stream = floors.back().get();
    d.dispose();
    const int before = notified;
    // After the dispose come a frame, a stream error, a history reply and a lost connection. None
    // may notify, and the 60 s would give a retry timer time to open a second stream.
    stream->add(marketFrame());
    stream->addError(std::make_exception_ptr(core::StateError("late")));
    exchange.held[0].complete(api::ExchangeHistoryResponse{}.writeToBuffer());
    connection.add(false);
    clock.advance(60s);
    EXPECT_EQ(notified, before);
    EXPECT_EQ(floors.size(), 1u);
    // The clock runs on after the desk is destroyed: a timer it left behind would fire into freed
    // memory here.
    desk.reset();
    clock.advance(60s);
}

// A place the server holds past the 20 s time-out: the same order pressed again carries the same
// idempotency key, so the server can answer the first call; another quantity gets a new key.
TEST_F(SymbolDeskTest, ARetriedOrderAfterATimeOutKeepsItsKey) {
    HttpTestServer http;
    // The server takes the request and holds its answer, so the call can end only through the
    // client's time-out.
    http.route("/rpc/exchange/place", HttpReply::held());
    api::Client client(http.url().toString(), QStringLiteral("test/1"),
                       api::Client::Options{.clock = &clock});
    // Runs before the desk opens, so that its orders go out through this real client. The client
    // shares the test clock, which is what makes the time-out testable without waiting.
    start(client.caller());
    auto& d = open();
    sendMarket(marketFrame());
    const auto timesOut = [&](double qty, qsizetype requests) {
        auto task = d.submitTicket(OrderSide::buy, 20, 40, OrderType::market, qty, {});
        // The request has to reach the server before the clock moves. It travels over a real
        // connection, so advancing at once could end the call with nothing counted at the server.
        EXPECT_TRUE(processEventsUntil(
            [&] { return http.requestsTo("/rpc/exchange/place").size() >= requests; }));
        clock.advance(20s);
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "the place should time out";
        } catch (const broker::BrokerException& error) {
            // After a time-out nobody knows whether the server took the order. The error must say
            // so, unlike a plain refusal.
            EXPECT_TRUE(error.outcomeUnknown());
        }
    };
    timesOut(1, 1);
    timesOut(1.2, 2);  // the same rounded quantity: the same order
    timesOut(2, 3);
    const auto requests = http.requestsTo("/rpc/exchange/place");
    ASSERT_EQ(requests.size(), 3u);
    // Without this check two missing keys would compare equal below and the test would pass for
    // nothing.
    EXPECT_FALSE(requests[0].header("idempotency-key").isEmpty());
    EXPECT_EQ(requests[1].header("idempotency-key"), requests[0].header("idempotency-key"));
    EXPECT_NE(requests[2].header("idempotency-key"), requests[0].header("idempotency-key"));
    // The desk and the feed belong to the fixture and would outlive the client, which is local to
    // this test. They go first, then the held replies are released and the events left over are
    // run.
    desk.reset();
    feed.reset();
    http.releaseHeld();
    drainEvents();
}

TEST_F(SymbolDeskTest, LostConnectionSessionEndAndTheMergedNotifier) {
    auto& d = open();
    int merged = 0;
    // The desk's market notifier joins two sources: a market frame fires it through the desk, an
    // account frame through the feed.
    const auto mergedHandle = d.market().addListener([&] { ++merged; });
    sendMarket(marketFrame());
    EXPECT_GT(merged, 0) << "the desk notified";
    const int afterDesk = merged;
    feed->quickTicket().setQuickQty(7);
    // The quantity was set on the feed's quick ticket and is read through the chart: both show the
    // same value.
    EXPECT_EQ(d.chart().quickQty(), 7.0);
    send(frame(accountWire(), QStringLiteral("snapshot")));
    EXPECT_GT(merged, afterDesk) << "the feed went live";

    // The connection is reported lost while the stream stays open, so no new subscription is
    // needed and the next frame on the same stream restores the live status.
    connection.add(false);
    clock.settle();
    EXPECT_EQ(d.status(), FeedStatus::disconnected);
    EXPECT_EQ(d.loadError(), "Connection lost; reconnecting");
    sendMarket(marketFrame());
    EXPECT_EQ(d.status(), FeedStatus::live) << "the next frame makes it live again";

    // Signed out: the drop ends the stream for good.
    signingOut.set(true);
    const std::size_t streams = floors.size();
    floors.back()->close();
    clock.advance(60s);
    EXPECT_EQ(d.status(), FeedStatus::disconnected);
    EXPECT_EQ(d.loadError(), "Your session has ended; sign in again");
    EXPECT_EQ(floors.size(), streams);
}

TEST_F(SymbolDeskTest, DayPathKeepsTodaysFiveMinuteCloses) {
    auto& d = open();
    // Dividing and multiplying by the milliseconds of a day gives midnight UTC. The three bars lie
    // five minutes before it, on it and five minutes after; the first is yesterday's, and the one
    // on midnight counts as today's.
    const std::int64_t dayStart = clock.nowMilliseconds() / 86'400'000 * 86'400'000;
    historyBars = {{.symbol = "CLD", .timeMs = dayStart - 300'000, .close = 1.0},
                   {.symbol = "CLD", .timeMs = dayStart, .close = 2.0},
                   {.symbol = "CLD", .timeMs = dayStart + 300'000, .close = 3.0}};
    EXPECT_EQ(runTask(d.dayPath()), (std::vector<double>{2.0, 3.0}));
    const auto request =
        api::ExchangeHistoryRequest::fromBuffer(exchange.callsTo("exchange/history").back().body);
    EXPECT_EQ(request.intervalMinutes, 5);
    // 288 is a full day of five-minute bars: 24 * 60 / 5.
    EXPECT_EQ(request.limit, 288);
    EXPECT_FALSE(request.beforeMs);
}

// --- Orders ---------------------------------------------------------------------------------

class DeskOrdersTest : public SymbolDeskTest {
  protected:
    // Leaves the desk with a touch of 99.9 to 100.1 and a last price of 100.0, the prices the
    // expected brackets below are worked out from.
    DeskOrdersTest() {
        open();
        sendMarket(marketFrame("update", 100.0, 99.9, 100.1));
    }

    // The place request the order sent, or the refusal text.
    std::variant<api::ExchangePlaceRequest, QString> submit(OrderSide side, std::int64_t sl,
                                                            std::int64_t tp, OrderType type,
                                                            double qty,
                                                            SymbolDesk::Prices prices = {}) {
        // Counted before the order, so that a refusal can be shown to have sent nothing and an
        // accepted order to have sent exactly one request.
        const std::size_t before = exchange.callsTo("exchange/place").size();
        try {
            runTask(desk->submitTicket(side, sl, tp, type, qty, std::move(prices)));
        } catch (const broker::BrokerException& error) {
            EXPECT_EQ(exchange.callsTo("exchange/place").size(), before);
            return error.message();
        }
        const auto calls = exchange.callsTo("exchange/place");
        EXPECT_EQ(calls.size(), before + 1);
        return api::ExchangePlaceRequest::fromBuffer(calls.back().body);
    }
};

TEST_F(DeskOrdersTest, SubmitTicketTable) {
    using P = SymbolDesk::Prices;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A row with a refusal text must be refused; without one it must be sent. An optional price
    // left out must be missing from the request too. Mind the order: the ticks going in are stop
    // loss then take profit, the prices coming out take profit then stop loss.
    struct Case {
        const char* name;
        OrderSide side;
        std::int64_t sl, tp;
        OrderType type;
        double qty;
        P prices;
        std::optional<QString> refused;
        std::int64_t sentQty = 1;
        std::optional<double> price, takeProfit, stopLoss;
    };
    // With a tick of 0.01 the limit of 100.004 goes out as 100.0, and 40 and 20 ticks give 100.4
    // and 99.8 for a buy, 99.6 and 100.2 for a sell. The market buy counts from the ask, 100.1 +
    // 0.1 = 100.2, and the market sell from the bid, 99.9 + 0.1 = 100.0. Zero ticks mean no
    // bracket.
    const Case cases[] = {
        {"0.4", OrderSide::buy, 0, 0, OrderType::market, 0.4, {}, "Quantity must be at least 1"},
        {"0.5", OrderSide::buy, 0, 0, OrderType::market, 0.5, {}, {}, 1},
        {"1.49", OrderSide::buy, 0, 0, OrderType::market, 1.49, {}, {}, 1},
        {"2.5", OrderSide::buy, 0, 0, OrderType::market, 2.5, {}, {}, 3},
        {"NaN qty",
         OrderSide::buy,
         0,
         0,
         OrderType::market,
         nan,
         {},
         "Quantity must be at least 1"},
        {"limit buy",
         OrderSide::buy,
         20,
         40,
         OrderType::limit,
         1,
         P{.limitPrice = 100.004},
         {},
         1,
         100.0,
         100.4,
         99.8},
        {"limit sell",
         OrderSide::sell,
         20,
         40,
         OrderType::limit,
         1,
         P{.limitPrice = 100.004},
         {},
         1,
         100.0,
         99.6,
         100.2},
        {"market buy on the ask",
         OrderSide::buy,
         10,
         10,
         OrderType::market,
         1,
         {},
         {},
         1,
         {},
         100.2,
         100.0},
        {"market sell on the bid",
         OrderSide::sell,
         10,
         0,
         OrderType::market,
         1,
         {},
         {},
         1,
         {},
         {},
         100.0},
        {"limit without its price", OrderSide::buy, 0, 0, OrderType::limit, 1,
         P{.stopPrice = 100.0}, "A limit order needs a price"},
        {"stop NaN", OrderSide::buy, 0, 0, OrderType::stop, 1, P{.stopPrice = nan},
         "A stop order needs a price"},
        {"limit 0", OrderSide::buy, 0, 0, OrderType::limit, 1, P{.limitPrice = 0.0},
         "A limit order needs a price"},
        {"stop negative", OrderSide::sell, 0, 0, OrderType::stop, 1, P{.stopPrice = -5.0},
         "A stop order needs a price"},
        {"stop sell",
         OrderSide::sell,
         0,
         30,
         OrderType::stop,
         2,
         P{.stopPrice = 98.0},
         {},
         2,
         98.0,
         97.7,
         {}},
    };
    for (const Case& c : cases) {
        const auto outcome = submit(c.side, c.sl, c.tp, c.type, c.qty, c.prices);
        if (c.refused) {
            ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.name;
            EXPECT_EQ(std::get<QString>(outcome), *c.refused) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<api::ExchangePlaceRequest>(outcome))
            << c.name << ": " << std::get<QString>(outcome).toStdString();
        const auto& sent = std::get<api::ExchangePlaceRequest>(outcome);
        EXPECT_EQ(sent.symbol, "CLD") << c.name;
        EXPECT_EQ(sent.side, broker::orderSideName(c.side)) << c.name;
        EXPECT_EQ(sent.kind, broker::orderTypeName(c.type)) << c.name;
        EXPECT_EQ(sent.qty, c.sentQty) << c.name;
        EXPECT_EQ(sent.price, c.price) << c.name;
        EXPECT_EQ(sent.takeProfit, c.takeProfit) << c.name;
        EXPECT_EQ(sent.stopLoss, c.stopLoss) << c.name;
    }
}

TEST_F(DeskOrdersTest, ReferencePriceFallsBackToLastThenRefuses) {
    // A new contract: no touch yet.
    runTask(desk->selectSymbol("GLD"));
    // A touch of zeros is not taken, which leaves the last price of 50.0 as the reference: 10
    // ticks of 0.1 above it is 51.0.
    sendMarket(marketFrame("update", 50.0, 0.0, 0.0, "GLD"));
    auto sent = submit(OrderSide::buy, 0, 10, OrderType::market, 1);
    ASSERT_TRUE(std::holds_alternative<api::ExchangePlaceRequest>(sent));
    EXPECT_EQ(std::get<api::ExchangePlaceRequest>(sent).takeProfit, 51.0);
    // No frame has come for SLV. GLD's last price must not serve for it, so an order with a
    // bracket is refused.
    runTask(desk->selectSymbol("SLV"));
    EXPECT_EQ(std::get<QString>(submit(OrderSide::buy, 0, 10, OrderType::market, 1)),
              "No price for SLV yet");
    sent = submit(OrderSide::buy, 0, 0, OrderType::market, 1);
    ASSERT_TRUE(std::holds_alternative<api::ExchangePlaceRequest>(sent));
    const auto& bare = std::get<api::ExchangePlaceRequest>(sent);
    EXPECT_FALSE(bare.price || bare.takeProfit || bare.stopLoss) << "no brackets, no prices";
}

TEST_F(DeskOrdersTest, TheBotLockComesBeforeTheQuantity) {
    // The quantity of 0 below would be refused as well, so the text shows which check runs first.
    feed->botMarks.set(feed->botMarks.value().lock("CLD"));
    EXPECT_EQ(std::get<QString>(submit(OrderSide::buy, 0, 0, OrderType::market, 0)),
              "managed by your bot");
}

TEST_F(DeskOrdersTest, PricesAndDefaults) {
    EXPECT_EQ(desk->marketableLimit(OrderSide::buy), 100.1);
    EXPECT_EQ(desk->marketableLimit(OrderSide::sell), 99.9);
    // Changing the contract drops the old touch: CLD's bid of 99.9 must not price an order for
    // GLD.
    runTask(desk->selectSymbol("GLD"));
    try {
        desk->marketableLimit(OrderSide::sell);
        ADD_FAILURE();
    } catch (const broker::BrokerException& error) {
        EXPECT_EQ(error.message(), "No live bid for GLD yet");
    }
    EXPECT_EQ(desk->quickTpTicks(), 40);
    EXPECT_EQ(desk->quickSlTicks(), 20);

    runTask(desk->setTimeframe({market::IntervalUnit::minute, 15}));
    broker::TrailPlan ticks;
    // A plan that trails by ticks needs no bars and comes back unchanged. One that trails by ATR
    // gets the chart's interval, here 15 minutes, so that it names the bars its distance is
    // measured on.
    EXPECT_EQ(desk->armable(ticks), ticks);
    broker::TrailPlan atr;
    atr.distance = broker::TrailDistance::atr;
    EXPECT_EQ(desk->armable(atr).interval, "15");

    // GLD is the active contract, but it has no mark until its first frame.
    EXPECT_EQ(desk->markForSymbol("GLD"), std::nullopt);
    sendMarket(marketFrame("update", 50.0, 49.9, 50.1, "GLD"));
    EXPECT_EQ(desk->markForSymbol("GLD"), 50.0);
    broker::Position flat{.symbol = "GLD", .qty = 0.0};
    // The figure is set to show that it is not passed on: a position of quantity 0 has no open
    // profit, whatever the field says.
    flat.unrealizedPnl = 12.0;
    EXPECT_EQ(desk->unrealizedPnl(flat), std::nullopt);
}

TEST_F(SymbolDeskTest, ChartAtrUsesTheNewestCompletedBars) {
    auto& d = open();
    // The desk opens on CLD, and selecting the active symbol does nothing. Each round therefore
    // picks another symbol, and CLD can come back last.
    const char* symbols[] = {"GLD", "SLV", "CLD"};
    int round = 0;
    for (const int n : {600, 2, 1}) {
        historyBars = bars(n, clock.nowMilliseconds());
        std::vector<market::Bar> all;
        for (const auto& wire : historyBars) {
            all.push_back({wire.timeMs, wire.open, wire.high, wire.low, wire.close, 0.0});
        }
        runTask(d.selectSymbol(symbols[round++]));  // each activation loads a page
        ASSERT_EQ(d.series()->length(), n);
        // The newest bar is still forming and is left out; of the rest at most 500 count. For 600
        // bars this starts at 99 and uses 99 to 598, for 2 bars it uses the first one, and for 1
        // bar nothing is left, so there is no ATR.
        const int from = std::max(0, n - 1 - 500);
        const std::vector<market::Bar> used(all.begin() + from, all.end() - 1);
        EXPECT_EQ(d.chartAtr(1), n < 2 ? std::nullopt : broker::wilderAtr(used, 1)) << n;
    }
}

}  // namespace
}  // namespace pm::test
