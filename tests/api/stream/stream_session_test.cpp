// The stream session against our own loopback WebSocket server: the handshake, the sequence rule,
// refusals and closings, the idle disconnect, the back-off and the generation rule. Timers run on
// a fake clock; socket traffic runs on the real event loop.
#include <gtest/gtest.h>

#include <deque>

#include "api/client_exceptions.h"
#include "api/runtime/pb_enum.h"
#include "api/stream/stream_frames.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/random.h"
#include "core/shared_task.h"
#include "stream_wire.h"
#include "support/run_task.h"
#include "support/ws_test_server.h"

namespace {

using namespace pm::api;
using namespace std::chrono_literals;
namespace wire = pm::test::wire;
using pm::test::processEventsUntil;
using pm::test::WsTestServer;

// A subscriber that records what the session hands it.
class RecordingBook : public StreamBook {
  public:
    // The number is stored before the hook runs, so a hook that closes the session still leaves a
    // record that this frame arrived.
    void onFrame(const PbServerFrame& frame) override {
        seqs.push_back(frame.seq);
        if (onFrameHook) {
            onFrameHook(frame);
        }
    }
    // Counts the calls instead of setting a flag, so a test that expects one ending also notices a
    // second. The error stays null when the session ends the book without a fault, as closeAll
    // does.
    void endedBySession(std::exception_ptr error) override {
        ++endings;
        endError = error;
    }

    // Turns the stored exception into one string a test can compare, such as
    // "client:401:Unauthorized". Rethrowing is the way to get at the type behind an exception_ptr.
    // The result is empty both before an ending and after one without an error, so check endings
    // to tell these apart.
    QString endMessage() const {
        if (!endError) {
            return {};
        }
        try {
            std::rethrow_exception(endError);
        } catch (const CorvaneClientException& e) {
            return QStringLiteral("client:") + QString::number(e.statusCode()) + ":" + e.message();
        } catch (const AccountDeletedException& e) {
            return QStringLiteral("deleted:") + e.message;
        } catch (...) {
            return QStringLiteral("other");
        }
    }

    std::vector<std::int64_t> seqs;
    int endings = 0;
    std::exception_ptr endError;
    // Runs inside the session's own delivery, which lets a test call back into the session in the
    // middle of a frame.
    std::function<void(const PbServerFrame&)> onFrameHook;
};

// The wire builders take plain integers, so the enum goes through the program's own mapping and
// the tests hold no copied numbers.
int closeReason(PbCloseReason reason) {
    return static_cast<int>(enumToWire(reason));
}
int refusal(PbSubscribeRefusal reason) {
    return static_cast<int>(enumToWire(reason));
}

class StreamSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { makeSession(); }

    // Replaces the current session. The old one is destroyed first, while the server, clock and
    // random source it used are still there. The server is kept, so its connection count runs on
    // across sessions. Without a connector the session opens real sockets to the loopback server.
    void makeSession(StreamConnector connector = {}) {
        session.reset();
        StreamSessionOptions options;
        options.url = server.url(QStringLiteral("/v2/stream"));
        options.clientName = QStringLiteral("macos-dmg/7");
        options.tokenProvider = [this]() -> QCoro::Task<std::optional<QString>> {
            // Counted before the gate, so a call that is still waiting for its token is already
            // included.
            ++tokenCalls;
            if (tokenGate) {
                // The coroutine holds its own copy of the shared task while it is suspended, so a
                // later change to the tokenGate member cannot pull away what it waits for.
                const auto gate = *tokenGate;
                co_await gate;
            }
            // A copy: QCoro 0.8 moves from an lvalue given to co_return.
            co_return std::optional<QString>(token);
        };
        options.refresher = [this]() -> QCoro::Task<bool> {
            ++refreshCalls;
            // The first refresh sets refreshCalls to 1 and so gives t2, the next gives t3. The
            // token in a hello therefore tells how many refreshes came before it.
            if (refreshRenewsToken) {
                token = QStringLiteral("t") + QString::number(refreshCalls + 1);
            }
            co_return bool(refreshAnswer);
        };
        options.connector = std::move(connector);
        // Clock and random source are passed as raw pointers and stay owned by the fixture, which
        // must keep them alive longer than the session.
        options.clock = &clock;
        options.random = random.get();
        session = std::make_unique<StreamSession>(std::move(options));
        QObject::connect(session.get(), &StreamSession::connectionStateChanged,
                         [this](bool welcomed) { states.push_back(welcomed); });
        streamStates.clear();
        // Assigning here also drops the subscription to the previous session's stream, so only the
        // new session writes to streamStates.
        stateSubscription = session->connectionStates().listen(
            [this](const bool& welcomed) { streamStates.push_back(welcomed); });
    }

