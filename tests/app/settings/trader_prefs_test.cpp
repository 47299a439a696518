/*
 * Drives a store of named JSON sections against a scripted server and a fake clock. Once loaded, a
 * put that changes something notifies at once and starts an 800 ms wait, after which the whole
 * document is sent as one save; a load fetches the server's document and lays earlier puts over
 * it. The session steers the store too, since a sign-out or another trader empties it. Two kinds
 * of time are in play: the store's waits move only through advance, while replies arrive through
 * the event loop, so a test advances the clock first and then waits or idles.
 */
#include "app/settings/trader_prefs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"
#include "core/errors.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::shell {
namespace {

using namespace std::chrono_literals;
using core::Json;
using test::runTask;
using test::SignedInClient;

// The order of the members counts: prefs works with the clock and the session, so remote and clock
// are declared before it and outlive it. The listener handle comes last and is therefore released
// before prefs is destroyed.
class TraderPrefsTest : public ::testing::Test {
  protected:
    TraderPrefsTest() {
        listener = prefs.addListener([this] { ++notified; });
    }

    void advance(std::chrono::milliseconds span) { clock.advance(span); }

    // Lists the documents in the order they arrived, so one comparison checks the number, order
    // and text of the saves.
    std::vector<QString> savedDocuments() const {
        std::vector<QString> documents;
        for (const auto& save : remote.saves) {
            documents.push_back(save.document);
        }
        return documents;
    }

