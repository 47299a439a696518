/*
 * Drives the account feed with a fake clock, a fake exchange and hand-fed stream frames. start()
 * loads the catalog and, if contracts are listed, opens a stream; streams.back() is the newest
 * one, and send() delivers a frame to it. The tests follow the frames into status, quotes,
 * account, trails and bot marks, and compare the alerts published on the way. Time moves only
 * through clock.advance, so the retry, staleness and close-mark limits can be tested to the
 * millisecond. The fixture's switches, such as catalogFails and listed, take effect at the next
 * fetch.
 */
#include <gtest/gtest.h>

#include <limits>

#include "account_feed_fixture.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::AccountFeed;
using market::FeedStatus;

TEST_F(AccountFeedTest, LoadsTheContractsThenSubscribesAndGoesLiveOnAnyFrame) {
    Feed& f = start();
    ASSERT_EQ(f.contracts().size(), 3u);
    EXPECT_EQ(f.contracts()[1].symbol, "GLD");
    EXPECT_EQ(f.loadError(), std::nullopt);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(f.status(), FeedStatus::connecting);
    EXPECT_EQ(exchange.callsTo("exchange/sparklines").size(), 1u);
    // This heartbeat carries no account, so the status turns live while the account stays null.
    send(frame(std::nullopt, QStringLiteral("heartbeat")));
    EXPECT_EQ(f.status(), FeedStatus::live);
    EXPECT_EQ(f.account.value(), nullptr);
}

TEST_F(AccountFeedTest, EmptyOrFailedCatalogShowsItsErrorAndRetriesWithBackOff) {
    // Set before start(), which makes the first fetch itself.
    catalogFails = true;
    Feed& f = start();
    EXPECT_EQ(f.loadError(),
              "Could not load the contracts: The exchange could not take that request");
    EXPECT_TRUE(streams.empty());
    EXPECT_EQ(catalogFetches, 1);
    // Each wait is tested from both sides: nothing 1 ms early, one fetch on time. The waits
    // double, 3 s and then 6 s, so the 12 s below is the third.
    clock.advance(2999ms);
    EXPECT_EQ(catalogFetches, 1);
    clock.advance(1ms);
    EXPECT_EQ(catalogFetches, 2) << "the first retry waits 3 s";
    clock.advance(5999ms);
    EXPECT_EQ(catalogFetches, 2);
    clock.advance(1ms);
    EXPECT_EQ(catalogFetches, 3) << "the next one twice as long";
    // The next fetch succeeds but brings no contracts, which must give a different message from a
    // failed one.
    listed.clear();
    catalogFails = false;
    clock.advance(12s);
    EXPECT_EQ(f.loadError(), "No contracts are listed");
    EXPECT_TRUE(streams.empty()) << "an empty catalog starts no stream";
}