    std::vector<QString> sent(int connection = -1) const {
        return wire::describeAll(server.binaryMessages(connection));
    }

    // Waits until the latest connection has sent `count` frames.
    void waitSent(int count, int connection = -1) {
        // The count is the total on that connection since it opened, not the number of further
        // frames: after hello and one subscribe, the next frame is number 3. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(server.waitForBinaryMessages(count, connection))
            << "sent so far: " << sent(connection).size();
    }

    // Opens the socket for one channel and welcomes it; the subscribe has arrived.
    std::shared_ptr<RecordingBook> openWith(const QString& channel, ChannelSubscription& sub) {
        // Works for the first connection of a test only, as it waits for a connection count of 1.
        // The subscription comes back through the reference because the return value is the book,
        // and the caller holds both.
        auto book = std::make_shared<RecordingBook>();
        sub = session->subscribe(channel, book);
        EXPECT_TRUE(server.waitForConnections(1));
        waitSent(1);
        server.sendBinary(wire::welcome(3));
        // Frames the test sends after this point reach a session that has already subscribed, so
        // none of them can race with the subscribe.
        waitSent(2);
        return book;
    }

    WsTestServer server;
    pm::core::FakeClock clock;
    // Makes each jitter draw 0.5, so a retry waits half of its window: 125 ms for the first window
    // of 250 ms, 2500 ms for one of 5000 ms.
    std::unique_ptr<pm::core::RandomSource> random =
        pm::core::RandomSource::fixed({0x80000000u, 0});
    std::optional<QString> token = QStringLiteral("t1");
    // When unset, the token provider answers without suspending. When set, it holds the connect
    // attempt between asking for a token and opening a socket.
    std::optional<pm::core::SharedTask<void>> tokenGate;
    // False stands for a refresh that found no session left, which ends the books instead of
    // retrying.
    bool refreshAnswer = true;
    bool refreshRenewsToken = false;  // each refresh gives t2, t3, ...
    int tokenCalls = 0;
    int refreshCalls = 0;
    std::vector<bool> states;
    std::vector<bool> streamStates;
    // Declared after the clock and the random source because members are destroyed in reverse
    // order: the session goes first and never holds a pointer to something already gone.
    std::unique_ptr<StreamSession> session;
    pm::core::StreamSubscription stateSubscription;
};

// Lets socket traffic settle for a short while (frames in flight on loopback).
void settleSockets() {
    // The condition never holds, so this runs the event loop for the full 60 ms. Tests call it
    // before they assert that something did not happen; without it, a wrong extra frame could
    // still be on its way. The fake clock does not move here.
    processEventsUntil([] { return false; }, 60ms);
}

TEST_F(StreamSessionTest, SaysHelloThenSubscribesEveryWantedChannelAtTheWelcome) {
    auto market = std::make_shared<RecordingBook>();
    auto account = std::make_shared<RecordingBook>();
    // Both subscribes come before any welcome, so the session has to remember the channels and may
    // send only its hello at first.
    ChannelSubscription a = session->subscribe(QStringLiteral("market"), market);
    ChannelSubscription b = session->subscribe(QStringLiteral("account"), account);
    ASSERT_TRUE(server.waitForConnections(1));
    waitSent(1);
    EXPECT_EQ(server.requestUrl(0).path(), QStringLiteral("/v2/stream"));
    const auto hello = wire::readClientFrame(server.binaryMessages().front());
    EXPECT_EQ(hello.kind, wire::ClientFrame::Kind::hello);
    EXPECT_EQ(hello.token, QStringLiteral("t1"));
    EXPECT_EQ(hello.clientName, QStringLiteral("macos-dmg/7"));
    EXPECT_FALSE(session->welcomed());

    server.sendBinary(wire::welcome(42));
    // One hello and two subscribes make three frames; the settling that follows would reveal a
    // fourth.
    waitSent(3);
    settleSockets();
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:market", "sub:account"}));
    EXPECT_TRUE(session->welcomed());
    EXPECT_EQ(session->welcomeEpoch(), 42);
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(streamStates, std::vector<bool>{true}) << "the stream hears it at once";
    EXPECT_EQ(server.connectionCount(), 1) << "one socket for every channel";
}

