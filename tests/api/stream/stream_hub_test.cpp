// The stream hub over a real session and our loopback server: floor, account and chat streams,
// their snapshot / update / heartbeat rhythm on the fake clock, prices in price units, prints
// across reconnects, delisting, refusals and the catalog's tick sizes.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include "api/client_exceptions.h"
#include "api/runtime/pb_enum.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/random.h"
#include "stream_wire.h"
#include "support/run_task.h"
#include "support/ws_test_server.h"

namespace {

using namespace pm::api;
using namespace std::chrono_literals;
namespace wire = pm::test::wire;
using pm::test::processEventsUntil;
using pm::test::WsTestServer;

// Records everything one stream delivers, so a test can compare it afterwards. The callbacks hold
// this object's address, so a Collector must stay where it is once listen() has run. The
// subscription is declared last and is therefore destroyed first, before the vectors the callbacks
// write into.
template <typename Frame>
struct Collector {
    std::vector<Frame> frames;
    std::vector<QString> errors;
    bool done = false;
    pm::core::StreamSubscription subscription;

    // Frames, errors and the end are recorded apart, because a stream can report an error and then
    // also end; the refusal and unauthorized tests check both.
    void listen(const pm::core::Stream<Frame>& stream) {
        subscription = stream.listen([this](const Frame& f) { frames.push_back(f); },
                                     [this](std::exception_ptr e) {
                                         // An exception_ptr can only be inspected by rethrowing
                                         // it. The client's own exception gives its message as a
                                         // QString; other standard exceptions fall back to what().
                                         // Anything else would escape the callback.
                                         try {
                                             std::rethrow_exception(e);
                                         } catch (const CorvaneClientException& c) {
                                             errors.push_back(c.message());
                                         } catch (const std::exception& other) {
                                             errors.push_back(QString::fromUtf8(other.what()));
                                         }
                                     },
                                     [this] { done = true; });
    }
    // Gives the order of frame kinds as one list, so a single comparison catches a missing, extra
    // or misplaced frame.
    std::vector<QString> kinds() const {
        std::vector<QString> out;
        for (const Frame& f : frames) {
            out.push_back(f.kind);
        }
        return out;
    }
};

// The tick size is the price of one tick: at 0.25, a wire price of 400 ticks comes out as 100.0.
// All other contract fields keep their defaults.
ContractWire contract(const QString& symbol, double tickSize) {
    ContractWire c;
    c.symbol = symbol;
    c.tickSize = tickSize;
    return c;
}

class StreamHubTest : public ::testing::Test {
  protected:
    // Builds from the bottom up: catalog, server handler, session, then the hub, which takes a raw
    // pointer to the session. Nothing is subscribed here; each test starts its own streams.
    void SetUp() override {
        // Equal to the default epoch of market(), so the usual market snapshot does not by itself
        // announce a newer catalog.
        catalog.epoch = 1;
        catalog.contracts = {contract(QStringLiteral("CLD"), 0.25),
                             contract(QStringLiteral("GLD"), 0.01)};
        // The server welcomes every hello.
        server.setBinaryHandler([this](WsTestServer& s, int connection, const QByteArray& bytes) {
            if (wire::readClientFrame(bytes).kind == wire::ClientFrame::Kind::hello) {
                s.sendBinary(wire::welcome(welcomeEpoch), connection);
            }
        });
        StreamSessionOptions options;
        options.url = server.url(QStringLiteral("/v2/stream"));
        options.clientName = QStringLiteral("test/1");
        options.tokenProvider = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("tok"));
        };
        options.refresher = []() -> QCoro::Task<bool> { co_return true; };
        // The session gets plain pointers to the fixture's clock and random source, so both must
        // outlive it.
        options.clock = &clock;
        options.random = random.get();
        session = std::make_unique<StreamSession>(std::move(options));

