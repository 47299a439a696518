// The floor's pushes of the chat and of the bots: a mention reaches the mentioned trader in the
// language of their device, never its writer, nor a trader who muted the writer or switched
// mentions off; a bot's rebalance, target, stop and day reach its own trader only, as do its
// kill switch and the pause of a liquidation; each bot kind has its texts, what is no news
// sends nothing, and a refusal minute after minute is told once.
#include "app/i18n/fmt.h"
#include "floor_push_fixture.h"
#include "floor_server/floor_push.h"
#include "floor_server/strategy_live.h"
#include "strategy_bot_fixture.h"
#include "support/http_test_server.h"

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

namespace floor_push_chat_bot_test {

using namespace pm;
using namespace pm::api;
using pm::test::HttpReply;
using pm::test::runTask;

// A push service with one endpoint per trader, and what reached each of them.
struct PushService {
    PushService() {
        for (const char* path : {"/up/ann", "/up/bob", "/up/cid", "/up/dee"}) {
            http.route(path, HttpReply::withStatus(201, "Created"));
        }
    }
    void registerAt(Client& client, const QString& name, const QString& language) {
        runTask(client.push.register_(
            devices[name].request(http.url("/up/" + name).toString(), language)));
    }
    // The payloads that reached the trader's endpoint, oldest first.
    std::vector<QJsonObject> received(const QString& name) {
        std::vector<QJsonObject> out;
        for (const test::HttpRequest& post : http.requestsTo(("/up/" + name).toLatin1())) {
            out.push_back(devices[name].open(post.body));
        }
        return out;
    }
    static QString kindOf(const QJsonObject& payload) {
        return payload.value("data").toObject().value("kind").toString();
    }
    std::vector<QString> kinds(const QString& name) {
        std::vector<QString> out;
        for (const QJsonObject& payload : received(name)) {
            out.push_back(kindOf(payload));
        }
        return out;
    }

    test::HttpTestServer http;
    std::map<QString, test::PushDevice> devices;
};

class FloorChatPush : public test::FloorTest {
  protected:
    void settlePushes() {
        ASSERT_TRUE(test::processEventsUntil([&] { return server.state().push.inFlight() == 0; }));
    }
    PushService pushes;
};

TEST_F(FloorChatPush, AMentionReachesTheMentionedTraderInTheirLanguageAndNotItsWriter) {
    signIn();
    pushes.registerAt(client, "ann", "en");
    test::OtherTrader bob(server, "bob");
    runTask(bob.client.username.claimUsername("bob"));
    pushes.registerAt(bob.client, "bob", "de");
    // Cid muted ann; dee wants no mentions.
    test::OtherTrader cid(server, "cid");
    runTask(cid.client.username.claimUsername("cid"));
    pushes.registerAt(cid.client, "cid", "fr");
    const QString annId = floor::chatUserId(server.state().auth.traders().begin()->first);
    runTask(cid.client.exchange.savePrefs(
        QStringLiteral(R"({"chat":{"muted":{"%1":"ann"}}})").arg(annId)));
    test::OtherTrader dee(server, "dee");
    runTask(dee.client.username.claimUsername("dee"));
    pushes.registerAt(dee.client, "dee", "en");
    PushSettingsWire off = runTask(dee.client.push.settings());
    off.mentions = false;
    runTask(dee.client.push.setSettings(off));

    const QString text = QStringLiteral("@BOB, @cid, @dee and @ann: the <b>close</b>, @bob!");
    runTask(client.chat.send(text));
    ASSERT_TRUE(pushes.http.waitForRequests(1));
    settlePushes();
    runTask(bob.client.chat.send(QStringLiteral("thanks @ann, and mail me at bob@ann.example")));
    ASSERT_TRUE(pushes.http.waitForRequests(2));
    settlePushes();

    const std::vector<QJsonObject> toBob = pushes.received("bob");
    ASSERT_EQ(toBob.size(), 1u) << "one push for a message, however often it names him";
    EXPECT_EQ(toBob[0].value("title").toString(), QStringLiteral("@ann hat dich erwähnt"));
    EXPECT_EQ(toBob[0].value("body").toString(), text) << "the message as written";
    EXPECT_EQ(PushService::kindOf(toBob[0]), QStringLiteral("mention"));
    EXPECT_FALSE(toBob[0].value("data").toObject().contains("symbol"));

    const std::vector<QJsonObject> toAnn = pushes.received("ann");
    ASSERT_EQ(toAnn.size(), 1u) << "her own mention of herself is not news; bob's is";
    EXPECT_EQ(toAnn[0].value("title").toString(), QStringLiteral("@bob mentioned you"));
    EXPECT_TRUE(pushes.received("cid").empty()) << "cid muted ann";
    EXPECT_TRUE(pushes.received("dee").empty()) << "dee's mentions switch is off";
}

// Hourly closes of the 08:00 and 09:00 bars.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}}, {"RST", {100, 101}}, {"VSC", {100, 103}}, {"RCT", {100, 98}}};

constexpr std::int64_t kMinute = 60'000;

class FloorBotPush : public test::BotFloorTest {
  protected:
    FloorBotPush() : BotFloorTest(kCloses) {}
    FloorBotPush(const std::function<void(floor::FloorOptions&)>& adjust, std::int64_t historyEndMs)
        : BotFloorTest(kCloses, adjust, historyEndMs) {}