// The sequence rule, traced: 1 is dropped because no snapshot came yet, 5 is a snapshot and sets
// the start, 6 follows it, 8 is a gap, 9 is dropped while waiting, 20 is a snapshot and starts
// anew, 21 follows it. The book therefore sees 5, 6, 20 and 21.
TEST_F(StreamSessionTest, DeltaGapResubscribesOnTheSameSocketAndWaitsForASnapshot) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);

    server.sendBinary(wire::marketDelta(1, 0, {}));  // before any snapshot: ignored
    server.sendBinary(wire::marketSnapshot(5, 1, {}));
    server.sendBinary(wire::marketDelta(6, 0, {}));
    server.sendBinary(wire::marketDelta(8, 0, {}));  // 7 is missing
    // Waits for hello, subscribe, unsubscribe and subscribe, so that delta 9 is sent when the
    // channel is surely between its gap and its new snapshot.
    waitSent(4);
    server.sendBinary(wire::marketDelta(9, 0, {}));  // not ready: ignored, no second resubscribe
    server.sendBinary(wire::marketSnapshot(20, 1, {}));
    server.sendBinary(wire::marketDelta(21, 0, {}));
    ASSERT_TRUE(processEventsUntil([&] { return book->seqs.size() == 4; }));
    // Gives a second resubscribe, wrongly caused by delta 9, time to arrive before the list of
    // sent frames is compared.
    settleSockets();
    EXPECT_EQ(book->seqs, (std::vector<std::int64_t>{5, 6, 20, 21}));
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:market", "unsub:market", "sub:market"}));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(StreamSessionTest, GapClearsTheBooksReadyFlag) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    // This book becomes ready by its own hook when the snapshot arrives, so the test can then
    // watch the session take the flag away.
    book->onFrameHook = [&](const PbServerFrame& frame) {
        if (frame.marketSnapshot) {
            book->setReady(true);
        }
    };
    server.sendBinary(wire::marketSnapshot(1, 1, {}));
    ASSERT_TRUE(processEventsUntil([&] { return book->isReady(); }));
    // After 1 the session expects 2. Frame 3 is not delivered, so the cleared flag is how the book
    // learns that its data is out of date.
    server.sendBinary(wire::marketDelta(3, 0, {}));
    ASSERT_TRUE(processEventsUntil([&] { return !book->isReady(); }));
}

TEST_F(StreamSessionTest, SecondSubscriberOfAReadyChannelResubscribesIt) {
    ChannelSubscription first;
    auto one = openWith(QStringLiteral("chat"), first);
    // Not ready yet: a second subscriber sends nothing.
    auto two = std::make_shared<RecordingBook>();
    // The first snapshot is still to come and will serve both books, so there is no need to ask
    // the server for another.
    ChannelSubscription second = session->subscribe(QStringLiteral("chat"), two);
    server.sendBinary(wire::chat(4, QStringLiteral("snapshot"), {}));
    ASSERT_TRUE(processEventsUntil([&] { return two->seqs.size() == 1; }));
    EXPECT_EQ(one->seqs.size(), 1u);
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:chat"}));

    auto three = std::make_shared<RecordingBook>();
    // The snapshot has already gone by, and the third book can start only from a fresh one. The
    // session gets it by unsubscribing and subscribing again, which gives the older books a new
    // snapshot too.
    ChannelSubscription third = session->subscribe(QStringLiteral("chat"), three);
    waitSent(4);
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:chat", "unsub:chat", "sub:chat"}));
    // The old sequence goes on but the channel waits for its new snapshot.
    server.sendBinary(wire::chat(5, QStringLiteral("item"), {}));
    server.sendBinary(wire::chat(1, QStringLiteral("snapshot"), {}));
    ASSERT_TRUE(processEventsUntil([&] { return three->seqs.size() == 1; }));
    EXPECT_EQ(three->seqs, std::vector<std::int64_t>{1});
    // Item 5 would have been next after 4, yet it is dropped: since the resubscribe only a
    // snapshot counts, and that one may start at a lower number.
    EXPECT_EQ(one->seqs, (std::vector<std::int64_t>{4, 1}));
}