        LegacyStreamHubOptions hubOptions;
        hubOptions.session = session.get();
        hubOptions.clock = &clock;
        hubOptions.catalogLoader = [this]() -> QCoro::Task<CatalogWire> {
            // Counted before the coroutine suspends, so catalogCalls tells how many loads were
            // started, including those that fail or are still under way.
            ++catalogCalls;
            // Answer from the event loop, as a real call would.
            co_await QCoro::sleepFor(0ms);
            // The flag and the catalog are read after the suspension. A test that changes either
            // while a load is pending therefore changes what that load returns.
            if (catalogFails) {
                throw std::runtime_error("catalog down");
            }
            // Hands out a copy, so later edits to the fixture's catalog reach the hub only through
            // a new load.
            co_return CatalogWire(catalog);
        };
        hub = std::make_unique<LegacyStreamHub>(std::move(hubOptions));
    }

    // The hub goes first because it holds a raw pointer to the session.
    void TearDown() override {
        hub.reset();
        session.reset();
    }

    // Describes each client frame as a short line such as "sub:market", which keeps expected
    // sequences readable.
    std::vector<QString> sent(int connection = -1) const {
        return wire::describeAll(server.binaryMessages(connection));
    }

    // Finds the line anywhere in what was sent, so it says nothing about order; tests that care
    // about order compare sent() as a whole. After a reconnect, pass the new connection's index so
    // that a line from the old socket cannot satisfy the check.
    bool hasSent(const QString& line, int connection = -1) const {
        const auto all = sent(connection);
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    // Runs the event loop for up to 10 s of real time and leaves the fake clock alone, so anything
    // driven by a timer needs clock.advance() first. The default argument takes the caller's line,
    // which makes a failure point at the test. A failed ASSERT here returns only from this helper,
    // and the test body carries on.
    void waitFor(const std::function<bool()>& condition, int line = __builtin_LINE()) {
        ASSERT_TRUE(processEventsUntil(condition, 10s)) << "waiting at line " << line;
    }

    // Steps the cadence until the condition holds: frames from the socket may land between steps.
    void advanceUntil(const std::function<bool()>& condition, int line = __builtin_LINE()) {
        // At most 40 steps of 250 ms, which is 10 s of fake time. Stepping stops once the
        // condition holds, so the clock moves no further than needed.
        for (int i = 0; i < 40 && !condition(); ++i) {
            clock.advance(250ms);
            processEventsUntil(condition, 25ms);
        }
        // What the last steps sent gets the time a busy machine takes to bring it.
        ASSERT_TRUE(processEventsUntil(condition, 10s)) << "stepping at line " << line;
    }

    void settle() {
        // The condition is never true, so this runs the event loop for the full 40 ms of real
        // time. Tests use it to let sent frames arrive before the clock moves, or to give an
        // unwanted frame the chance to show up.
        processEventsUntil([] { return false; }, 40ms);
    }

    // The usual market: CLD and GLD, in ticks.
    QByteArray market(std::int64_t seq, std::int64_t epoch = 1) {
        // The first number of a row is the last price and the fourth is the day's open: for CLD,
        // 400 and 390 ticks at 0.25 become 100.0 and 97.5.
        return wire::marketSnapshot(seq, epoch,
                                    {{QStringLiteral("CLD"), 400, 399, 401, 390},
                                     {QStringLiteral("GLD"), 10050, 10049, 10051, 10000}});
    }

    WsTestServer server;
    // Starts at 01:00 UTC on day 20000 after the Unix epoch: one hour (3,600,000 ms) past
    // kMidnight. Bars a few minutes after kMidnight are thus today's, and those before it
    // yesterday's.
    pm::core::FakeClock clock{86'400'000LL * 20000 + 3'600'000};
    // Fixed values in place of real randomness keep the session repeatable; the reconnect tests
    // rely on that when they advance the clock by exactly 125 ms and 500 ms.
    std::unique_ptr<pm::core::RandomSource> random =
        pm::core::RandomSource::fixed({0x80000000u, 0});
    // Declared after the server, clock and random source, so the session and hub are destroyed
    // before the things they use, even if TearDown did not run.
    std::unique_ptr<StreamSession> session;
    std::unique_ptr<LegacyStreamHub> hub;
    CatalogWire catalog;
    int catalogCalls = 0;
    bool catalogFails = false;
    std::int64_t welcomeEpoch = 1;
};

// 20000 whole days of 86,400,000 ms each, so it falls exactly on a day boundary.
const std::int64_t kMidnight = 86'400'000LL * 20000;  // a UTC midnight