TEST_F(AccountFeedTest, StaleAtTwentySecondsAtTheNextCheckAndLiveAgainOnAFrame) {
    Feed& f = start();
    send(frame());
    ASSERT_EQ(f.status(), FeedStatus::live);
    // The limit is inclusive: 19.9 s of silence is still live, and exactly 20 s is stale.
    clock.advance(19'900ms);
    EXPECT_EQ(f.status(), FeedStatus::live);
    clock.advance(100ms);
    EXPECT_EQ(f.status(), FeedStatus::stale);
    send(frame(std::nullopt, QStringLiteral("heartbeat")));
    EXPECT_EQ(f.status(), FeedStatus::live);
    EXPECT_EQ(alertTexts(), (std::vector<QString>{"No data from the exchange for 20s",
                                                  "Connected to the exchange again"}));
}

TEST_F(AccountFeedTest, HeartbeatsUpdateNoQuoteAndUnlistedQuotesAreSkipped) {
    Feed& f = start();
    auto beat = frame(std::nullopt, QStringLiteral("heartbeat"));
    // Heartbeats keep the feed live, but a quote carried by one must not be taken.
    beat.quotes = {quoteWire("CLD", 71.0)};
    send(beat);
    EXPECT_TRUE(f.quotes().isEmpty());
    auto update = frame();
    // XYZ is not a contract and is skipped. GLD is stored despite its price of 0, so two quotes
    // remain, but it gives no mark.
    update.quotes = {quoteWire("CLD", 71.5, 70.0), quoteWire("XYZ", 5.0), quoteWire("GLD", 0.0)};
    send(update);
    ASSERT_EQ(f.quotes().size(), 2);
    EXPECT_EQ(f.quotes()["CLD"].last, 71.5);
    EXPECT_EQ(f.quotes()["CLD"].dayOpen, 70.0);
    EXPECT_EQ(f.markForSymbol("CLD"), 71.5);
    EXPECT_EQ(f.markForSymbol("GLD"), std::nullopt) << "a last price of 0 is no mark";
    EXPECT_EQ(f.quoteOf("GLD").decimals, 1);
    // For an unlisted symbol quoteOf falls back to 2 decimals and a tick of 0.01 instead of
    // failing.
    EXPECT_EQ(f.quoteOf("XYZ").decimals, 2);
    EXPECT_EQ(f.quoteOf("XYZ").tick, 0.01);
}

TEST_F(AccountFeedTest, AFrameQueuedBehindADropChangesNothing) {
    Feed& f = start();
    send(frame());
    // The error and the frame are both queued before the clock settles, so the frame is delivered
    // after the feed has seen the drop. Taking it would show a dead stream as live.
    streams.back()->addError(std::make_exception_ptr(core::StateError("socket")));
    auto late = frame();
    late.quotes = {quoteWire("CLD", 99.0)};
    streams.back()->add(late);
    clock.settle();
    EXPECT_EQ(f.status(), FeedStatus::disconnected);
    EXPECT_TRUE(f.quotes().isEmpty());
    clock.advance(2s);
    ASSERT_EQ(streams.size(), 2u) << "a drop subscribes again 2 s later";
    EXPECT_EQ(f.status(), FeedStatus::connecting);
    EXPECT_EQ(alertTexts(),
              (std::vector<QString>{"Connection to the exchange lost; reconnecting"}));
}

TEST_F(AccountFeedTest, ReconnectionsBackOffUntilAFrameArrives) {
    start();
    const auto drop = [this] {
        streams.back()->addError(std::make_exception_ptr(core::StateError("socket")));
        clock.settle();
    };
    // Checks a delay exactly: no new stream 1 ms before it ends and one more when it does.
    const auto waitFor = [this](std::chrono::milliseconds delay) {
        const auto before = streams.size();
        clock.advance(delay - 1ms);
        EXPECT_EQ(streams.size(), before) << delay.count();
        clock.advance(1ms);
        EXPECT_EQ(streams.size(), before + 1) << delay.count();
    };
    // With no frame in between, the delay doubles through 2, 4, 8 and 16 s, and the next step of
    // 32 is capped at 30.
    drop();
    waitFor(2s);
    drop();
    waitFor(4s);
    drop();
    waitFor(8s);
    drop();
    waitFor(16s);
    drop();
    waitFor(30s);
    drop();
    waitFor(30s);
    // A frame proves the stream works, so the next drop starts again at 2 s. Opening a stream is
    // not enough, as the steps above show.
    send(frame());
    drop();
    waitFor(2s);
}

TEST_F(AccountFeedTest, UnauthorisedDropSignsOutWithoutReconnectOrAlert) {
    Feed& f = start();
    send(frame());
    streams.back()->addError(std::make_exception_ptr(api::CorvaneClientUnauthorized()));
    clock.settle();
    // The local sign-out needs the event loop to run before the session can be checked.
    drainEvents();
    EXPECT_EQ(f.status(), FeedStatus::disconnected);
    EXPECT_FALSE(session.hasSession()) << "signed out locally";
    // Twice the longest reconnection delay, so a pending reconnection would have shown itself.
    clock.advance(60s);
    EXPECT_EQ(streams.size(), 1u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AccountFeedTest, SessionRulesOfTheStream) {
    const app::terminal::SignInState state{.signingOut = &signingOut, .session = &session};
    EXPECT_FALSE(app::terminal::feedSignedOut(state));
    // Taken by value as its own type, so the exception pointer keeps the exact class that the
    // rules compare.
    const auto error = [](auto e) { return std::make_exception_ptr(e); };
    // Being forbidden is a refusal of one request and does not end the session.
    EXPECT_FALSE(app::terminal::feedSessionOver(error(api::CorvaneClientForbidden()), state));
    EXPECT_FALSE(app::terminal::feedSessionOver(nullptr, state));
    // A subclass of a client exception is not the exact type.
    EXPECT_FALSE(app::terminal::feedSessionOver(
        error(api::CorvaneClientException(QStringLiteral("Unauthorized"), 401)), state));
    // From here the user is signing out, so any end of the stream counts as final, even one
    // without an error.
    signingOut.set(true);
    EXPECT_TRUE(app::terminal::feedSignedOut(state));
    EXPECT_TRUE(app::terminal::feedSessionOver(nullptr, state));
    EXPECT_TRUE(session.hasSession()) << "signing out already: nothing more to do";
    // With neither a flag nor a session to ask, the state counts as signed out.
    EXPECT_TRUE(app::terminal::feedSignedOut({}));

    EXPECT_EQ(app::terminal::feedEndReason(error(api::AccountDeletedException())),
              "This account was deleted");
    EXPECT_EQ(app::terminal::feedEndReason(error(api::CorvaneClientUnauthorized())),
              "Your session has ended; sign in again");
    // A null error means the stream was closed from the other end. A client exception adds its
    // message to the text, whereas the "x" of another error is left out.
    EXPECT_EQ(app::terminal::feedLostReason(nullptr), "The exchange closed the feed; reconnecting");
    EXPECT_EQ(app::terminal::feedLostReason(error(core::StateError("x"))),
              "Connection lost; reconnecting");
    EXPECT_EQ(app::terminal::feedLostReason(
                  error(api::CorvaneClientException(QStringLiteral("reset"), -1))),
              "Connection lost (reset); reconnecting");
}

TEST_F(AccountFeedTest, ConnectionLossThenAnUpdateGivesLostThenBack) {
    Feed& f = start();
    send(frame());
    // The connection signal changes the status but leaves the stream open, so the next frame on
    // that same stream brings the feed back without a new subscription.
    connection.add(false);
    clock.settle();
    EXPECT_EQ(f.status(), FeedStatus::disconnected);
    EXPECT_EQ(streams.size(), 1u) << "a connection loss does not subscribe again";
    send(frame());
    EXPECT_EQ(f.status(), FeedStatus::live);
    EXPECT_EQ(alertTexts(), (std::vector<QString>{"Connection to the exchange lost; reconnecting",
                                                  "Connected to the exchange again"}));
}

TEST_F(AccountFeedTest, FirstAccountRaisesNoAlertsAndLoadsTheTrades) {
    Feed& f = start();
    // The position and the liquidation were there before the feed looked, so they are taken as the
    // starting point and not announced as news.
    auto first = accountWire({positionWire("CLD", 2.0)}, {}, 4);
    first.liquidation =
        api::LiquidationWire{.atMs = 10, .symbols = {"CLD"}, .equity = 1.0, .marginUsed = 4.0};
    send(frame(first));
    ASSERT_NE(f.account.value(), nullptr);
    EXPECT_EQ(f.account.value()->positions.size(), 1u);
    EXPECT_TRUE(alerts.empty());
    // The trades version of 4 differs from what the feed knew, which is what causes the single
    // request for trades.
    EXPECT_EQ(f.tradesVersion.value(), 4);
    const auto trades = exchange.callsTo("exchange/trades");
    ASSERT_EQ(trades.size(), 1u);
    const auto request = api::ExchangeTradesRequest::fromBuffer(trades[0].body);
    EXPECT_EQ(request.limit, 200);
    EXPECT_FALSE(request.fills);
}

TEST_F(AccountFeedTest, AlertsArePublishedBeforeTheAccountChanges) {
    Feed& f = start();
    send(frame(accountWire()));
    std::vector<std::size_t> alertsSeenAtChange;
    // Records how many alerts exist at the moment the account notifies. A 1 means the alert was
    // already out; 0 would mean listeners saw the new account first.
    const auto listener =
        f.account.addListener([&] { alertsSeenAtChange.push_back(alerts.size()); });
    auto next = frame(accountWire({positionWire("CLD", 2.0, 71.5)}));
    send(next);
    EXPECT_EQ(alertTexts(), (std::vector<QString>{"Bought 2 CLD at 71.50"}));
    EXPECT_EQ(alertsSeenAtChange, (std::vector<std::size_t>{1u}));
}

TEST_F(AccountFeedTest, LiquidationIsReportedOnceAndOnlyWhenNewer) {
    start();
    auto withLiquidation = [](std::int64_t atMs) {
        auto wire = accountWire();
        wire.liquidation = api::LiquidationWire{
            .atMs = atMs, .symbols = {"CLD"}, .equity = 100.0, .marginUsed = 400.0};
        return wire;
    };
    // The feed remembers the newest time it has seen. 5 is recorded, 10 is reported, an account
    // without a liquidation does not clear the memory, 7 is older, and 20 is reported. That makes
    // two.
    send(frame(withLiquidation(5)));  // first account: only recorded
    send(frame(withLiquidation(5)));
    send(frame(withLiquidation(10)));
    send(frame(withLiquidation(10)));
    send(frame(accountWire()));
    send(frame(withLiquidation(10)));
    send(frame(withLiquidation(7)));
    send(frame(withLiquidation(20)));
    int liquidations = 0;
    for (const auto& alert : alerts) {
        liquidations += alert.line == app::shell::VoiceLine::liquidated ? 1 : 0;
    }
    EXPECT_EQ(liquidations, 2);
}

TEST_F(AccountFeedTest, ANewEpochReloadsTheCatalogOnceWhileItsRetryWaits) {
    Feed& f = start();
    send(frame(std::nullopt, QStringLiteral("update"), 1));
    EXPECT_EQ(catalogFetches, 1) << "the first epoch is only recorded";
    catalogFails = true;
    send(frame(std::nullopt, QStringLiteral("update"), 2));
    EXPECT_EQ(catalogFetches, 2);
    // Eleven steps of 250 ms reach 2750 ms, just short of the 3 s retry. Each frame still carries
    // an epoch the feed has not recorded, so without a guard each would fetch again.
    for (int i = 0; i < 11; ++i) {
        clock.advance(250ms);
        send(frame(std::nullopt, QStringLiteral("update"), 2));
    }
    EXPECT_EQ(catalogFetches, 2) << "frames start no reload while a retry waits";
    catalogFails = false;
    // One contract fewer makes the result of the reload visible.
    listed.pop_back();
    // Completes the 3 s. The epoch is recorded only after a successful reload, so the frame sent
    // afterwards finds nothing new.
    clock.advance(250ms);
    EXPECT_EQ(catalogFetches, 3) << "the retry 3 s later";
    EXPECT_EQ(f.contracts().size(), 2u);
    send(frame(std::nullopt, QStringLiteral("update"), 2));
    EXPECT_EQ(catalogFetches, 3) << "the new epoch is recorded after the reload";
}

TEST_F(AccountFeedTest, ACatalogReloadDropsTheQuotesOfDelistedSymbols) {
    Feed& f = start();
    auto quoted = frame(std::nullopt, QStringLiteral("update"), 1);
    quoted.quotes = {quoteWire("CLD", 71.0), quoteWire("SLV", 20.0)};
    send(quoted);
    // Removes SLV, the last contract. The new epoch in the next frame makes the feed reload, and
    // the SLV quote must go with its contract.
    listed.pop_back();
    send(frame(std::nullopt, QStringLiteral("update"), 2));
    EXPECT_EQ(f.quotes().size(), 1);
    EXPECT_TRUE(f.quotes().contains("CLD"));
}

// The catalog fetched again in another language (a view's want, the language service): the
// contracts take the new names at once, without a reload of their own or a new subscription.
TEST_F(AccountFeedTest, ACatalogInstalledInAnotherLanguageRenamesTheContractsInPlace) {
    Feed& f = start();
    auto quoted = frame(std::nullopt, QStringLiteral("update"), 1);
    quoted.quotes = {quoteWire("CLD", 71.0)};
    send(quoted);
    int changes = 0;
    const auto counting = f.addListener([&] { ++changes; });
    // Taken as a baseline, so the count below shows that the one fetch is the direct load and that
    // the feed adds none.
    const int fetches = catalogFetches;

    listed[0].name = QStringLiteral("Rohöl");
    runTask(catalog.load());
    clock.settle();
    EXPECT_EQ(catalogFetches, fetches + 1);
    ASSERT_NE(f.infoFor("CLD"), nullptr);
    EXPECT_EQ(f.infoFor("CLD")->name, QStringLiteral("Rohöl"));
    // One notification for the whole catalog, not one for each contract.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(streams.size(), 1u) << "the account stream goes on";
    EXPECT_TRUE(f.quotes().contains("CLD"));

    // The same catalog again: nothing to tell.
    runTask(catalog.load());
    clock.settle();
    EXPECT_EQ(changes, 1);
}

TEST_F(AccountFeedTest, CloseMarkEndsOnAPartialFillOrAfterTenSeconds) {
    Feed& f = start();
    send(frame(accountWire({positionWire("CLD", 3.0), positionWire("GLD", 1.0)})));
    // A baseline for the counter, which goes up once when a mark is set and once when it ends: two
    // marks give 4 in the end.
    const int changes = f.closingChanges.value();
    runTask(f.orders().flatten("CLD"));
    runTask(f.orders().flatten("GLD"));
    EXPECT_TRUE(f.isClosing("CLD"));
    EXPECT_EQ(f.closingChanges.value(), changes + 2);
    runTask(f.orders().flatten("CLD"));
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 2u) << "a second flatten sends nothing";
    // The same quantities as before, so the exchange has not acted yet and the mark must hold.
    send(frame(accountWire({positionWire("CLD", 3.0), positionWire("GLD", 1.0)})));
    EXPECT_TRUE(f.isClosing("CLD")) << "unchanged: the mark stays";
    send(frame(accountWire({positionWire("CLD", 1.0), positionWire("GLD", 1.0)})));
    EXPECT_FALSE(f.isClosing("CLD")) << "a partial fill ends it";
    EXPECT_TRUE(f.isClosing("GLD"));
    // GLD never fills, so only the time limit can end its mark. Without it the symbol would stay
    // closed to a second flatten.
    clock.advance(10s);
    EXPECT_FALSE(f.isClosing("GLD"));
    EXPECT_EQ(f.closingChanges.value(), changes + 4);
}

TEST_F(AccountFeedTest, TrailsAreRepublishedOnlyWhenTheirJsonChanges) {
    Feed& f = start();
    auto position = positionWire("CLD", 1.0);
    position.trail = api::TrailStatusWire{.plan = "{}", .phase = "armed"};
    send(frame(accountWire({position})));
    // Kept as a pointer on purpose of the checks below: the same pointer means nothing was
    // published, a new one means a change.
    const auto first = f.trails.value();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), 1);
    EXPECT_TRUE(f.trailFor("CLD"));
    send(frame(accountWire({position})));
    EXPECT_EQ(f.trails.value(), first);
    position.trail->phase = "trailing";
    send(frame(accountWire({position})));
    EXPECT_NE(f.trails.value(), first);
    EXPECT_EQ(f.trailFor("CLD")->phase, broker::TrailPhase::trailing);

    // A status JSON cannot hold (a NaN stop from the wire) is still a status: the frame is
    // taken whole, and the same status again is no change.
    position.trail->stop = std::numeric_limits<double>::quiet_NaN();
    auto account = accountWire({position, positionWire("GLD", 2.0)});
    // Cash and a second position change along with the odd stop, to show that the rest of the
    // frame is not lost.
    account.cash = 9'000.0;
    send(frame(account));
    EXPECT_EQ(f.account.value()->cash, 9'000.0);
    EXPECT_EQ(f.account.value()->positions.size(), 2u);
    const auto withNaN = f.trails.value();
    EXPECT_NE(withNaN, first);
    send(frame(account));
    EXPECT_EQ(f.trails.value(), withNaN);
    // A status that goes is a change.
    send(frame(accountWire({positionWire("CLD", 1.0)})));
    EXPECT_TRUE(f.trails.value()->isEmpty());
    EXPECT_FALSE(f.trailFor("CLD"));
}