TEST_F(StreamSessionTest, ReleaseKeepsTheSocketForFiveSecondsThenCloses) {
    ChannelSubscription sub;
    openWith(QStringLiteral("market"), sub);
    sub.cancel();
    // The unsubscribe goes out at once; only closing the socket is put off.
    waitSent(3);
    EXPECT_EQ(sent().back(), QStringLiteral("unsub:market"));

    // One millisecond short of the 5 s limit, so the subscribe below has to stop a timer that is
    // about to fire.
    clock.advance(4999ms);
    auto again = std::make_shared<RecordingBook>();
    ChannelSubscription back = session->subscribe(QStringLiteral("market"), again);
    waitSent(4);
    EXPECT_EQ(sent().back(), QStringLiteral("sub:market"));
    // Twice the idle limit, so a timer left running would close the socket here, yet well below
    // the 45 s of silence that would close it for another reason.
    clock.advance(10s);
    settleSockets();
    EXPECT_TRUE(server.isOpen(0)) << "a subscribe within 5 s keeps the socket";

    back.cancel();
    // The idle time starts again at this second release; time counted from the first one would
    // have run out long ago.
    clock.advance(4999ms);
    settleSockets();
    EXPECT_TRUE(server.isOpen(0));
    clock.advance(1ms);
    ASSERT_TRUE(server.waitForClosed(0));
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // An idle disconnect is not a drop, so no new connection follows it.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(StreamSessionTest, RefusalEndsOnlyThatChannel) {
    ChannelSubscription marketSub;
    auto market = openWith(QStringLiteral("market"), marketSub);
    auto symbol = std::make_shared<RecordingBook>();
    ChannelSubscription symbolSub = session->subscribe(QStringLiteral("symbol/ZZZ"), symbol);
    waitSent(3);

    server.sendBinary(wire::subscribeRefused(QStringLiteral("symbol/ZZZ"),
                                             refusal(PbSubscribeRefusal::unknownSymbol)));
    // A refusal of a channel nobody wants changes nothing.
    server.sendBinary(wire::subscribeRefused(QStringLiteral("symbol/NOPE"),
                                             refusal(PbSubscribeRefusal::unknownChannel)));
    ASSERT_TRUE(processEventsUntil([&] { return symbol->endings == 1; }));
    EXPECT_EQ(symbol->endMessage(),
              QStringLiteral("client:400:Subscription to symbol/ZZZ refused: unknownSymbol"));
    // The session ends the book and also forgets the channel, so a later reconnect would not ask
    // for the refused symbol again.
    EXPECT_TRUE(symbol->isEnded());
    EXPECT_FALSE(session->isWanted(QStringLiteral("symbol/ZZZ")));
    // Sent after both refusals on the same socket, so its arrival shows that the session has
    // handled them and still serves the other channel.
    server.sendBinary(wire::marketSnapshot(1, 0, {}));
    ASSERT_TRUE(processEventsUntil([&] { return market->seqs.size() == 1; }));
    EXPECT_EQ(market->endings, 0);
    EXPECT_TRUE(session->welcomed());
    // Cancelling a subscription the session already forgot is harmless.
    symbolSub.cancel();
}

TEST_F(StreamSessionTest, AccountDeletedEndsEveryBookWithTheServersMessageOrTheDefault) {
    // The empty string makes wire::closing leave the message field out, so the session has to
    // supply its own text, "account deleted".
    for (const QString& message : {QStringLiteral("gone for good"), QString()}) {
        makeSession();
        ChannelSubscription a;
        // The server outlives the sessions of this loop, so the second round has to wait for one
        // connection more than it already has.
        const int before = server.connectionCount();
        auto book = std::make_shared<RecordingBook>();
        a = session->subscribe(QStringLiteral("account"), book);
        ASSERT_TRUE(server.waitForConnections(before + 1));
        waitSent(1);
        server.sendBinary(wire::welcome());
        waitSent(2);
        server.sendBinary(wire::closing(closeReason(PbCloseReason::accountDeleted), message));
        ASSERT_TRUE(processEventsUntil([&] { return book->endings == 1; }));
        EXPECT_EQ(book->endMessage(),
                  QStringLiteral("deleted:") +
                      (message.isEmpty() ? QStringLiteral("account deleted") : message));
        EXPECT_FALSE(session->connected());
        // Reconnecting cannot help a deleted account, so in contrast to a dropped socket neither a
        // retry nor a wanted channel may remain.
        EXPECT_FALSE(session->hasRetryPending());
        EXPECT_TRUE(session->wantedChannels().empty());
    }
}