    void settlePushes() {
        ASSERT_TRUE(test::processEventsUntil([&] { return server.state().push.inFlight() == 0; }));
    }
    api::StrategyEventWire event(const QString& kind, const core::Json& detail,
                                 std::int64_t atMs = test::kTenMs) {
        api::StrategyEventWire e;
        e.atMs = atMs;
        e.version = 1;
        e.kind = kind;
        e.detail = core::writeJsonQString(detail);
        return e;
    }
    // Signed in with ann's device; her rank moves (her GitHub handle named her) push nothing, so
    // that the pushes are the bot's.
    void signInForTheBot(const QString& language) {
        signIn();
        pushes.registerAt(client, "ann", language);
        PushSettingsWire settings = runTask(client.push.settings());
        settings.rank = false;
        runTask(client.push.setSettings(settings));
    }
    PushService pushes;
};

// The same floor late in the day: its history ends at 23:30 UTC, and the bot starts half a
// minute before.
constexpr std::int64_t kEvening = test::kTenMs + 13 * test::kHourMs + 30 * kMinute;

class FloorBotDayPush : public FloorBotPush {
  protected:
    FloorBotDayPush()
        : FloorBotPush(
              [](floor::FloorOptions& options) { options.startTimeMs = kEvening - 30'000; },
              kEvening) {}
};

TEST_F(FloorBotDayPush, ARebalanceATargetAStopAndTheDayReachTheBotsTraderOnly) {
    signInForTheBot("en");
    test::OtherTrader bob(server, "bob");
    pushes.registerAt(bob.client, "bob", "en");
    startWith(QStringLiteral(
        "strategy \"Brackets\"\nuniverse LNX, RST\ncap 10000\nscore close\npick top 2\n"
        "rebalance daily at 23:30 UTC\nstop 5\ntarget 3\n"));

    // 23:30: both bought, two orders.
    advanceTo(kEvening + 1000);
    ASSERT_TRUE(position("LNX"));
    ASSERT_TRUE(position("RST"));
    // LNX trades over its target: the bot closes it at its next minute.
    advanceTo(kEvening + 2 * kMinute);
    print("LNX", 107.5);
    advanceTo(kEvening + 3 * kMinute + 1000);
    EXPECT_FALSE(position("LNX"));
    // RST trades through its stop: the stop leg closes it at once.
    print("RST", 94);
    advanceTo(kEvening + 5 * kMinute + 1000);
    EXPECT_FALSE(position("RST"));
    ASSERT_TRUE(pushes.http.waitForRequests(3));
    settlePushes();
    // The UTC day closes; its summary goes with the bot's first minute of the next.
    advanceTo(kEvening + 30 * kMinute + 1000);
    ASSERT_TRUE(pushes.http.waitForRequests(4));
    settlePushes();

    const std::vector<QJsonObject> toAnn = pushes.received("ann");
    ASSERT_EQ(pushes.kinds("ann"), (std::vector<QString>{"strategyRebalanced", "strategyTargetHit",
                                                         "strategyStopHit", "strategyDaily"}));
    EXPECT_EQ(toAnn[0].value("title").toString(), QStringLiteral("Your bot rebalanced"));
    EXPECT_EQ(toAnn[0].value("body").toString(), QStringLiteral("Orders placed: 2"));
    EXPECT_EQ(toAnn[1].value("title").toString(), QStringLiteral("LNX bot target filled"));
    EXPECT_TRUE(toAnn[1].value("body").toString().startsWith(QStringLiteral("Closed LNX near 10")))
        << toAnn[1].value("body").toString().toStdString();
    EXPECT_EQ(toAnn[2].value("title").toString(), QStringLiteral("RST bot stop filled"));
    EXPECT_EQ(toAnn[2].value("data").toObject().value("symbol").toString(), "RST");
    EXPECT_TRUE(toAnn[3].value("title").toString().startsWith(QStringLiteral("Your bot's day: ")));
    EXPECT_EQ(toAnn[3].value("body").toString(), QStringLiteral("Trades 2 · targets 1 · stops 1"));
    // The day's profit and loss is the bot report's for the day.
    const StrategyReportWire day = runTask(client.strategy.report(StrategyReportRequest{
        .fromMs = test::kTenMs - 10 * test::kHourMs, .toMs = kEvening + 30 * kMinute - 1}));
    EXPECT_EQ(day.trades.size(), 2u);
    EXPECT_EQ(toAnn[3].value("title").toString(),
              QStringLiteral("Your bot's day: ") +
                  app::i18n::Fmt::forLocale(app::i18n::AppLocale::en)
                      .zld(day.pnl, app::i18n::ZldOptions{.decimals = 2, .signed_ = true}));
    EXPECT_TRUE(pushes.received("bob").empty()) << "the bot acts on its own trader's account";
}

TEST_F(FloorBotPush, TheKillSwitchTellsTheEquityItLeft) {
    signInForTheBot("de");
    startWith(
        QStringLiteral("strategy \"Kill\"\nuniverse LNX\ncap 20000\nscore close\npick top 1\n"
                       "rebalance hourly\nkill at drawdown 5%\n"));
    advanceTo(test::kTenMs + 1000);
    print("LNX", 75);
    advanceTo(test::kTenMs + 2 * kMinute + 1000);
    ASSERT_EQ(runTask(client.strategy.status()).state, QStringLiteral("paused"));
    ASSERT_TRUE(pushes.http.waitForRequests(2));
    settlePushes();
    std::vector<QJsonObject> toAnn = pushes.received("ann");
    ASSERT_EQ(pushes.kinds("ann"), (std::vector<QString>{"strategyRebalanced", "strategyKilled"}));
    EXPECT_EQ(toAnn[1].value("title").toString(),
              QStringLiteral("Der Kill-Switch deines Bots hat ausgelöst"));
    const QString body = toAnn[1].value("body").toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("Eigenkapital fiel auf 9"))) << body.toStdString();
    EXPECT_FALSE(body.contains(u'+')) << "an equity, not a gain";
}