TEST_F(AccountFeedTest, BotMarksReadTheBotStateWhenTheFirstLockAppears) {
    api::StrategyStatusWire paused;
    paused.state = QStringLiteral("paused");
    exchange.replies.insert("strategy/status",
                            [paused](const QByteArray&) { return paused.writeToBuffer(); });
    Feed& f = start();
    send(frame(accountWire()));
    // Without a bot position there is no lock, so the bot's state is not asked for.
    EXPECT_TRUE(exchange.callsTo("strategy/status").empty());
    auto bot = positionWire("CLD", 2.0);
    // The tag is what makes this position the bot's, and its one lot becomes the one entry in
    // botFills.
    bot.tag = QStringLiteral("strategy:v1");
    bot.lots = std::vector<api::PositionLotWire>{{.openedAtMs = 5, .entryPrice = 70.0, .qty = 2.0}};
    int markChanges = 0;
    const auto listener = f.botMarks.addListener([&] { ++markChanges; });
    // The first lock causes three things at once: the marks change, the state is read from the
    // exchange, and the fills are published.
    send(frame(accountWire({bot})));
    EXPECT_TRUE(f.botMarks.value().locks(QStringLiteral("CLD")));
    EXPECT_EQ(exchange.callsTo("strategy/status").size(), 1u);
    EXPECT_TRUE(f.botPaused.value());
    ASSERT_NE(f.botFills.value(), nullptr);
    EXPECT_EQ(f.botFills.value()->size(), 1u);
    const auto fills = f.botFills.value();
    // An identical frame must do none of this again, neither notify, nor publish, nor send a
    // second request.
    send(frame(accountWire({bot})));
    EXPECT_EQ(markChanges, 1) << "equal marks do not notify";
    EXPECT_EQ(f.botFills.value(), fills) << "equal fills are not republished";
    EXPECT_EQ(exchange.callsTo("strategy/status").size(), 1u);
}