TEST_F(StreamSessionTest, UndecodableFrameReconnectsAfterTheBackoff) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    server.sendBinary(QByteArray::fromHex("0a05"));  // a length running past the end
    ASSERT_TRUE(server.waitForClosed(0));
    // The session closed this socket itself, so its retry timer is already set when the server
    // sees the close, and the test may move the clock straight away.
    EXPECT_TRUE(session->hasRetryPending());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(book->endings, 0) << "a drop is not an end";
    // attempt 0: window 250 ms, random 0.5: 125 ms.
    clock.advance(124ms);
    settleSockets();
    EXPECT_EQ(server.connectionCount(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(server.waitForConnections(2));
    waitSent(1, 1);
    server.sendBinary(wire::welcome(), 1);
    waitSent(2, 1);
    EXPECT_EQ(sent(1), (std::vector<QString>{"hello", "sub:market"}));
    // The drop had raised the attempt; the welcome on the new socket brings it back to 0, so a
    // later drop starts again with the shortest window.
    EXPECT_EQ(session->attempt(), 0);
}

TEST_F(StreamSessionTest, NoTokenEndsEveryBookUnauthorized) {
    // The provider now answers with no token at all. The session then has nothing to put in a
    // hello, so it ends the books before it opens a socket.
    token.reset();
    auto book = std::make_shared<RecordingBook>();
    ChannelSubscription sub = session->subscribe(QStringLiteral("market"), book);
    ASSERT_TRUE(processEventsUntil([&] { return book->endings == 1; }));
    EXPECT_EQ(book->endMessage(), QStringLiteral("client:401:Unauthorized"));
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_FALSE(session->isConnecting());
}

TEST_F(StreamSessionTest, PingEveryFifteenSecondsAndRefreshOnlyAChangedToken) {
    ChannelSubscription sub;
    openWith(QStringLiteral("market"), sub);
    // The token is still t1, as in the hello, so this round brings a ping alone: frame number 3.
    clock.advance(15s);
    waitSent(3);
    settleSockets();
    EXPECT_EQ(sent().back(), QStringLiteral("ping"));
    const auto ping = wire::readClientFrame(server.binaryMessages().back());
    // The ping carries the time of the injected clock, which stands still while the frame travels,
    // so the two values can be compared exactly.
    EXPECT_EQ(ping.clientTimeMs, clock.nowMilliseconds());

    // The session is not told of the change. It asks the provider again on the next 15 s round and
    // sends a refresh because t2 differs from the token it sent last.
    token = QStringLiteral("t2");
    clock.advance(15s);
    waitSent(5);
    settleSockets();
    EXPECT_EQ(sent(), (std::vector<QString>{"hello", "sub:market", "ping", "ping", "refresh:t2"}));
    // The socket stays quiet for 45 s without any message from the server: dropped.
    clock.advance(15s);
    ASSERT_TRUE(server.waitForClosed(0));
}

TEST_F(StreamSessionTest, SilenceIsMeasuredOnTheMonotonicClock) {
    ChannelSubscription sub;
    openWith(QStringLiteral("market"), sub);
    // The user sets the system time back a minute: the 45 s limit still counts from the
    // last message, not from a wall-clock time that now lies in the future.
    clock.shiftWallClock(-60s);
    // Measured on the wall clock, the welcome would lie 16 s in the future here and still 15 s at
    // the limit itself, so the socket would wrongly stay open for another minute.
    clock.advance(44s);
    settleSockets();
    EXPECT_TRUE(server.isOpen(0));
    clock.advance(1s);
    ASSERT_TRUE(server.waitForClosed(0));
}

TEST_F(StreamSessionTest, MissingWelcomeDropsAfterTenSeconds) {
    auto book = std::make_shared<RecordingBook>();
    ChannelSubscription sub = session->subscribe(QStringLiteral("market"), book);
    ASSERT_TRUE(server.waitForConnections(1));
    waitSent(1);
    // The server has the hello but never answers. An open socket is not enough: the 10 s limit
    // holds until the welcome itself arrives.
    clock.advance(9999ms);
    settleSockets();
    EXPECT_TRUE(server.isOpen(0));
    clock.advance(1ms);
    ASSERT_TRUE(server.waitForClosed(0));
    EXPECT_TRUE(session->hasRetryPending());
}

TEST_F(StreamSessionTest, TokenClosingRefreshesAndRetriesOrEndsUnauthorized) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenExpired)));
    ASSERT_TRUE(server.waitForClosed(0));
    // The refresh runs at the closing, before the back-off ends, so the retry can already carry a
    // new token.
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_TRUE(session->hasRetryPending());
    clock.advance(125ms);
    ASSERT_TRUE(server.waitForConnections(2));
    waitSent(1, 1);
    server.sendBinary(wire::welcome(), 1);
    waitSent(2, 1);

    // Refused for good: the refresher says no session remains.
    refreshAnswer = false;
    // No back-off window is longer than 5000 ms, so after 5 s the next closing may refresh at
    // once, whatever the attempt is.
    clock.advance(5s);  // past the forced-refresh window
    server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenInvalid)), 1);
    ASSERT_TRUE(processEventsUntil([&] { return book->endings == 1; }));
    EXPECT_EQ(refreshCalls, 2);
    EXPECT_EQ(book->endMessage(), QStringLiteral("client:401:Unauthorized"));
    // A refresh that answers false is final: the books end, and no retry is left that would offer
    // the same token again.
    EXPECT_FALSE(session->hasRetryPending());
}