TEST_F(FloorBotPush, ALiquidationPausesTheBotOnceAndTellsWhy) {
    signIn();
    pushes.registerAt(client, "ann", "en");
    startWith(
        QStringLiteral("strategy \"Pair\"\nuniverse LNX, RST\ncap 30000\nscore close\n"
                       "pick top 1, short bottom 1\nrebalance hourly\n"));
    advanceTo(test::kTenMs + 1000);
    ASSERT_TRUE(position("RST"));
    ASSERT_LT(position("RST")->netQty, 0);
    // RST runs away from the short: equity falls under half the margin in use.
    print("RST", 500);
    advanceTo(test::kTenMs + 2 * kMinute + 1000);
    EXPECT_FALSE(position("RST"));
    EXPECT_FALSE(position("LNX"));
    EXPECT_EQ(runTask(client.strategy.status()).state, QStringLiteral("paused"));
    EXPECT_EQ(events("state").back()["reason"], "liquidation");
    ASSERT_TRUE(pushes.http.waitForRequests(4));
    settlePushes();
    const std::vector<QString> kinds = pushes.kinds("ann");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), QStringLiteral("liquidated")), 2)
        << "the exchange's liquidation of each position, the bot's too";
    ASSERT_EQ(std::count(kinds.begin(), kinds.end(), QStringLiteral("strategyPaused")), 1);
    const QJsonObject paused = pushes.received("ann")[static_cast<std::size_t>(
        std::find(kinds.begin(), kinds.end(), QStringLiteral("strategyPaused")) - kinds.begin())];
    EXPECT_EQ(paused.value("title").toString(), QStringLiteral("Your bot is paused"));
    // Paused, it trades nothing at the next rebalance.
    advanceTo(test::kTenMs + test::kHourMs + 1000);
    EXPECT_FALSE(position("LNX"));
}