// The reference state of CLD, with all prices in ticks. Tests copy it and change only the part
// they are about, so a new value here shifts expected numbers in many of them.
wire::SymbolState cldState() {
    wire::SymbolState s;
    s.last = 400;
    s.bid = 399;
    s.ask = 401;
    // A bar is time, open, high, low, close and volume. These two are completed; the one in
    // progress is held separately in s.bar.
    s.bars = {{kMidnight, 396, 402, 395, 400, 10}, {kMidnight + 60'000, 400, 401, 398, 399, 5}};
    s.bar = wire::Bar{kMidnight + 120'000, 399, 400, 399, 400, 2};
    s.prints = {{kMidnight + 1000, 399, 1, true}, {kMidnight + 2000, 400, 2, false}};
    // Levels are out of price order on purpose, and one has size 0, so the tests can see both the
    // sorting and the handling of empty levels.
    s.bids = {{399, 5}, {397, 0}, {398, 7}};
    s.asks = {{402, 1}, {401, 3}};
    // Day high, day low and day volume: 402 and 395 ticks become 100.5 and 98.75, while the volume
    // of 17 is not scaled.
    s.stats = wire::Stats{402, 395, 17};
    return s;
}

TEST_F(StreamHubTest, FloorSnapshotCarriesTheBookInPriceUnits) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:symbol/CLD") && hasSent("sub:market"); });
    // Compares the whole list, so it also fixes the order: the hello first, then the symbol, then
    // the market.
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:symbol/CLD", "sub:market"}));
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 7, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });

    const MarketFrameWire& f = floor.frames.front();
    EXPECT_EQ(f.kind, QStringLiteral("snapshot"));
    EXPECT_EQ(f.symbol, QStringLiteral("CLD"));
    // 400, 399 and 401 ticks times 0.25.
    EXPECT_EQ(f.last, 100.0);
    EXPECT_EQ(f.bid, 99.75);
    EXPECT_EQ(f.ask, 100.25);
    ASSERT_EQ(f.bars.size(), 3u) << "two completed bars and the one in progress";
    EXPECT_EQ(f.bars[0].symbol, QStringLiteral("CLD"));
    EXPECT_EQ(f.bars[0].open, 99.0);
    EXPECT_EQ(f.bars[0].high, 100.5);
    EXPECT_EQ(f.bars[0].volume, 10);
    // The bar in progress comes last, after the completed ones.
    EXPECT_EQ(f.bars[2].timeMs, kMidnight + 120'000);
    ASSERT_TRUE(f.book.has_value());
    // Sorted best first: bids fall (399, 398, 397 ticks) and asks rise (401, 402), whatever order
    // the server used.
    EXPECT_EQ(f.book->bidPrices, (std::vector<double>{99.75, 99.5, 99.25}));
    // Sizes move with their prices: 5, 7, 0 belongs to 399, 398, 397. In a snapshot a zero size is
    // an ordinary level; only in a delta does it remove one.
    EXPECT_EQ(f.book->bidSizes, (std::vector<std::int64_t>{5, 7, 0})) << "size 0 is kept";
    EXPECT_EQ(f.book->askPrices, (std::vector<double>{100.25, 100.5}));
    EXPECT_EQ(f.book->askSizes, (std::vector<std::int64_t>{3, 1}));
    ASSERT_TRUE(f.prints.has_value());
    ASSERT_EQ(f.prints->size(), 2u);
    EXPECT_EQ((*f.prints)[1].price, 100.0);
    EXPECT_FALSE((*f.prints)[1].buy);
    EXPECT_EQ(f.dayHigh, std::optional<double>(100.5));
    EXPECT_EQ(f.dayLow, std::optional<double>(98.75));
    EXPECT_EQ(f.dayVolume, std::optional<std::int64_t>(17));
    // Quotes and account belong to the account stream; a floor frame leaves them empty.
    EXPECT_TRUE(f.quotes.empty());
    EXPECT_FALSE(f.account.has_value());
    // Exact equality works because the fake clock has not moved since the test began.
    EXPECT_EQ(f.timeMs, clock.nowMilliseconds());
    EXPECT_EQ(f.catalogEpoch, 1);
}

TEST_F(StreamHubTest, DeltasAreCoalescedToOneUpdatePerCadenceWithOnlyWhatIsNew) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 7, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });

    // One full cadence passes with no new data, so the timer alone must not cause an update.
    clock.advance(250ms);
    settle();
    EXPECT_EQ(floor.frames.size(), 1u) << "nothing changed: no update";

    wire::SymbolState d1;
    d1.last = 404;
    d1.bid = 403;
    d1.ask = 405;
    // The first bar has the time of one the book already holds, with different values, so it would
    // show if it were wrongly accepted.
    d1.bars = {{kMidnight + 60'000, 1, 1, 1, 1, 1}, {kMidnight + 120'000, 399, 400, 399, 400, 3}};
    d1.prints = {{kMidnight + 3000, 404, 1, true}};
    // Three cases in one delta: 397 gets a new size, 399 is removed by size 0, and 396 is a
    // removal of a level the book never had, which must do no harm.
    d1.bids = {{397, 9}, {399, 0}, {396, 0}};
    // The second delta carries the same prices but no bars or levels and a different print, so the
    // merged update must hold prints from both and levels from the first.
    wire::SymbolState d2 = d1;
    d2.bars = {};
    d2.prints = {{kMidnight + 4000, 405, 4, true}};
    d2.bids = {};
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 8, d1));
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 9, d2));
    // Both deltas must have arrived before the clock reaches the next cadence; otherwise they
    // could be split over two updates.
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 2; });
    // Another cadence shows that the changes were sent once and are not repeated.
    clock.advance(250ms);
    settle();
    ASSERT_EQ(floor.frames.size(), 2u);

    const MarketFrameWire& u = floor.frames[1];
    EXPECT_EQ(u.kind, QStringLiteral("update"));
    // 404 ticks times 0.25.
    EXPECT_EQ(u.last, 101.0);
    // The bar at +60 s is not newer than the book's last: dropped; +120 s is new. The delta
    // left out the bar in progress, so the book keeps it.
    ASSERT_EQ(u.bars.size(), 2u);
    EXPECT_EQ(u.bars[0].timeMs, kMidnight + 120'000);
    // Volume 3 is the completed bar from the delta; volume 2 below is the bar in progress of the
    // same minute, kept from the snapshot.
    EXPECT_EQ(u.bars[0].volume, 3);
    EXPECT_EQ(u.bars[1].volume, 2);
    ASSERT_TRUE(u.prints.has_value());
    ASSERT_EQ(u.prints->size(), 2u);
    EXPECT_EQ((*u.prints)[0].qty, 1);
    EXPECT_EQ((*u.prints)[1].qty, 4);
    // After the delta 399 is gone, 398 keeps its 7 and 397 has its new size 9, which gives 99.5
    // and 99.25.
    EXPECT_EQ(u.book->bidPrices, (std::vector<double>{99.5, 99.25}));
    EXPECT_EQ(u.book->bidSizes, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(u.dayVolume, std::optional<std::int64_t>(17)) << "a delta without stats keeps them";
}

TEST_F(StreamHubTest, HeartbeatsOnlyWhenWelcomedAndAfterTheSnapshot) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    // A full heartbeat interval passes while the stream is still waiting for its first data.
    clock.advance(15s);
    settle();
    EXPECT_TRUE(floor.frames.empty()) << "no heartbeat before the snapshot";

    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 7, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });
    server.sendBinary(wire::pong());  // keep the silence timer quiet
    settle();
    clock.advance(15s);
    waitFor([&] { return floor.frames.size() == 2; });
    const MarketFrameWire& beat = floor.frames[1];
    EXPECT_EQ(beat.kind, QStringLiteral("heartbeat"));
    EXPECT_EQ(beat.last, 100.0);
    EXPECT_TRUE(beat.bars.empty());
    EXPECT_FALSE(beat.book.has_value());
    EXPECT_FALSE(beat.prints.has_value());
    EXPECT_FALSE(beat.dayHigh.has_value());
    // Fields without a value must be missing from the JSON altogether, not written as null, so the
    // check looks for the quoted key names.
    const std::string json = beat.toJson().dump();
    for (const char* key : {"\"book\"", "\"prints\"", "\"dayHigh\"", "\"account\""}) {
        EXPECT_EQ(json.find(key), std::string::npos) << key;
    }

    // Without the welcome (socket lost, retry pending) the beat is skipped.
    server.abort();
    // The session must have noticed the loss before the clock moves, or the beat could still count
    // as welcomed.
    waitFor([&] { return !session->welcomed(); });
    // Reconnecting also runs on the fake clock, so the next advance would start it. Refusing
    // connections first keeps the session without a welcome.
    server.setRejectConnections(true);
    clock.advance(15s);
    settle();
    EXPECT_EQ(floor.kinds(), (std::vector<QString>{"snapshot", "heartbeat"}));
}