TEST_F(StreamSessionTest, AServerThatKeepsRejectingTokensGetsOneForcedRefreshPerWindow) {
    refreshRenewsToken = true;
    ChannelSubscription sub;
    openWith(QStringLiteral("market"), sub);
    // An index from zero, so the number of connections the server should have seen is this plus
    // one.
    int connection = 0;
    // Closes the current socket for its token, waits `wait` and welcomes the next one; the
    // token its hello carried.
    const auto closeAndWelcome = [&](std::chrono::milliseconds wait) {
        server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenExpired)), connection);
        EXPECT_TRUE(server.waitForClosed(connection));
        ++connection;
        // The wait must cover the retry delay, or the next connection never opens. With draws of
        // 0.5 the longest jittered delay is 2500 ms, so 5 s is enough in each round.
        clock.advance(wait);
        EXPECT_TRUE(server.waitForConnections(connection + 1));
        waitSent(1, connection);
        server.sendBinary(wire::welcome(), connection);
        waitSent(2, connection);
        return wire::readClientFrame(server.binaryMessages(connection).front()).token;
    };
    for (int r = 0; r < 4; ++r) {
        // Only the spacing matters here, so the returned token is not used. The four rounds bring
        // the token from t1 to t5.
        closeAndWelcome(5s);
    }
    // Rounds 1..4 come 5 s apart; the windows are 250, 500, 1000, 2000 ms: each may refresh.
    EXPECT_EQ(refreshCalls, 4);

    // Now the windows are 4000 and then 5000 ms. The next closing, 5 s after the last refresh,
    // refreshes at once; the one after it, 2 s later, waits until 5 s have passed since that
    // refresh (longer than its jittered 2500 ms), then refreshes and reconnects: no refused
    // token is sent again.
    EXPECT_EQ(closeAndWelcome(2000ms), QStringLiteral("t6"));
    EXPECT_EQ(refreshCalls, 5);
    server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenExpired)), connection);
    ASSERT_TRUE(server.waitForClosed(connection));
    // Since the last refresh 2000 + 2900 = 4900 ms have passed. The jittered delay of 2500 ms
    // alone would have reconnected by now, so the unchanged count shows that the refresh window
    // holds the retry back.
    clock.advance(2900ms);
    settleSockets();
    EXPECT_EQ(server.connectionCount(), connection + 1);
    EXPECT_EQ(refreshCalls, 5);
    ++connection;
    // Completes the 5000 ms since the last refresh, which frees both the refresh and the
    // connection that waits for it.
    clock.advance(100ms);
    ASSERT_TRUE(server.waitForConnections(connection + 1));
    waitSent(1, connection);
    EXPECT_EQ(refreshCalls, 6);
    EXPECT_EQ(wire::readClientFrame(server.binaryMessages(connection).front()).token,
              QStringLiteral("t7"));
}

TEST_F(StreamSessionTest, ASecondTokenClosingWithinTheWindowRefreshesBeforeItReconnects) {
    refreshRenewsToken = true;
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenExpired)));
    ASSERT_TRUE(server.waitForClosed(0));
    // No refresh came before this one, so there is no window to wait for.
    EXPECT_EQ(refreshCalls, 1);
    clock.advance(125ms);
    ASSERT_TRUE(server.waitForConnections(2));
    waitSent(1, 1);
    EXPECT_EQ(wire::readClientFrame(server.binaryMessages(1).front()).token, QStringLiteral("t2"));
    server.sendBinary(wire::welcome(), 1);
    waitSent(2, 1);

    // The new token is refused too, 125 ms after the last refresh: within its 500 ms window.
    server.sendBinary(wire::closing(closeReason(PbCloseReason::tokenExpired)), 1);
    ASSERT_TRUE(server.waitForClosed(1));
    // Longer than both the refresh window and the back-off, so the refresh and the reconnect both
    // fall within this step. Their order shows in the hello: t3 if the refresh came first, t2 if
    // it did not.
    clock.advance(5s);
    ASSERT_TRUE(server.waitForConnections(3));
    waitSent(1, 2);
    EXPECT_EQ(refreshCalls, 2);
    EXPECT_EQ(wire::readClientFrame(server.binaryMessages(2).front()).token, QStringLiteral("t3"))
        << "the refused token is not sent again";
    server.sendBinary(wire::welcome(), 2);
    waitSent(2, 2);
    EXPECT_TRUE(session->welcomed());
    EXPECT_EQ(book->endings, 0);
}