TEST_F(FloorBotPush, EachBotEventHasItsTextsAndWhatIsNoNewsSendsNothing) {
    signIn();
    pushes.registerAt(client, "ann", "en");
    floor::FloorPush& push = server.state().push;
    const core::Json outcome{{"buys", {"LNX", "RST"}}, {"sells", {"VSC"}}};
    const core::Json nothing{{"buys", core::Json::array()}, {"sells", core::Json::array()}};
    push.onBotEvents(
        me(),
        {event("rebalance", {{"outcome", outcome}, {"manual", false}}),
         event("rebalance", {{"outcome", outcome}, {"manual", true}}),   // asked for
         event("rebalance", {{"outcome", nothing}, {"manual", false}}),  // no orders
         event("entry", {{"symbol", "LNX"}, {"qty", 3}, {"price", 103.0}}),
         event("target", {{"symbol", "LNX"}, {"level", 106.0}, {"qty", 2}}),
         event("refusal", {{"symbol", "RST"}, {"code", "insufficientMargin"}}),
         event("refusal", {{"symbol", "VSC"}, {"code", "positionLimit"}}),
         event("kill", {{"drawdownPercent", 6.0}, {"limitPercent", 5.0}, {"equity", 94000.0}}),
         event("rebalance", "not an outcome")});
    // A minute later the same refusal again: told once an hour.
    push.onBotEvents(me(), {event("refusal", {{"symbol", "RST"}, {"code", "insufficientMargin"}},
                                  test::kTenMs + kMinute)});
    push.onBotDay(me(),
                  floor::FloorPush::BotDay{.pnl = -12.5, .trades = 3, .targets = 1, .stops = 2});
    ASSERT_TRUE(pushes.http.waitForRequests(5));
    settlePushes();
    const struct {
        const char* kind;
        const char* title;
        const char* body;
    } expected[] = {
        {"strategyRebalanced", "Your bot rebalanced", "Orders placed: 3"},
        {"strategyTargetHit", "LNX bot target filled", "Closed LNX near 106"},
        {"strategyKilled", "Your bot's kill switch hit", "Equity fell to 94,000.00 ZLD"},
        {"strategyRefused", "Your bot's orders were refused", "Refused: 2, the first in RST."},
        {"strategyDaily", "Your bot's day: -12.50 ZLD", "Trades 3 · targets 1 · stops 2"},
    };
    const std::vector<QJsonObject> toAnn = pushes.received("ann");
    ASSERT_EQ(toAnn.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(PushService::kindOf(toAnn[i]), expected[i].kind) << i;
        EXPECT_TRUE(toAnn[i].value("title").toString().startsWith(expected[i].title))
            << toAnn[i].value("title").toString().toStdString();
        EXPECT_TRUE(toAnn[i].value("body").toString().startsWith(expected[i].body))
            << toAnn[i].value("body").toString().toStdString();
    }

    // The bot's switch off: none of it is sent.
    PushSettingsWire off = runTask(client.push.settings());
    off.strategy = false;
    runTask(client.push.setSettings(off));
    push.onBotEvents(me(), {event("rebalance", {{"outcome", outcome}})});
    push.onBotDay(me(), floor::FloorPush::BotDay{});
    push.onBotLiquidated(me());
    test::drainEvents();
    EXPECT_EQ(pushes.received("ann").size(), std::size(expected));
}

}  // namespace floor_push_chat_bot_test