TEST_F(StreamHubTest, PrintsRunOnAcrossASnapshotAfterAReconnect) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 7, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });

    server.abort(0);
    // Wait for the retry to be scheduled before advancing; moving the clock earlier would not
    // trigger a timer that is not yet set.
    waitFor([&] { return session->hasRetryPending(); });
    clock.advance(125ms);
    waitFor([&] { return hasSent("sub:market", 1) && hasSent("sub:symbol/CLD", 1); });
    // The new snapshot repeats the newest print held and adds two after it.
    wire::SymbolState again = cldState();
    // The book's newest print, 400 ticks at +2000, stands second in this list. It marks where the
    // old tape ends, so only quantities 6 and 7 count as new.
    again.prints = {{kMidnight + 1000, 399, 1, true},
                    {kMidnight + 2000, 400, 2, false},
                    {kMidnight + 2500, 401, 6, true},
                    {kMidnight + 2600, 401, 7, true}};
    server.sendBinary(market(1), 1);
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, again), 1);
    advanceUntil([&] { return floor.frames.size() >= 2; });
    // To the listener the reconnect is invisible: the server's second snapshot is merged into the
    // book and comes out as an update.
    EXPECT_EQ(floor.kinds(), (std::vector<QString>{"snapshot", "update"}))
        << "never a 2nd snapshot";
    const auto& prints = *floor.frames[1].prints;
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].qty, 6);
    EXPECT_EQ(prints[1].qty, 7);
    EXPECT_TRUE(floor.frames[1].bars.size() == 1) << "only the bar in progress is new";

    // A snapshot that does not hold the newest print: only prints newer by time are added.
    server.abort(1);
    waitFor([&] { return session->hasRetryPending(); });
    // The second loss in a row needs a longer wait than the 125 ms of the first.
    clock.advance(500ms);
    waitFor([&] { return hasSent("sub:symbol/CLD", 2); });
    wire::SymbolState third = cldState();
    // The first print has the same time as the newest one held but another price, so it is no
    // match, and it is not later either: dropped. The one at +2700 is later and is added.
    third.prints = {{kMidnight + 2600, 999, 1, true}, {kMidnight + 2700, 402, 8, false}};
    server.sendBinary(market(1), 2);
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, third), 2);
    advanceUntil([&] { return floor.frames.size() >= 3; });
    ASSERT_EQ(floor.frames[2].prints->size(), 1u);
    EXPECT_EQ((*floor.frames[2].prints)[0].qty, 8);
}

TEST_F(StreamHubTest, PrintLimitsOfSnapshotUpdateAndBook) {
    wire::SymbolState many = cldState();
    many.prints.clear();
    for (int i = 0; i < 150; ++i) {
        // Quantities run from 1 to 150 and serve as labels; the newest 100 are therefore 51 to
        // 150.
        many.prints.push_back({kMidnight + i, 400, i + 1, true});
    }
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, many));
    waitFor([&] { return floor.frames.size() == 1; });
    ASSERT_EQ(floor.frames[0].prints->size(), 100u) << "the newest 100";
    EXPECT_EQ(floor.frames[0].prints->front().qty, 51);

    // 1001 more prints: the book keeps 1000; the update carries the newest 200.
    wire::SymbolState delta = cldState();
    delta.bars.clear();
    delta.prints.clear();
    for (int i = 0; i < 1001; ++i) {
        // Quantities run from 1000 to 2000, so the newest 200 are 1801 to 2000. Times start at +10
        // s, after every print of the snapshot.
        delta.prints.push_back({kMidnight + 10'000 + i, 401, 1000 + i, false});
    }
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2, delta));
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 2; });
    const auto& prints = *floor.frames[1].prints;
    ASSERT_EQ(prints.size(), 200u);
    EXPECT_EQ(prints.front().qty, 1801);
    EXPECT_EQ(prints.back().qty, 2000);

    // Book depth: 60 bids show as the best 50.
    wire::SymbolState deep = cldState();
    deep.bars.clear();
    deep.prints.clear();
    deep.bids.clear();
    for (int i = 0; i < 60; ++i) {
        // Adds bids at 300 to 359 ticks. The book still holds 399 and 398, while 397 went with the
        // previous delta, which gave it size 0. That makes 62 levels, and the cut to 50 drops the
        // lowest.
        deep.bids.push_back({300 + i, 1});
    }
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 3, deep));
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 3; });
    ASSERT_EQ(floor.frames[2].book->bidPrices.size(), 50u);
    EXPECT_EQ(floor.frames[2].book->bidPrices.front(), 99.75);  // 399 ticks is still the best
}