    SignedInClient remote;
    core::FakeClock clock;
    TraderPrefs prefs{{
        .fetch = [this] { return remote.client.exchange.prefs(); },
        .save =
            [this](QString document) {
                return remote.client.exchange.savePrefs(std::move(document));
            },
        .timers = clock,
        .session = &remote.session,
    }};
    // Most tests compare this with a value taken just before the step they look at, so earlier
    // notifications do not matter.
    int notified = 0;
    core::ListenerList<>::Handle listener;
};

// Parses literal text instead of building a value, so the key order and number spelling written in
// a test, such as 1.0 against 1, reach the store as written.
Json object(const char* text) {
    return core::parseJson(text);
}

TEST_F(TraderPrefsTest, PutsWithinTheDelayAreSavedTogetherAfterTheLast) {
    remote.stored = QStringLiteral(R"({"chat":{"muted":["x"]},"zeta":[1,2.0]})");
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    ASSERT_TRUE(prefs.isLoaded());
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(remote.saves.empty()) << "a load without local sections saves nothing";

    prefs.put(QStringLiteral("ticket"), object(R"({"quickQty":[1,5]})"));
    // The second put comes at 500 ms, which moves the save from 800 to 1300 ms. The next advance
    // stops at 1299 ms with nothing sent, and one more millisecond releases the save.
    advance(500ms);
    prefs.put(QStringLiteral("ticket"), object(R"({"quickQty":[1,10]})"));
    advance(799ms);
    SignedInClient::idle();
    EXPECT_TRUE(remote.saves.empty()) << "every put restarts the wait";
    advance(1ms);
    ASSERT_TRUE(remote.waitForSaves(1));
    // Gives a second, unwanted save time to arrive before the saves are counted.
    SignedInClient::idle();
    ASSERT_EQ(remote.saves.size(), 1u);
    // Unknown sections travel back unchanged, in their order; the number text is kept.
    EXPECT_EQ(remote.saves[0].document,
              R"({"chat":{"muted":["x"]},"zeta":[1,2.0],"ticket":{"quickQty":[1,10]}})");
    EXPECT_EQ(remote.saves[0].authorization, "Bearer tok");
    // One for the load and one for each of the two puts; sending the save does not notify.
    EXPECT_EQ(notified, 3);
}

TEST_F(TraderPrefsTest, AJsonEqualPutChangesNothingButOrderAndNumberTextCount) {
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    prefs.put(QStringLiteral("chart"), object(R"({"a":1,"b":2})"));
    advance(800ms);
    ASSERT_TRUE(remote.waitForSaves(1));
    // The first save is out by now, so a save found pending later can only come from the puts
    // below.
    const int before = notified;

    prefs.put(QStringLiteral("chart"), object(R"({"a":1,"b":2})"));
    EXPECT_EQ(notified, before);
    EXPECT_FALSE(prefs.isSavePending());

    // Another key order or 1.0 for 1 is another text, hence a change.
    prefs.put(QStringLiteral("chart"), object(R"({"b":2,"a":1})"));
    EXPECT_EQ(notified, before + 1);
    prefs.put(QStringLiteral("chart"), object(R"({"b":2,"a":1.0})"));
    EXPECT_EQ(notified, before + 2);
    EXPECT_TRUE(prefs.isSavePending());
}

TEST_F(TraderPrefsTest, PutsBeforeTheLoadAreLaidOverTheServerDocumentAndSavedAtOnce) {
    remote.stored = QStringLiteral(R"({"appearance":{"mode":"light"},"chat":{"muted":[]}})");
    remote.prefsDelay = 300ms;
    // The load is started but not awaited. Its reply takes 300 ms, so both puts fall while the
    // request is still under way.
    const auto loading = prefs.load();
    prefs.put(QStringLiteral("appearance"), object(R"({"mode":"dark"})"));
    prefs.put(QStringLiteral("trail"), object(R"({"kind":"step"})"));
    // Far beyond the 800 ms wait, so a save timer started by a put before the load would have
    // fired here.
    advance(5s);
    SignedInClient::idle(50ms);
    EXPECT_TRUE(remote.saves.empty()) << "nothing is saved before the load";

    runTask(loading.task());
    ASSERT_TRUE(prefs.isLoaded());
    ASSERT_EQ(remote.saves.size(), 1u) << "the merged document is saved before load ends";
    // The appearance section keeps its place from the server but has the local value, chat is
    // untouched, and trail, which the server did not have, is added at the end.
    EXPECT_EQ(remote.saves[0].document,
              R"({"appearance":{"mode":"dark"},"chat":{"muted":[]},"trail":{"kind":"step"}})");
    EXPECT_FALSE(prefs.isSavePending());
}

TEST_F(TraderPrefsTest, NoServerDocumentGivesTheLocalSections) {
    runTask(prefs.load().task());
    EXPECT_TRUE(prefs.isLoaded());
    EXPECT_TRUE(prefs.document().empty());
    EXPECT_TRUE(remote.saves.empty());

    // A reset takes the store back to unloaded. The put that follows therefore counts as made
    // before a load, and the next load fetches again and sends it at once.
    prefs.reset();
    prefs.put(QStringLiteral("watchlist"), object(R"({"symbols":["CLD"]})"));
    runTask(prefs.load().task());
    ASSERT_EQ(remote.saves.size(), 1u);
    EXPECT_EQ(remote.saves[0].document, R"({"watchlist":{"symbols":["CLD"]}})");
}

TEST_F(TraderPrefsTest, AFailedLoadLeavesItUnloadedAndTheNextLoadFetchesAgain) {
    // In the first three rows the call succeeds but its text is not a JSON object: an array, a
    // bare string and broken text. In the last row the call itself fails.
    const struct {
        const char* what;
        std::optional<test::HttpReply> reply;
        std::optional<QString> document;
    } rows[] = {
        {"an array", std::nullopt, QStringLiteral("[1,2]")},
        {"a text", std::nullopt, QStringLiteral(R"("appearance")")},
        {"not JSON", std::nullopt, QStringLiteral("{appearance")},
        {"a refused call", test::HttpReply::withStatus(403, "Forbidden"), std::nullopt},
    };
    int fetches = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        remote.prefsReply = row.reply;
        remote.stored = row.document;
        prefs.put(QStringLiteral("chat"), object(R"({"muted":["y"]})"));
        runTask(prefs.load().task());
        // Each round adds exactly one request, which shows that a failed load is not remembered as
        // done.
        EXPECT_EQ(remote.server.requestsTo("/rpc/exchange/prefs").size(), ++fetches);
        EXPECT_FALSE(prefs.isLoaded());
        EXPECT_EQ(prefs.map(QStringLiteral("chat")), object(R"({"muted":["y"]})"))
            << "local sections stay";
        // A flush must send nothing while the store is unloaded. A save carries the whole
        // document, so sending only the local sections would overwrite whatever the server holds.
        runTask(prefs.flush());
        EXPECT_TRUE(remote.saves.empty());
    }
    remote.prefsReply.reset();
    remote.stored = QStringLiteral("{}");
    runTask(prefs.load().task());
    EXPECT_EQ(remote.server.requestsTo("/rpc/exchange/prefs").size(), ++fetches);
    EXPECT_TRUE(prefs.isLoaded());
    // The section survived four failed loads and goes out with the first one that works, in a
    // single save.
    EXPECT_EQ(remote.saves.size(), 1u);
}

TEST_F(TraderPrefsTest, SavesRunOneAtATimeAndTheLastCarriesTheNewestDocument) {
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    remote.saveDelay = 300ms;
    prefs.put(QStringLiteral("ticket"), object(R"({"n":1})"));
    advance(800ms);
    // The request has arrived, but its reply is held back for 300 ms, so the puts below meet a
    // save in flight.
    ASSERT_TRUE(remote.waitForSaves(1));

    prefs.put(QStringLiteral("ticket"), object(R"({"n":2})"));
    advance(800ms);
    prefs.put(QStringLiteral("ticket"), object(R"({"n":3})"));
    advance(800ms);
    // 50 ms is shorter than the 300 ms reply, so the first save is still running although the
    // waits of both later puts have ended.
    SignedInClient::idle(50ms);
    EXPECT_EQ(remote.saves.size(), 1u) << "no second save while the first is in flight";

    remote.saveDelay = 0ms;
    ASSERT_TRUE(remote.waitForSaves(2));
    SignedInClient::idle();
    // Three puts give two saves: the value 2 was replaced by 3 before another save could start, so
    // it is never sent.
    EXPECT_EQ(savedDocuments(),
              (std::vector<QString>{R"({"ticket":{"n":1}})", R"({"ticket":{"n":3}})"}));
    EXPECT_EQ(remote.stored, R"({"ticket":{"n":3}})");
}

