// The live stream of the floor server through the project's stream session and hub: snapshots
// then consecutive deltas whose bars agree with the prints, refusals, recovery from a lost or
// late delta, the closing of an expired token and the reconnect after the refresh, delisting and
// account deletion.
#include "api/client_exceptions.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/price_of_ticks.h"
#include "floor_fixture.h"
#include "floor_server/stream_server.h"

#include <map>

using namespace pm;
using namespace pm::api;
using pm::test::processEventsUntil;
using pm::test::RecordingBook;
using pm::test::runTask;

namespace {

// Runs the client's own session against the server. The options are a parameter so that derived
// fixtures can start a server with other limits or faults.
class FloorStream : public test::FloorTest {
  protected:
    explicit FloorStream(floor::FloorOptions options = test::floorOptions())
        : FloorTest(std::move(options)) {}

    // The returned subscription is kept in the fixture, so the channel stays held until the test
    // clears the list or ends. The book is shared with the session, which writes to it while the
    // test reads.
    std::shared_ptr<RecordingBook> subscribe(const QString& channel) {
        auto book = std::make_shared<RecordingBook>();
        subscriptions.push_back(client.socket().subscribe(channel, book));
        return book;
    }

    // Checks the frames after index from, taking that frame's seq as the base: 5, 6, 7 passes and
    // 5, 6, 8 fails. With nothing after from it is true. Where a channel started over, from has to
    // be the index of the newest snapshot.
    static bool consecutive(const std::vector<PbServerFrame>& frames, std::size_t from) {
        for (std::size_t i = from + 1; i < frames.size(); ++i) {
            if (frames[i].seq != frames[i - 1].seq + 1) {
                return false;
            }
        }
        return true;
    }

    // Rethrows the stored exception to get at its type. The pointer must not be null, so callers
    // first wait until the book has ended. Any other type gives "other", which then fails the
    // comparison with the expected text.
    static QString refusalText(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const CorvaneClientException& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("other");
        }
    }

    std::vector<ChannelSubscription> subscriptions;
};

TEST_F(FloorStream, ASymbolChannelSendsASnapshotThenConsecutiveDeltasWhoseBarsAgreeWithThePrints) {
    signIn();
    auto book = subscribe("symbol/CLD");
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
    ASSERT_TRUE(book->frames.front().symbolSnapshot.has_value());

    // From 10:00:30 to 10:03:00: minutes 10:00, 10:01 and 10:02 close.
    step(600);
    // One snapshot and 600 deltas, one for each step of 250 ms.
    ASSERT_TRUE(processEventsUntil([&] { return book->frames.size() == 601; }))
        << book->frames.size();
    EXPECT_TRUE(consecutive(book->frames, 0));

    std::map<std::int64_t, std::vector<PbPrint>> printsByMinute;
    std::vector<PbBar> closed;
    for (std::size_t i = 1; i < book->frames.size(); ++i) {
        const PbServerFrame& frame = book->frames[i];
        ASSERT_TRUE(frame.symbolDelta.has_value());
        const PbSymbolDelta& delta = *frame.symbolDelta;
        EXPECT_GT(delta.bid, 0);
        EXPECT_GT(delta.ask, delta.bid);
        EXPECT_GT(delta.last, 0);
        closed.insert(closed.end(), delta.bars.begin(), delta.bars.end());
        for (const PbPrint& print : delta.prints) {
            // Integer division gives the start of the minute, the same key a bar carries in
            // timeMs: a print at 10:01:59.750 is filed under 10:01:00.
            printsByMinute[print.timeMs / 60'000 * 60'000].push_back(print);
        }
    }
    // The floor starts half a minute into 10:00, so that first bar covers only 30 seconds and must
    // still equal the prints received.
    ASSERT_EQ(closed.size(), 3u);
    for (const PbBar& bar : closed) {
        // A minute without prints gets an empty list here, which the next line reports before
        // front() and back() would need an element.
        const auto& prints = printsByMinute[bar.timeMs];
        ASSERT_FALSE(prints.empty());
        // Open and close rely on the prints being in the order they arrived. High and low start
        // from the first print, so the loop needs no special starting value.
        PbBar fromPrints{.timeMs = bar.timeMs,
                         .open = prints.front().price,
                         .high = prints.front().price,
                         .low = prints.front().price,
                         .close = prints.back().price};
        for (const PbPrint& print : prints) {
            fromPrints.high = std::max(fromPrints.high, print.price);
            fromPrints.low = std::min(fromPrints.low, print.price);
            fromPrints.volume += print.qty;
        }
        EXPECT_EQ(bar, fromPrints) << bar.timeMs;
    }
    // The start less 30 s is 10:00:00, and 120 s later is 10:02:00, the last minute to close by
    // 10:03:00.
    EXPECT_EQ(closed.back().timeMs, test::kFloorStartMs - 30'000 + 120'000);
}