TEST_F(StreamSessionTest, EveryBookGetsTheFrameEvenWhenAnEarlierOneClosesTheSession) {
    auto first = std::make_shared<RecordingBook>();
    auto second = std::make_shared<RecordingBook>();
    ChannelSubscription a = session->subscribe(QStringLiteral("market"), first);
    ChannelSubscription b = session->subscribe(QStringLiteral("market"), second);
    ASSERT_TRUE(server.waitForConnections(1));
    waitSent(1);
    server.sendBinary(wire::welcome(3));
    // Two frames, not three: both books share one channel, which is subscribed once.
    waitSent(2);
    // Tears the session down while it is still handing out this very frame. Delivery must not
    // depend on a subscriber list that a book can empty during the call.
    first->onFrameHook = [&](const PbServerFrame&) { session->closeAll(); };
    server.sendBinary(wire::marketSnapshot(1, 1, {}));
    ASSERT_TRUE(processEventsUntil([&] { return second->endings == 1; }));
    settleSockets();
    EXPECT_EQ(first->seqs, std::vector<std::int64_t>{1});
    EXPECT_EQ(second->seqs, std::vector<std::int64_t>{1}) << "the copy taken before the first call";
    EXPECT_TRUE(second->isEnded());
    EXPECT_FALSE(session->connected());
}

TEST_F(StreamSessionTest, LateTokenOfAnOlderGenerationOpensNothing) {
    pm::core::Completer<void> gate;
    // The provider now stops at this gate, so the attempt stays in its connecting state until the
    // test lets the token through.
    tokenGate = gate.future();
    auto book = std::make_shared<RecordingBook>();
    ChannelSubscription sub = session->subscribe(QStringLiteral("market"), book);
    EXPECT_TRUE(session->isConnecting());
    const auto generation = session->generation();
    // Everything is released and the idle disconnect tears the attempt down.
    sub.cancel();
    clock.advance(5s);
    // Tearing the attempt down raises the generation. The waiting coroutine cannot be stopped, but
    // it belongs to the older number, so its late token must be ignored.
    EXPECT_GT(session->generation(), generation);
    gate.complete();
    settleSockets();
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_FALSE(session->isConnecting());
    EXPECT_FALSE(session->connected());
}

TEST_F(StreamSessionTest, OldSocketsTimersAndFramesAreHarmlessAfterAReconnect) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    // Drop: the old socket's welcome and silence timers are cancelled with it.
    server.abort(0);
    // Waits for the session, not the server, to notice the drop. If the clock moved before the
    // retry timer was set, the 125 ms would pass with nothing to fire.
    ASSERT_TRUE(processEventsUntil([&] { return session->hasRetryPending(); }));
    clock.advance(125ms);
    ASSERT_TRUE(server.waitForConnections(2));
    waitSent(1, 1);
    server.sendBinary(wire::welcome(), 1);
    waitSent(2, 1);
    const auto generation = session->generation();
    clock.advance(44s);  // the first socket's silence timer would have fired by now
    settleSockets();
    // Each teardown raises the generation, so an equal number shows that no leftover timer touched
    // the new connection. Its own silence limit is still 1 s away, counted from its welcome.
    EXPECT_EQ(session->generation(), generation);
    EXPECT_TRUE(server.isOpen(1));
    EXPECT_EQ(book->endings, 0);
}