TEST_F(AccountFeedTest, DisposingWithWaitsAndTimersPendingDropsTheirAnswers) {
    // Requests to these paths are kept waiting in held until the test answers them.
    exchange.holding = {"exchange/trades", "exchange/cancel", "strategy/status"};
    // Counted before the feed exists, so an equal count after its end shows that it left no timer
    // running.
    const int timersBefore = clock.pendingTimerCount();
    Feed& f = start();
    auto bot = positionWire("CLD", 2.0);
    bot.tag = QStringLiteral("strategy:v1");
    // The bot position asks for the bot state and the trades version of 3 asks for the trades: two
    // of the three held requests. The cancel is the third.
    send(frame(accountWire({bot}, {}, 3)));
    runTask(f.orders().flatten("GLD"));  // no position: nothing
    auto cancel = f.orders().cancelOrder("o1");
    clock.settle();
    ASSERT_EQ(exchange.held.size(), 3u);
    // The drop adds a waiting reconnection, so the feed is destroyed with both requests and timers
    // pending.
    streams.back()->addError(std::make_exception_ptr(core::StateError("socket")));
    clock.settle();
    feed.reset();
    EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
    // The answers arrive when the feed is already gone, and their continuations must not touch it.
    // The cancel still has to finish for its caller.
    for (auto& answer : exchange.held) {
        answer.complete(QByteArray());
    }
    clock.settle();
    EXPECT_NO_THROW(runTask(std::move(cancel))) << "the answer reaches no feed";
}

}  // namespace
}  // namespace pm::test