TEST_F(StreamHubTest, AFullPrintTapeKeepsTheNewestThousandAcrossManyDeltas) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });
    // Three batches of 700: the tape is trimmed to 1000 after each and its storage compacted
    // on the way; every update still carries the newest 200 of its batch, in order.
    for (int batch = 0; batch < 3; ++batch) {
        wire::SymbolState delta = cldState();
        delta.bars.clear();
        delta.prints.clear();
        for (int i = 0; i < 700; ++i) {
            delta.prints.push_back(
                {kMidnight + 10'000 + batch * 1000 + i, 401, batch * 1000 + i, true});
        }
        server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2 + batch, delta));
        settle();
        clock.advance(250ms);
        // One snapshot plus one update for each batch so far: 2 frames after batch 0, 4 after
        // batch 2.
        waitFor([&] { return floor.frames.size() == static_cast<std::size_t>(2 + batch); });
        const auto& prints = *floor.frames.back().prints;
        ASSERT_EQ(prints.size(), 200u);
        // The last 200 of 700 are the indexes 500 to 699; in batch 1 that is 1500 to 1699.
        EXPECT_EQ(prints.front().qty, batch * 1000 + 500);
        EXPECT_EQ(prints.back().qty, batch * 1000 + 699);
    }
    // A new snapshot whose prints hold none of the book's: only the later ones are added, and
    // the update after it carries just those.
    wire::SymbolState again = cldState();
    // The newest print held is at +12,699 ms (10,000 + 2 * 1000 + 699). The one at +9,000 is older
    // and dropped; the one at +900,000 is later and added.
    again.prints = {{kMidnight + 9'000, 400, 1, true}, {kMidnight + 900'000, 400, 77, false}};
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 10, again));
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 5; });
    ASSERT_EQ(floor.frames.back().prints->size(), 1u);
    EXPECT_EQ(floor.frames.back().prints->front().qty, 77);
}

TEST_F(StreamHubTest, BarsOutOfTimeOrderAreTrimmedAndSentAsInOrder) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    wire::SymbolState mixed = cldState();
    // Today's bar before yesterday's: the trim must find the old bar wherever it stands.
    mixed.bars = {{kMidnight + 60'000, 1, 1, 1, 1, 7}, {kMidnight - 60'000, 1, 1, 1, 1, 8}};
    // Without a bar in progress, the last bar in the list is yesterday's, and that is the one
    // later bars are compared with.
    mixed.bar = std::nullopt;
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, mixed));
    waitFor([&] { return floor.frames.size() == 1; });
    ASSERT_EQ(floor.frames[0].bars.size(), 2u);

    wire::SymbolState delta;
    delta.last = 400;
    // This bar is the newest, so the trim for the new day removes the bar before midnight.
    delta.bars = {{kMidnight + 120'000, 1, 1, 1, 1, 9}};
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2, delta));
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 2; });
    // Newer than the last bar sent (yesterday's, the last in the list): both of today's.
    ASSERT_EQ(floor.frames[1].bars.size(), 2u);
    // Volume 7 was already in the snapshot and is sent again, because it is newer than the last
    // bar of that snapshot; volume 8, yesterday's, is gone.
    EXPECT_EQ(floor.frames[1].bars[0].volume, 7);
    EXPECT_EQ(floor.frames[1].bars[1].volume, 9);
}

TEST_F(StreamHubTest, KeptPricesFollowChangedQuotesLevelsAndTickSizes) {
    // Set before the first stream starts, because the loader copies whatever stands here at the
    // time of the load. With GLD left out, quotes[0] is CLD.
    catalog.contracts = {contract(QStringLiteral("CLD"), 0.25)};
    Collector<AccountFrameWire> account;
    account.listen(hub->exchangeAccount());
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:account"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::accountSnapshot(1, std::nullopt));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return account.frames.size() == 1 && floor.frames.size() == 1; });
    EXPECT_EQ(account.frames[0].quotes[0].last, 100.0);
    EXPECT_EQ(floor.frames[0].book->bidPrices, (std::vector<double>{99.75, 99.5, 99.25}));

    // The same symbols again, CLD moved: its quote is priced anew.
    server.sendBinary(wire::marketSnapshot(2, 1,
                                           {{QStringLiteral("CLD"), 404, 403, 405, 390},
                                            {QStringLiteral("GLD"), 10050, 10049, 10051, 10000}}));
    wire::SymbolState delta = cldState();
    delta.bars.clear();
    delta.prints.clear();
    delta.bids = {{399, 0}, {396, 4}, {400, 1}};  // one removed, one added below, one on top
    delta.asks = {};
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2, delta));
    settle();
    clock.advance(250ms);
    waitFor([&] { return account.frames.size() == 2 && floor.frames.size() == 2; });
    // 404 ticks at 0.25; the day's open stays at 390 ticks, so 97.5.
    EXPECT_EQ(account.frames[1].quotes[0].last, 101.0);
    EXPECT_EQ(account.frames[1].quotes[0].dayOpen, 97.5);
    // From the top: the new 400, then 398 and 397 from the snapshot, then the new 396. The 397
    // level keeps its size 0 because this delta does not mention it.
    EXPECT_EQ(floor.frames[1].book->bidPrices, (std::vector<double>{100.0, 99.5, 99.25, 99.0}));
    EXPECT_EQ(floor.frames[1].book->bidSizes, (std::vector<std::int64_t>{1, 7, 0, 4}));

    // A new catalog epoch with another tick size: once reloaded, quotes and book follow it.
    catalog.epoch = 2;
    catalog.contracts = {contract(QStringLiteral("CLD"), 0.5)};
    // Empty except for the epoch: no price changes, so any new numbers come from the reloaded tick
    // size alone.
    server.sendBinary(wire::marketDelta(3, 2, {}));
    settle();
    // Waits for values instead of a frame count, since updates still priced with the old tick size
    // may come first. The quote expects 404 * 0.5 = 202 from the market, the floor 400 * 0.5 = 200
    // from the symbol's own state.
    advanceUntil([&] {
        return !account.frames.empty() && account.frames.back().quotes.size() == 1 &&
               account.frames.back().quotes[0].last == 202.0 && !floor.frames.empty() &&
               floor.frames.back().book && floor.frames.back().last == 200.0;
    });
    EXPECT_EQ(account.frames.back().quotes[0].dayOpen, 195.0);
    // The same four levels as before, 400, 398, 397 and 396 ticks, now times 0.5.
    EXPECT_EQ(floor.frames.back().book->bidPrices,
              (std::vector<double>{200.0, 199.0, 198.5, 198.0}));
}