TEST_F(StreamSessionTest, ReconnectNowDuringBackoffConnectsAtOnceKeepingTheAttempt) {
    ChannelSubscription sub;
    openWith(QStringLiteral("market"), sub);
    server.close(0);
    ASSERT_TRUE(processEventsUntil([&] { return session->hasRetryPending(); }));
    EXPECT_EQ(session->attempt(), 1);
    // The clock has not moved since the drop, so the connection below comes from this call and not
    // from the back-off.
    session->reconnectNow();
    ASSERT_TRUE(server.waitForConnections(2));
    // The attempt stays at 1 because nothing has succeeded yet: if this connection failed too, the
    // windows would go on growing instead of starting over.
    EXPECT_EQ(session->attempt(), 1);
    EXPECT_FALSE(session->hasRetryPending());
    // With a socket open (or opening), it does nothing.
    session->reconnectNow();
    settleSockets();
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(StreamSessionTest, DelistingIsDeliveredThenTheChannelIsForgotten) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("symbol/CLD"), sub);
    server.sendBinary(wire::symbolSnapshot(QStringLiteral("CLD"), 1, {}));
    server.sendBinary(wire::symbolDelisted(QStringLiteral("CLD"), 2, 990));
    // Both the snapshot and the delisting reach the book, so the channel is forgotten only after
    // the last frame is handed over.
    ASSERT_TRUE(processEventsUntil([&] { return book->seqs.size() == 2; }));
    EXPECT_FALSE(session->isWanted(QStringLiteral("symbol/CLD")));
    // This was the only channel, so its removal starts the idle countdown just as a release by the
    // subscriber would.
    EXPECT_TRUE(session->hasIdleTimer());
}

TEST_F(StreamSessionTest, CloseAllEndsEveryBookWithoutAnErrorAndDisconnects) {
    ChannelSubscription sub;
    auto book = openWith(QStringLiteral("market"), sub);
    session->closeAll();
    // Checked without running the event loop: closeAll ends the books before it returns, while the
    // socket closes later.
    EXPECT_EQ(book->endings, 1);
    EXPECT_FALSE(book->endError);
    EXPECT_TRUE(book->isEnded());
    ASSERT_TRUE(server.waitForClosed(0));
    // The subscription outlives the closing, and cancelling it afterwards must neither end the
    // book twice nor start anything. The 10 s that follow would set off a retry or idle timer left
    // behind.
    sub.cancel();
    clock.advance(10s);
    settleSockets();
    EXPECT_EQ(server.connectionCount(), 1);
}

// The back-off windows: 250 * 2^attempt, at most 5000 ms; the delay is random [0, 1) times the
// window, rounded.
TEST(StreamBackoff, WindowsDoubleUpToFiveSeconds) {
    // The sixth value is the first one capped: 250 * 2^5 would be 8000.
    const std::int64_t expected[] = {250, 500, 1000, 2000, 4000, 5000, 5000};
    for (int attempt = 0; attempt < 7; ++attempt) {
        EXPECT_EQ(backoffWindowMs(attempt), expected[attempt]) << attempt;
    }
    // A high attempt has to stay at the cap: 2^40 does not fit in 32 bits, so doubling without a
    // limit could overflow in a narrow type.
    EXPECT_EQ(backoffWindowMs(40), 5000);
}

TEST(StreamBackoff, RetriesFollowTheSeededJitter) {
    pm::core::FakeClock clock;
    auto random = pm::core::RandomSource::seeded(2024);
    // A twin of the session's generator with the same seed. It stays in step only while the
    // session draws exactly one number for each retry; an extra draw would shift all later delays.
    auto expectedRandom = pm::core::RandomSource::seeded(2024);
    std::vector<std::int64_t> attempts;
    StreamSessionOptions options;
    options.url = QUrl(QStringLiteral("ws://127.0.0.1:1/v2/stream"));
    options.tokenProvider = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("t");
    };
    options.refresher = []() -> QCoro::Task<bool> { co_return true; };
    options.connector = [&](QUrl) -> QCoro::Task<std::unique_ptr<StreamConnection>> {
        attempts.push_back(clock.nowMilliseconds());
        throw std::runtime_error("no server");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would be
        // thrown at the call itself instead of from the awaited task.
        co_return std::unique_ptr<StreamConnection>();
    };
    options.clock = &clock;
    options.random = random.get();
    StreamSession session(std::move(options));
    auto book = std::make_shared<RecordingBook>();
    ChannelSubscription sub = session.subscribe(QStringLiteral("market"), book);
    // The first eight retries take at most 250 + 500 + 1000 + 2000 + 4000 + 3 * 5000 = 22750 ms,
    // so 60 s are enough for the nine attempts checked below, whatever the seed gives.
    clock.advance(60s);

    ASSERT_GE(attempts.size(), 9u);
    const std::int64_t windows[] = {250, 500, 1000, 2000, 4000, 5000, 5000, 5000};
    for (size_t i = 0; i < 8; ++i) {
        const auto delay = static_cast<std::int64_t>(
            std::llround(expectedRandom->nextDouble() * static_cast<double>(windows[i])));
        // Entry 0 is the first connect, which has no delay before it, so the gap after entry i
        // belongs to window i.
        EXPECT_EQ(attempts[i + 1] - attempts[i], delay) << "retry " << i;
    }
}

}  // namespace