TEST_F(FloorStream, TheHubTurnsTheChannelsIntoFloorFramesInPriceUnits) {
    signIn();
    std::vector<MarketFrameWire> frames;
    auto listening = client.exchange.floor("GLD").listen(
        [&](const MarketFrameWire& frame) { frames.push_back(frame); });
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }));
    EXPECT_EQ(frames.front().kind, QStringLiteral("snapshot"));
    // The server keeps prices as whole ticks, here of 0.1, while the hub's frames carry prices.
    // The two can be compared because no step has moved the market since the snapshot.
    EXPECT_DOUBLE_EQ(frames.front().last,
                     priceOfTicks(server.state().market.lastTicks("GLD"), 0.1));
    ASSERT_TRUE(frames.front().book.has_value());
    EXPECT_EQ(frames.front().book->bidPrices.size(), 50u);
    EXPECT_EQ(frames.front().catalogEpoch, 1);
    step(8);
    // Eight steps are made but only one more frame is asked for, so the test does not depend on
    // how many deltas go into one frame.
    ASSERT_TRUE(processEventsUntil([&] { return frames.size() >= 2; }));
    EXPECT_EQ(frames.back().kind, QStringLiteral("update"));
}

TEST_F(FloorStream, TheAccountStreamCarriesTheFreshAccountAndEveryQuoteAndChatItsRoom) {
    signIn();
    std::vector<AccountFrameWire> frames;
    auto account = client.exchange.account().listen(
        [&](const AccountFrameWire& frame) { frames.push_back(frame); });
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }));
    EXPECT_EQ(frames.front().kind, QStringLiteral("snapshot"));
    ASSERT_TRUE(frames.front().account.has_value());
    // The whole state is compared, so each field not named here must still hold its default.
    const AccountStateWire fresh{.cash = 100000.0, .equity = 100000.0};
    EXPECT_EQ(*frames.front().account, fresh);
    EXPECT_EQ(frames.front().quotes.size(), 24u);

    std::vector<ChatFrameWire> chat;
    auto room =
        client.chat.room().listen([&](const ChatFrameWire& frame) { chat.push_back(frame); });
    ASSERT_TRUE(processEventsUntil([&] { return !chat.empty(); }));
    EXPECT_EQ(chat.front().kind, QStringLiteral("snapshot"));
    // The room holds what happened: the trader's GitHub handle named her at the sign-in.
    ASSERT_EQ(chat.front().items.size(), 1u);
    EXPECT_EQ(chat.front().items.front().kind, QStringLiteral("joined"));
    EXPECT_EQ(chat.front().items.front().handle, QStringLiteral("ann"));
    EXPECT_EQ(chat.front().online, 1);
}

TEST_F(FloorStream, UnknownChannelsAndSymbolsAreRefused) {
    signIn();
    const std::vector<std::pair<QString, QString>> cases{
        {"symbol/NOPE", "Subscription to symbol/NOPE refused: unknownSymbol"},
        {"weather", "Subscription to weather refused: unknownChannel"},
    };
    for (const auto& [channel, text] : cases) {
        auto book = subscribe(channel);
        ASSERT_TRUE(processEventsUntil([&] { return book->ended; })) << channel.toStdString();
        // A refusal ends the book with an error that names both the channel and the reason.
        EXPECT_EQ(refusalText(book->error), text);
    }
    // Subscribing after the two refusals shows that they ended only their own channels and that
    // the session still serves others.
    auto market = subscribe("market");
    ASSERT_TRUE(processEventsUntil([&] { return market->snapshots() == 1; }));
    EXPECT_EQ(market->frames.front().marketSnapshot->quotes.size(), 24u);
}

class FewSymbols : public FloorStream {
  protected:
    FewSymbols() : FloorStream(withMaxSymbols()) {}
    // Static, since its result is needed to construct the base class.
    static floor::FloorOptions withMaxSymbols() {
        floor::FloorOptions options = test::floorOptions();
        options.maxSymbolsPerSocket = 2;
        return options;
    }
};

TEST_F(FewSymbols, ASocketHoldsOnlyAsManySymbolsAsAllowed) {
    signIn();
    auto first = subscribe("symbol/CLD");
    auto second = subscribe("symbol/GLD");
    auto third = subscribe("symbol/BTC");
    ASSERT_TRUE(processEventsUntil([&] { return third->ended; }));
    EXPECT_EQ(refusalText(third->error),
              QStringLiteral("Subscription to symbol/BTC refused: tooManySymbols"));
    // The refusal of the third symbol leaves the first two with the single snapshot they had, so
    // neither was started over.
    EXPECT_EQ(first->snapshots(), 1);
    EXPECT_EQ(second->snapshots(), 1);
}