TEST_F(StreamHubTest, ANewUtcDayTrimsOlderBarsOnDeltasOnly) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    wire::SymbolState yesterday = cldState();
    yesterday.bars = {{kMidnight - 120'000, 1, 1, 1, 1, 1}, {kMidnight - 60'000, 1, 1, 1, 1, 1}};
    yesterday.bar = std::nullopt;
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, yesterday));
    waitFor([&] { return floor.frames.size() == 1; });
    EXPECT_EQ(floor.frames[0].bars.size(), 2u) << "no trim at a snapshot";

    wire::SymbolState delta;
    delta.last = 400;
    // Half a minute into the new day, while the two bars of the snapshot lie before midnight.
    delta.bar = wire::Bar{kMidnight + 30'000, 400, 400, 400, 400, 1};
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2, delta));
    settle();
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 2; });
    // The bar in progress belongs to the new day: yesterday's bars are gone, and a delta that
    // left out bid and ask set them to 0.
    ASSERT_EQ(floor.frames[1].bars.size(), 1u);
    EXPECT_EQ(floor.frames[1].bars[0].timeMs, kMidnight + 30'000);
    EXPECT_EQ(floor.frames[1].bid, 0.0);
}

TEST_F(StreamHubTest, DelistingSendsTheFinalPriceThenEndsAndUnsubscribes) {
    Collector<MarketFrameWire> one;
    Collector<MarketFrameWire> two;
    one.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    two.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return one.frames.size() == 1 && two.frames.size() == 1; });
    // Final price 410 ticks, which at 0.25 is 102.5.
    server.sendBinary(wire::symbolDelisted(QStringLiteral("CLD"), 2, 410));
    // The clock is not advanced here: the final frame and the end come at once, not at the next
    // cadence.
    waitFor([&] { return one.done && two.done; });
    for (const auto* c : {&one, &two}) {
        ASSERT_EQ(c->frames.size(), 2u);
        const MarketFrameWire& f = c->frames[1];
        EXPECT_EQ(f.kind, QStringLiteral("delisted"));
        EXPECT_EQ(f.last, 102.5);
        // A delisted symbol has no quotes left, so the final price stands in for bid and ask too.
        EXPECT_EQ(f.bid, 102.5);
        EXPECT_EQ(f.ask, 102.5);
        EXPECT_TRUE(c->errors.empty());
    }
    // Both listeners ended, so nobody holds the symbol or the market any longer and both topics
    // are given back.
    waitFor([&] { return hasSent("unsub:symbol/CLD") && hasSent("unsub:market"); });
    EXPECT_FALSE(hub->hasSymbolBook(QStringLiteral("CLD")));
}

TEST_F(StreamHubTest, RefusedSymbolEndsItsFloorStreamsAndReleasesTheMarket) {
    Collector<MarketFrameWire> floor;
    Collector<AccountFrameWire> account;
    floor.listen(hub->exchangeFloor(QStringLiteral("ZZZ")));
    waitFor([&] { return hasSent("sub:market"); });
    // The refusal names the topic as the client sent it. Only the symbol is refused; the market
    // subscription was accepted.
    server.sendBinary(
        wire::subscribeRefused(QStringLiteral("symbol/ZZZ"),
                               static_cast<int>(enumToWire(PbSubscribeRefusal::unknownSymbol))));
    waitFor([&] { return floor.done; });
    // The error carries the topic and the name of the refusal reason, and the stream ends after
    // it.
    EXPECT_EQ(
        floor.errors,
        std::vector<QString>{QStringLiteral("Subscription to symbol/ZZZ refused: unknownSymbol")});
    // The refused stream was the only holder of the market, so its end must release that topic as
    // well.
    waitFor([&] { return hasSent("unsub:market"); });
    EXPECT_FALSE(hub->hasMarketBook());
    EXPECT_EQ(hub->liveStreamCount(), 0);
}