TEST_F(TraderPrefsTest, SaveFailuresAreDroppedUntilTheNextChange) {
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    remote.failSaves = true;
    prefs.put(QStringLiteral("ticket"), object(R"({"n":1})"));
    // The flush skips the 800 ms wait and completes normally even though the save fails.
    runTask(prefs.flush());
    SignedInClient::idle();
    EXPECT_EQ(remote.saves.size(), 1u) << "a failed save is not retried";
    EXPECT_EQ(prefs.map(QStringLiteral("ticket")), object(R"({"n":1})"));

    remote.failSaves = false;
    // A new change starts the usual wait again, and since a save carries the whole document, it
    // also makes up for the one that failed.
    prefs.put(QStringLiteral("ticket"), object(R"({"n":2})"));
    advance(800ms);
    ASSERT_TRUE(remote.waitForSaves(2));
    EXPECT_EQ(remote.saves[1].document, R"({"ticket":{"n":2}})");
}

// What the sign-out does: flush while the session is valid, then end it.
QCoro::Task<void> signOutAfterFlush(TraderPrefs& prefs, api::ClientAuthSessionManager& session) {
    // The order matters. The save is sent with the session's token, and ending the session empties
    // the store, so with these two lines swapped the pending change would be lost.
    co_await prefs.flushBeforeSignOut();
    co_await session.updateSignedInUser(std::nullopt);
}

TEST_F(TraderPrefsTest, SignOutSendsThePendingSaveFirstAndEmptiesTheDocument) {
    remote.signIn(test::kTraderA, QStringLiteral("a-token"));
    runTask(prefs.load().task());
    prefs.put(QStringLiteral("chat"), object(R"({"muted":["z"]})"));
    ASSERT_TRUE(prefs.isSavePending());

    runTask(signOutAfterFlush(prefs, remote.session));
    ASSERT_EQ(remote.saves.size(), 1u);
    EXPECT_EQ(remote.saves[0].document, R"({"chat":{"muted":["z"]}})");
    EXPECT_EQ(remote.saves[0].authorization, "Bearer a-token");
    EXPECT_FALSE(prefs.isLoaded());
    EXPECT_TRUE(prefs.document().empty());
    EXPECT_FALSE(prefs.isSavePending());
    // Well past the 800 ms wait, so a timer left over from the put would fire here and add a
    // second save.
    advance(5s);
    SignedInClient::idle();
    EXPECT_EQ(remote.saves.size(), 1u);
}

// Sets the flag only once the flush has let go, so a test can watch the moment while the task runs
// alongside it. The parameters are references kept across the co_await, so both objects must
// outlive the task.
QCoro::Task<void> quitAfterFlush(TraderPrefs& prefs, bool& quit) {
    co_await prefs.flushAtQuit();
    quit = true;
}

TEST_F(TraderPrefsTest, ASignOutWaitsForASaveInFlightAndQuitWaitsAtMostTwoSeconds) {
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    remote.saveDelay = 100ms;
    prefs.put(QStringLiteral("chat"), object(R"({"muted":[]})"));
    advance(800ms);
    // The save is in flight with its timer already used up, so the flush below has no wait to cut
    // short and only the reply to wait for.
    ASSERT_TRUE(remote.waitForSaves(1));
    runTask(prefs.flushBeforeSignOut());
    EXPECT_EQ(remote.stored, R"({"chat":{"muted":[]}})") << "the reply came before the wait ended";

    // At quit a save that never answers holds the quit for 2 s, then lets go.
    remote.server.route("/rpc/exchange/savePrefs", test::HttpReply::held());
    prefs.put(QStringLiteral("chat"), object(R"({"muted":["q"]})"));
    bool quit = false;
    // A QCoro task runs as soon as it is called, up to its first suspension, so the save goes out
    // without the task being awaited.
    auto task = quitAfterFlush(prefs, quit);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return remote.server.requestsTo("/rpc/exchange/savePrefs").size() == 2; }));
    // The limit runs on the fake clock: at 1999 ms the quit is still held, and one more
    // millisecond ends it although no reply has come.
    advance(1999ms);
    EXPECT_FALSE(quit);
    advance(1ms);
    EXPECT_TRUE(test::processEventsUntil([&] { return quit; }));
    remote.server.releaseHeld();
}