TEST_F(FloorStream, ALostOrLateDeltaMakesTheClientSubscribeAgainAndCarryOn) {
    signIn();
    for (const floor::OneShotFault fault :
         {floor::OneShotFault::drop, floor::OneShotFault::reorder}) {
        auto book = subscribe("symbol/GLD");
        ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
        step(2);
        // The fault strikes once, so the deltas sent after the client has subscribed again arrive
        // in order.
        server.stream().injectFault(fault, "symbol/GLD");
        // A lost delta shows only when a later one arrives with a seq too high, so more than one
        // step is needed before the client can notice the gap.
        step(3);
        ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 2; }));
        // Measured after the second snapshot, so the four deltas awaited below come on top of what
        // the recovery itself brought.
        const std::size_t size = book->frames.size();
        step(4);
        ASSERT_TRUE(processEventsUntil([&] { return book->frames.size() >= size + 4; }));
        // Every frame the session accepted follows its snapshot without a gap.
        const auto resnapshot =
            std::find_if(book->frames.rbegin(), book->frames.rend(),
                         [](const PbServerFrame& f) { return f.symbolSnapshot.has_value(); });
        // Turns the reverse position of the newest snapshot into a forward index: with 10 frames
        // and the snapshot 2 places from the end, 10 - 1 - 2 = 7. One is sure to be found, as two
        // snapshots were awaited above.
        const std::size_t from =
            book->frames.size() - 1 - static_cast<std::size_t>(resnapshot - book->frames.rbegin());
        EXPECT_TRUE(consecutive(book->frames, from));
        // Drops this round's subscription and lets the events run, so the next fault starts with a
        // new subscription and a new book.
        subscriptions.clear();
        test::drainEvents();
    }
}

TEST_F(FloorStream, ASocketClosedUnderTheClientIsOpenedAgainAndItsChannelsStartOver) {
    signIn();
    auto book = subscribe("symbol/CLD");
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
    const std::uint64_t generation = client.socket().generation();
    server.stream().injectFault(floor::OneShotFault::close, "symbol/CLD");
    step(1);
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 2; }));
    // A higher generation shows that the second snapshot came over a new socket and not through a
    // new subscription on the old one.
    EXPECT_GT(client.socket().generation(), generation);
    EXPECT_FALSE(book->ended);
}

TEST_F(FloorStream, AStalledSocketFallsSilentAndTheSessionOpensANewOne) {
    const AuthSuccess session = signIn();
    // A session of its own with short silence limits, so that the stall shows quickly.
    StreamSession stream(StreamSessionOptions{
        .url = client.streamUrl(),
        .clientName = "test/stall",
        .tokenProvider = [token = session.token]() -> QCoro::Task<std::optional<QString>> {
            // The token lives in the lambda and not in the coroutine's frame, so the lambda has to
            // exist for as long as the coroutine runs.
            co_return std::optional<QString>(token);
        },
        .refresher = []() -> QCoro::Task<bool> { co_return true; },
        .pingInterval = std::chrono::milliseconds(100),
        .silenceLimit = std::chrono::milliseconds(400),
    });
    auto book = std::make_shared<RecordingBook>();
    ChannelSubscription held = stream.subscribe("symbol/ETH", book);
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
    // A stalled socket is not closed, so no close event tells the session; only the silence limit
    // can make it open another.
    server.stream().injectFault(floor::OneShotFault::stall, "symbol/ETH");
    step(1);
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 2; }));
    // The two frames are the two snapshots. The delta of the step made during the stall is not
    // among them.
    EXPECT_EQ(book->frames.size(), 2u) << "nothing reached the book while the socket stalled";
    // This session is the test's own and not the fixture's, so the test ends it here.
    held.cancel();
    stream.closeAll();
}

// Loses deltas again and again, unlike injectFault, which acts once.
class EveryThirdDeltaLost : public FloorStream {
  protected:
    EveryThirdDeltaLost() : FloorStream(withDrops()) {}
    static floor::FloorOptions withDrops() {
        floor::FloorOptions options = test::floorOptions();
        options.faults.dropDeltaEvery = 3;
        return options;
    }
};