TEST_F(StreamHubTest, CancellingReleasesOnlyWhatNobodyElseHolds) {
    Collector<MarketFrameWire> one;
    Collector<MarketFrameWire> two;
    Collector<AccountFrameWire> account;
    one.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    two.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    account.listen(hub->exchangeAccount());
    waitFor([&] { return hasSent("sub:account"); });
    // Three streams but only one subscription per topic: the second floor stream and the account
    // stream join the books already held.
    EXPECT_EQ(sent(),
              (std::vector<QString>{"hello", "sub:symbol/CLD", "sub:market", "sub:account"}));

    one.subscription.cancel();
    settle();
    // Still the four lines from before, so no unsubscribe was sent.
    EXPECT_EQ(sent().size(), 4u) << "the second floor stream still holds both books";
    two.subscription.cancel();
    waitFor([&] { return hasSent("unsub:symbol/CLD"); });
    settle();
    EXPECT_FALSE(hasSent("unsub:market")) << "the account stream holds the market";
    account.subscription.cancel();
    waitFor([&] { return hasSent("unsub:market") && hasSent("unsub:account"); });
    EXPECT_EQ(hub->liveStreamCount(), 0);
    // With no topic left, the session closes its socket once this much fake time has passed.
    clock.advance(5s);
    ASSERT_TRUE(server.waitForClosed(0));
}

TEST_F(StreamHubTest, AccountFramesCarryTheStateAndThePricedQuotesWithKnownTicks) {
    catalog.contracts = {contract(QStringLiteral("CLD"), 0.25)};  // GLD has no tick size
    Collector<AccountFrameWire> account;
    account.listen(hub->exchangeAccount());
    waitFor([&] { return hasSent("sub:account"); });
    server.sendBinary(market(1));
    // The account is hand-encoded with field 1 as a double, which the hub reads as the cash.
    server.sendBinary(wire::accountSnapshot(1, wire::Writer().float64(1, 1234.5).data()));
    waitFor([&] { return account.frames.size() == 1; });
    const AccountFrameWire& f = account.frames[0];
    EXPECT_EQ(f.kind, QStringLiteral("snapshot"));
    ASSERT_TRUE(f.account.has_value());
    EXPECT_EQ(f.account->cash, 1234.5);
    // The market snapshot lists GLD too, but a quote that cannot be priced is left out, not sent
    // as zero or in raw ticks.
    ASSERT_EQ(f.quotes.size(), 1u);
    EXPECT_EQ(f.quotes[0].symbol, QStringLiteral("CLD"));
    EXPECT_EQ(f.quotes[0].dayOpen, 97.5);

    // An account snapshot without an account: every field at its default.
    server.sendBinary(wire::accountSnapshot(2, std::nullopt));
    settle();
    clock.advance(250ms);
    waitFor([&] { return account.frames.size() == 2; });
    EXPECT_EQ(account.frames[1].kind, QStringLiteral("update"));
    ASSERT_TRUE(account.frames[1].account.has_value());
    EXPECT_EQ(account.frames[1].account->cash, 0.0);

    server.sendBinary(wire::pong());
    settle();
    // Together with the 250 ms above this makes 15 s. The update in between did not restart the
    // heartbeat interval.
    clock.advance(14750ms);  // 15 s after the stream started
    waitFor([&] { return account.frames.size() == 3; });
    EXPECT_EQ(account.frames[2].kind, QStringLiteral("heartbeat"));
    EXPECT_FALSE(account.frames[2].account.has_value());
    EXPECT_TRUE(account.frames[2].quotes.empty());
}

TEST_F(StreamHubTest, AHigherMarketEpochSendsAnUpdateAndReloadsTheTicks) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });
    // Remembered as a base, so the check below is about new loads and not about how many the start
    // needed.
    const int loads = catalogCalls;

    server.sendBinary(wire::marketDelta(2, 0, {}));  // epoch 0: unchanged, nobody cares
    settle();
    clock.advance(250ms);
    settle();
    EXPECT_EQ(floor.frames.size(), 1u);

    // Changed before the delta is sent, so the reload it causes finds the new tick size.
    catalog.epoch = 2;
    catalog.contracts = {contract(QStringLiteral("CLD"), 0.5)};
    server.sendBinary(wire::marketDelta(3, 2, {}));
    settle();
    // The next tick sends the update with the new epoch (still the old tick size) and starts
    // the reload; once it is in, the following tick sends the prices with the new tick size.
    clock.advance(250ms);
    waitFor([&] { return floor.frames.size() == 2 && catalogCalls > loads; });
    EXPECT_EQ(floor.frames[1].kind, QStringLiteral("update"));
    EXPECT_EQ(floor.frames[1].catalogEpoch, 2);
    // Still 400 * 0.25, although the frame already names epoch 2.
    EXPECT_EQ(floor.frames[1].last, 100.0);
    advanceUntil([&] { return floor.frames.size() == 3; });
    // The same 400 ticks, now times 0.5.
    EXPECT_EQ(floor.frames[2].last, 200.0) << "priced with the reloaded tick size";
}