TEST_F(TraderPrefsTest, AStaleLoadAfterAResetAndANewSignInIsNotMixedIn) {
    remote.stored = QStringLiteral(R"({"chat":{"muted":["a-mutes"]}})");
    remote.prefsDelay = 200ms;
    remote.signIn(test::kTraderA);  // the session listener starts A's load
    // A's request must have reached the server before the sign-out, otherwise there would be no
    // late answer to drop.
    ASSERT_TRUE(remote.server.waitForRequests(1));
    remote.signOut();
    remote.stored = QStringLiteral(R"({"chat":{"muted":["b-mutes"]}})");
    remote.prefsDelay = 0ms;
    remote.signIn(test::kTraderB);
    runTask(prefs.load().task());
    EXPECT_EQ(prefs.map(QStringLiteral("chat")), object(R"({"muted":["b-mutes"]})"));
    // A's late answer arrives and is dropped.
    SignedInClient::idle(300ms);
    // The 300 ms of idling are longer than the 200 ms delay of A's reply, so it has come in by
    // this point.
    EXPECT_EQ(prefs.map(QStringLiteral("chat")), object(R"({"muted":["b-mutes"]})"));
    EXPECT_TRUE(prefs.isLoaded());
    EXPECT_TRUE(remote.saves.empty());
}

TEST_F(TraderPrefsTest, AnotherTraderSigningInEmptiesTheDocumentFirst) {
    remote.stored = QStringLiteral(R"({"watchlist":{"symbols":["A"]}})");
    remote.signIn(test::kTraderA);
    runTask(prefs.load().task());
    EXPECT_EQ(prefs.map(QStringLiteral("watchlist")), object(R"({"symbols":["A"]})"));

    remote.stored = QStringLiteral(R"({"watchlist":{"symbols":["B"]}})");
    // There is no sign-out in between, and the next check comes before any further waiting, so the
    // store has to empty itself during the sign-in and not when B's document arrives.
    remote.signIn(test::kTraderB);
    EXPECT_TRUE(prefs.document().empty()) << "A's sections are gone before B's arrive";
    runTask(prefs.load().task());
    EXPECT_EQ(prefs.map(QStringLiteral("watchlist")), object(R"({"symbols":["B"]})"));
    EXPECT_TRUE(remote.saves.empty()) << "A's sections were not saved as B's";

    // A token refresh of the same trader keeps the document.
    remote.signIn(test::kTraderB, QStringLiteral("refreshed"));
    EXPECT_TRUE(prefs.isLoaded());
}

// map answers with an object in every case, so a text section and an absent one both read as
// empty. section gives the value as it is and reports absence with nullopt, so only it can tell
// the two apart.
TEST_F(TraderPrefsTest, MapAndSectionOfATrailText) {
    remote.stored = QStringLiteral(R"({"trail":"atr:14","chart":{"style":{"x":1}}})");
    runTask(prefs.load().task());
    EXPECT_EQ(prefs.map(QStringLiteral("trail")), Json::object());
    EXPECT_EQ(prefs.section(QStringLiteral("trail")), Json("atr:14"));
    EXPECT_EQ(prefs.map(QStringLiteral("chart")), object(R"({"style":{"x":1}})"));
    EXPECT_EQ(prefs.map(QStringLiteral("absent")), Json::object());
    EXPECT_EQ(prefs.section(QStringLiteral("absent")), std::nullopt);
}

TEST_F(TraderPrefsTest, APutThatCouldNeverBeSavedIsRefused) {
    runTask(prefs.load().task());
    const int before = notified;
    EXPECT_THROW(prefs.put(QStringLiteral("trail"), Json("text")), core::ArgumentError);
    // JSON has no spelling for NaN, so the put throws straight away instead of leaving a later
    // save to fail. The checks below show that neither refusal touched the document or the
    // listeners.
    Json nan = Json::object();
    nan["x"] = std::nan("");
    EXPECT_THROW(prefs.put(QStringLiteral("trail"), nan), core::JsonFormatError);
    EXPECT_EQ(notified, before);
    EXPECT_TRUE(prefs.document().empty());
}

TEST_F(TraderPrefsTest, AResetNotifiesAndDropsThePendingSave) {
    runTask(prefs.load().task());
    prefs.put(QStringLiteral("chat"), object(R"({"muted":["r"]})"));
    const int before = notified;
    prefs.reset();
    EXPECT_EQ(notified, before + 1);
    EXPECT_FALSE(prefs.isSavePending());
    // The timer itself is cancelled, not just ignored when it comes due.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    advance(1s);
    SignedInClient::idle();
    EXPECT_TRUE(remote.saves.empty());
}

}  // namespace
}  // namespace pm::app::shell