TEST_F(EveryThirdDeltaLost, TheSessionNeverAcceptsAGapAndKeepsStartingOver) {
    signIn();
    auto book = subscribe("symbol/BTC");
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
    // Stops at the third snapshot, or after 60 steps if the session never recovers, so a broken
    // recovery fails the check below instead of hanging.
    for (int i = 0; i < 60 && book->snapshots() < 3; ++i) {
        step(1);
        // The condition is never true, so this simply runs events for 5 ms and gives the session
        // time to notice a gap and subscribe again before the next step.
        processEventsUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    EXPECT_GE(book->snapshots(), 3);
    for (std::size_t i = 1; i < book->frames.size(); ++i) {
        // A snapshot may start at any seq, so only deltas are compared with the frame before them,
        // whether that is a snapshot or another delta.
        if (book->frames[i].symbolDelta) {
            EXPECT_EQ(book->frames[i].seq, book->frames[i - 1].seq + 1) << i;
        }
    }
}

TEST_F(FloorStream, AnExpiredTokenClosesTheSocketAndTheClientComesBackAfterARefresh) {
    const AuthSuccess first = signIn();
    auto book = subscribe("market");
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 1; }));
    const std::uint64_t generation = client.socket().generation();

    // Moves the clock past the token's life in one go. The second snapshot can then come only
    // after a refresh and a reconnect.
    server.steppedClock()->advance(std::chrono::seconds(301));
    ASSERT_TRUE(processEventsUntil([&] { return book->snapshots() == 2; }));
    // Exactly one refresh: the session must not ask again while reconnecting.
    EXPECT_EQ(server.rpc().runs("jwtRefresh", "refreshAccessToken"), 1);
    EXPECT_NE(manager.current()->token, first.token);
    EXPECT_GT(client.socket().generation(), generation);
    EXPECT_TRUE(client.socket().welcomed());
    EXPECT_FALSE(book->ended);
}

// The refused refresh signs the session out, and signing out ends every channel.
TEST_F(FloorStream, ATokenTheServerDoesNotKnowEndsTheChannelsOnceTheRefreshIsRefused) {
    // The made-up session is put straight into the manager without a sign-in, so the server knows
    // neither of its tokens.
    runTask(manager.updateSignedInUser(AuthSuccess{.authStrategy = "github",
                                                   .token = "at.forged",
                                                   .refreshToken = QStringLiteral("rt.bad"),
                                                   .authUserId = QUuid::createUuid()}));
    auto book = subscribe("market");
    ASSERT_TRUE(processEventsUntil([&] { return book->ended; }));
    EXPECT_FALSE(manager.current().has_value());
    EXPECT_EQ(server.rpc().runs("jwtRefresh", "refreshAccessToken"), 1);
    // No socket was ever welcomed with the unknown token, and none is left open.
    EXPECT_EQ(server.stream().welcomedCount(), 0);
}

TEST_F(FloorStream, DelistingEndsTheSymbolChannelAndRemovesTheQuote) {
    signIn();
    auto symbol = subscribe("symbol/SOL");
    auto market = subscribe("market");
    ASSERT_TRUE(
        processEventsUntil([&] { return symbol->snapshots() == 1 && market->snapshots() == 1; }));
    step(2);
    // Read after the last step before the delisting, so it is the price at which the symbol must
    // be closed out.
    const std::int64_t last = server.state().market.lastTicks("SOL");
    QNetworkAccessManager control;
    ASSERT_EQ(
        test::fetch(control, server.url().resolved(QUrl("control/delist?symbol=SOL")), {}, true)
            .status,
        200);
    step(1);
    ASSERT_TRUE(processEventsUntil([&] {
        return !symbol->frames.empty() && symbol->frames.back().symbolDelisted.has_value() &&
               !market->frames.empty() && !market->frames.back().marketDelta->removed.empty();
    }));
    EXPECT_EQ(symbol->frames.back().symbolDelisted->price, last);
    // The delisting notice takes the next seq of the channel like any delta, so the numbering has
    // no gap at the end.
    EXPECT_TRUE(consecutive(symbol->frames, 0));
    const PbMarketDelta& delta = *market->frames.back().marketDelta;
    EXPECT_EQ(delta.removed, std::vector<QString>{"SOL"});
    // The catalogue starts at epoch 1 and one delisting raises it by one, which tells clients that
    // their list is out of date.
    EXPECT_EQ(delta.epoch, 2);
    // The session has forgotten the symbol, so a later reconnect does not ask for it again.
    EXPECT_FALSE(client.socket().isWanted("symbol/SOL"));
}

TEST_F(FloorStream, DeletingTheAccountClosesTheTradersSocketsWithAccountDeleted) {
    // Kept because its refresh token is tried once more after the deletion.
    const AuthSuccess session = signIn();
    auto account = subscribe("account");
    ASSERT_TRUE(processEventsUntil([&] { return account->snapshots() == 1; }));
    EXPECT_TRUE(account->frames.front().accountSnapshot->account->positions.empty());
    runTask(client.account.deleteMyAccount());
    ASSERT_TRUE(processEventsUntil([&] { return account->ended; }));
    // The channel must end with this type, so that a client can tell a deleted account from a lost
    // connection.
    EXPECT_THROW(std::rethrow_exception(account->error), AccountDeletedException);
    // The refresh token goes with the account, so an old session cannot be renewed.
    EXPECT_THROW(runTask(client.jwtRefresh.refreshAccessToken(*session.refreshToken)),
                 RefreshTokenNotFoundException);
}

}  // namespace