TEST_F(StreamHubTest, ChatRoomForwardsEachFrameAfterItsSnapshot) {
    Collector<ChatFrameWire> chat;
    chat.listen(hub->chatRoom());
    waitFor([&] { return hasSent("sub:chat"); });
    std::vector<wire::ChatItem> ten;
    for (int i = 1; i <= 10; ++i) {
        ten.push_back({i, QStringLiteral("message"), QStringLiteral("m")});
    }
    server.sendBinary(wire::chat(1, QStringLiteral("snapshot"), ten, 5));
    waitFor([&] { return chat.frames.size() == 1; });
    EXPECT_EQ(chat.frames[0].items.size(), 10u);
    EXPECT_EQ(chat.frames[0].online, 5);

    // A held id adds nothing to the book but is still forwarded, at once, without cadence.
    server.sendBinary(wire::chat(2, QStringLiteral("item"), {{3, QStringLiteral("message")}}));
    std::vector<wire::ChatItem> more;
    for (int i = 11; i <= 260; ++i) {
        more.push_back({i});
    }
    // Carries an online count of 6, which the late listener must not see later on.
    server.sendBinary(wire::chat(3, QStringLiteral("item"), more, 6));
    // The last argument is the id of the deleted item, here the newest one.
    server.sendBinary(wire::chat(4, QStringLiteral("deleted"), {}, 6, 260));
    // No clock.advance() before this: chat frames are passed on as they arrive.
    waitFor([&] { return chat.frames.size() == 4; });
    EXPECT_EQ(chat.kinds(), (std::vector<QString>{"snapshot", "item", "item", "deleted"}));

    // A second listener shares the ready book. The 260 items were cut to the newest 200 (61 to
    // 260), then 260 was deleted: 199 items.
    Collector<ChatFrameWire> late;
    late.listen(hub->chatRoom());
    waitFor([&] { return late.frames.size() == 1; });
    ASSERT_EQ(late.frames[0].items.size(), 199u);
    EXPECT_EQ(late.frames[0].items.front().id, 61);
    EXPECT_EQ(late.frames[0].items.back().id, 259);
    EXPECT_EQ(late.frames[0].online, 5) << "only snapshot and online frames set the count";

    // Twice the 15 s after which the floor and account streams send a heartbeat.
    clock.advance(30s);
    settle();
    EXPECT_EQ(late.frames.size(), 1u) << "no heartbeat in the chat room";
}

TEST_F(StreamHubTest, SignOutEndsStreamsQuietlyAndUnauthorizedWithAnError) {
    Collector<MarketFrameWire> floor;
    Collector<ChatFrameWire> chat;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    // Without an error, the streams just end; listeners see done and no message.
    session->closeAll();
    waitFor([&] { return floor.done; });
    EXPECT_TRUE(floor.errors.empty());

    chat.listen(hub->chatRoom());
    // The session can be used again after closeAll(): a new listener opens a second connection,
    // which has index 1.
    waitFor([&] { return server.connectionCount() == 2 && hasSent("sub:chat", 1); });
    // With an error given, each open stream reports it before it ends.
    session->closeAll(streamUnauthorizedError());
    waitFor([&] { return chat.done; });
    EXPECT_EQ(chat.errors, std::vector<QString>{QStringLiteral("Unauthorized")});
    EXPECT_EQ(hub->liveStreamCount(), 0);
}

TEST_F(StreamHubTest, TickSizesAreForgottenFromTheSecondWelcomeOn) {
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });
    EXPECT_TRUE(hub->ticksLoaded());
    const int loads = catalogCalls;

    // The epoch stays at 1, so only the new welcome, and not an epoch change, can cause the
    // reload.
    catalog.contracts = {contract(QStringLiteral("CLD"), 1.0)};
    server.abort(0);
    waitFor([&] { return session->hasRetryPending(); });
    clock.advance(125ms);
    waitFor([&] { return session->welcomed(); });
    EXPECT_EQ(catalogCalls, loads + 1) << "the second welcome reloads the tick sizes";
    waitFor([&] { return hasSent("sub:symbol/CLD", 1); });
    server.sendBinary(market(1), 1);
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()), 1);
    advanceUntil([&] { return floor.frames.size() == 2; });
    // 400 ticks times the new tick size of 1.0.
    EXPECT_EQ(floor.frames[1].last, 400.0);
}

TEST_F(StreamHubTest, AFailingCatalogIsAskedAgainOnlyAfterAPause) {
    // Set before listening, so that the very first load fails.
    catalogFails = true;
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    // Forty frames in all, each of which could ask for the missing tick sizes. The fake clock
    // stands still, so the pause cannot end in between.
    for (int i = 0; i < 20; ++i) {
        server.sendBinary(wire::marketDelta(2 + i, 0, {}));
    }
    wire::SymbolState delta = cldState();
    for (int i = 0; i < 20; ++i) {
        server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2 + i, delta));
    }
    settle();
    EXPECT_LE(catalogCalls, 2) << "not one load per frame";
    EXPECT_TRUE(floor.frames.empty()) << "no tick size: nothing sent";

    catalogFails = false;
    // Now the pause is over and a further frame arrives; the load succeeds and the waiting data
    // can be priced.
    clock.advance(3s);
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 22, delta));
    waitFor([&] { return floor.frames.size() == 1; });
    // A delta came last, yet the listener has had nothing so far, so its first frame must be a
    // full snapshot.
    EXPECT_EQ(floor.frames[0].kind, QStringLiteral("snapshot"));
}

TEST_F(StreamHubTest, TheCatalogPauseIsMeasuredOnTheMonotonicClock) {
    catalogFails = true;
    Collector<MarketFrameWire> floor;
    floor.listen(hub->exchangeFloor(QStringLiteral("CLD")));
    waitFor([&] { return hasSent("sub:market"); });
    server.sendBinary(market(1));
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, cldState()));
    waitFor([&] { return catalogCalls >= 1; });
    settle();
    // Taken once the loop is quiet, so every load counted here had failed.
    const int failed = catalogCalls;

    // The system time goes back a minute: the pause still ends 3 s after the last load.
    clock.shiftWallClock(-60s);
    catalogFails = false;
    clock.advance(3s);
    server.sendBinary(wire::symbolDelta(QStringLiteral("CLD"), 2, cldState()));
    waitFor([&] { return floor.frames.size() == 1; });
    // Shows that the prices come from a load made after the clock was set back.
    EXPECT_GT(catalogCalls, failed);
    EXPECT_EQ(floor.frames[0].kind, QStringLiteral("snapshot"));
}

}  // namespace
