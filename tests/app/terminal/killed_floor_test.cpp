// The account feed against the floor server's own program when that process is killed: the feed
// says the connection is lost without leaving Qt a socket notifier on a closed descriptor, an
// order placed while the floor is down tells the trader the request did not go through, not the
// transport's words, and a floor started again on its state is reconnected by itself, the outage
// logged once and its retries quietly.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <csignal>
#include <memory>

#include "account_feed_fixture.h"
#include "floor_server/floor_test_http.h"
#include "floor_server/floor_trader.h"
#include "floor_server/server_process.h"
#include "support/log_capture.h"

namespace killed_floor_test {

using namespace pm;
using namespace std::chrono_literals;
using pm::test::runTask;

// Every warning Qt prints while it lives.
class QtWarnings {
  public:
    QtWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler(&QtWarnings::collect);
    }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }

  private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            lines().append(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

class KilledFloor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(floor.start());
        trader = std::make_unique<test::FloorTrader>(floor.url());
        parts = std::make_unique<test::FloorFeedParts>(trader->client);
        const QString verifier = QStringLiteral("v").repeated(43);
        const test::FetchReply done = test::fetch(
            trader->http, test::gitHubAuthorizePage(
                              floor.url(), {.verifier = verifier, .state = "s", .trader = "ann"}));
        const QString code = QUrlQuery(QUrl(done.refresh)).queryItemValue("code");
        runTask(trader->manager.updateSignedInUser(
            runTask(trader->client.gitHubIdp.login(api::GitHubIdpLoginRequest{
                .code = code, .codeVerifier = verifier, .redirectUri = "plovermint://auth"}))));
        feed = std::make_unique<app::terminal::AccountFeed>(app::terminal::AccountFeed::servicesOf(
            trader->client, prefs, parts->catalog,
            {.signingOut = &signingOut, .session = &trader->manager}, parts->clock,
            *parts->random));
        feed->orders().onError = [this](const QString& message) { toasts.push_back(message); };
        ASSERT_TRUE(
            test::processEventsUntil([&] { return feed->account.value() != nullptr; }, 20s));
        ASSERT_EQ(feed->status(), market::FeedStatus::live);
    }
    void TearDown() override {
        feed.reset();
        test::drainEvents();
    }

    QtWarnings warnings;
    QTemporaryDir data;
    // The floor's program on a free port with its state file, as the run command starts it; a
    // test server that approves the name its pages are asked for.
    test::ServerProcess floor{QStringLiteral(PLOVERMINT_FLOOR_PROGRAM),
                              {"--history-days", "1", "--approve-as", "ann", "--state-file",
                               data.filePath("floor-state.json")}};
    std::unique_ptr<test::FloorTrader> trader;
    std::unique_ptr<test::FloorFeedParts> parts;
    test::FakePrefs prefs;
    core::Observable<bool> signingOut{false};
    std::unique_ptr<app::terminal::AccountFeed> feed;
    std::vector<QString> toasts;
};

TEST_F(KilledFloor, TheLostStreamLeavesNoNotifierAndARefusedOrderSaysItDidNotGoThrough) {
    // A crash of the server: the kernel closes its sockets, nothing says goodbye.
    floor.stop(SIGKILL);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return feed->status() != market::FeedStatus::live; }, 20s));
    // The feed's reconnect tries meet a closed port for a while.
    test::processEventsUntil([] { return false; }, 3s);
    EXPECT_FALSE(QtWarnings::lines().join('\n').contains(QStringLiteral("QSocketNotifier")))
        << QtWarnings::lines().join('\n').toStdString();

    api::ExchangePlaceRequest request{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1};
    EXPECT_THROW(runTask(feed->orders().place(QStringLiteral("place:CLD:buy:1"), request,
                                              {.sayRefusal = true})),
                 broker::BrokerException);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().toStdString(), "The exchange could not take that request");
}

TEST_F(KilledFloor, AFloorStartedAgainOnItsStateIsReconnectedAndTheOutageIsLoggedOnce) {
    const test::LogCapture log;
    floor.stop(SIGKILL);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return feed->status() != market::FeedStatus::live; }, 20s));
    // Several tries meet the closed port.
    test::processEventsUntil([] { return false; }, 4s);
    ASSERT_NO_FATAL_FAILURE(floor.start());  // on the same port and state, as the run does
    // The stale access token is refused, the session refreshes, and the stream comes back.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return feed->status() == market::FeedStatus::live; }, 30s));
    QStringList stream;
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"stream: ")) {
            stream.append(line);
        }
    }
    ASSERT_EQ(stream.size(), 2) << stream.join('\n').toStdString();
    EXPECT_TRUE(stream[0].startsWith(u"stream: connection to the exchange lost ("))
        << stream[0].toStdString();
    EXPECT_TRUE(stream[0].endsWith(u"); reconnecting")) << stream[0].toStdString();
    EXPECT_EQ(stream[1], QStringLiteral("stream: connected to the exchange again"));
    EXPECT_TRUE(QtWarnings::lines().isEmpty()) << QtWarnings::lines().join('\n').toStdString();
    EXPECT_TRUE(toasts.empty());
}

}  // namespace killed_floor_test
