// The floor server's Web Push: a registered device hears of its trader's fills in its own
// language, encrypted to its subscription and signed with the server's VAPID key; the trader's
// switches, unregistering, signing out and a push service's 410 each stop the pushes.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "floor_push_fixture.h"
#include "floor_server/floor_push.h"
#include "platform/web_push_crypto.h"
#include "support/http_test_server.h"

namespace floor_push_test {

using namespace pm;
using namespace pm::api;
using pm::test::HttpReply;
using pm::test::runTask;
namespace webpush = pm::platform::webpush;

using Device = pm::test::PushDevice;

// Each test starts with ann's floor signed in and a push endpoint that answers 201, but with no
// device registered, so a test that forgets registerDevice sees no pushes at all. The push service
// is a real local HTTP server, so posts arrive through the event loop and have to be waited for.
class FloorPushTest : public test::FloorTest {
  protected:
    FloorPushTest() {
        signIn();
        pushService.route("/up/device", HttpReply::withStatus(201, "Created"));
    }

    // The endpoint's full address serves as the device's token, so unregister takes that same
    // address. The path only picks the route; the keys are the fixture's one device, which can
    // therefore open a post to any of the routes.
    void registerDevice(const QString& language = QStringLiteral("de"),
                        const QString& path = QStringLiteral("/up/device")) {
        runTask(client.push.register_(device.request(pushService.url(path).toString(), language)));
    }

    // A market order carries no price and is expected to fill at once, so one call stands for one
    // fill and, with the switches on, one push for each usable device.
    void buy(int qty = 2) {
        runTask(client.exchange.place(ExchangePlaceRequest{
            .symbol = "CLD", .side = "buy", .kind = "market", .qty = qty, .price = std::nullopt}));
    }

    // Waits until the server's posts have been answered.
    void settlePushes() {
        // Zero in flight also holds before a push has started, so a test that expects one calls
        // waitForRequests first. The ASSERT leaves only this helper: on a timeout the test is
        // marked failed but runs on.
        ASSERT_TRUE(test::processEventsUntil([&] { return server.state().push.inFlight() == 0; }));
    }

    int devicesOfTrader() {
        return static_cast<int>(server.state().traderIdentity.devicesOf(trader()).size());
    }

    // Takes the first trader of the map, which is the signed-in one only as long as a test signs
    // in nobody else.
    QUuid trader() { return server.state().auth.traders().begin()->first; }

    test::HttpTestServer pushService;
    Device device;
};

TEST_F(FloorPushTest, AFilledMarketOrderSendsOneEncryptedSignedPushInTheDevicesLanguage) {
    registerDevice("de");
    buy(2);
    // The request's arrival comes first, the settled answer second: the sent count checked at the
    // end is read once the service's 201 has been handled.
    ASSERT_TRUE(pushService.waitForRequests(1));
    settlePushes();
    ASSERT_EQ(pushService.requests().size(), 1);
    const test::HttpRequest& post = pushService.requests().front();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.header("content-encoding"), "aes128gcm");
    EXPECT_FALSE(post.header("ttl").isEmpty());
    // The check yields the public key behind the authorization header, given the push service's
    // address and the present time. Comparing it with the server's own key shows both that the
    // signature holds and who made it.
    EXPECT_EQ(webpush::verifyVapid(post.header("authorization"), pushService.url(),
                                   QDateTime::currentSecsSinceEpoch()),
              server.state().push.vapidPublicKey());

    const QJsonObject payload = device.open(post.body);
    EXPECT_EQ(payload.value("title").toString(), QStringLiteral("CLD: Kauf ausgeführt"));
    // Only the start is compared, because the fill price comes from the floor's market and is not
    // fixed by the test.
    EXPECT_TRUE(payload.value("body").toString().startsWith(QStringLiteral("2 gekauft zu ")))
        << payload.value("body").toString().toStdString();
    const QJsonObject data = payload.value("data").toObject();
    EXPECT_EQ(data.value("kind").toString(), QStringLiteral("orderBought"));
    EXPECT_EQ(data.value("symbol").toString(), QStringLiteral("CLD"));
    EXPECT_EQ(server.state().push.sent(), 1);
}

TEST_F(FloorPushTest, TheFillsSwitchOffUnregisteringAndSigningOutEachSendNothing) {
    registerDevice("en");
    // The settings are read, changed in one field and sent back whole, so the other switches keep
    // their values.
    PushSettingsWire off = runTask(client.push.settings());
    off.fills = false;
    runTask(client.push.setSettings(off));
    buy();
    settlePushes();

    // Fills go back on before the device is unregistered; otherwise the second silence would prove
    // nothing about unregistering.
    off.fills = true;
    runTask(client.push.setSettings(off));
    runTask(client.push.unregister(pushService.url("/up/device").toString()));
    buy();
    settlePushes();

    // Registered once more so that signing out has a device to remove. No order follows the
    // sign-out, so the device count is what shows its effect.
    registerDevice("en");
    EXPECT_EQ(devicesOfTrader(), 1);
    runTask(client.modules.auth.status.signOutDevice());
    EXPECT_EQ(devicesOfTrader(), 0) << "the sign-in that registered it ended";
    // Lets a post that is still on its way arrive, since the empty list below has to cover all the
    // steps above.
    test::drainEvents();
    EXPECT_TRUE(pushService.requests().isEmpty());
}

TEST_F(FloorPushTest, AnEndpointAnswering410OrUnknownIsDropped) {
    pushService.route("/up/gone", HttpReply::withStatus(410, "Gone"));
    registerDevice("en", QStringLiteral("/up/gone"));
    buy();
    ASSERT_TRUE(pushService.waitForRequests(1));
    // The request is seen before its answer is processed, and the device is dropped on the answer.
    // Without this wait the count below could still be 1.
    settlePushes();
    EXPECT_EQ(devicesOfTrader(), 0);
    buy();
    settlePushes();
    EXPECT_EQ(pushService.requests().size(), 1) << "nothing more goes to a gone endpoint";
}

TEST_F(FloorPushTest, AnOversizedBodyIsCutAnOversizedTitleIsNotSentAndTheDeviceStays) {
    registerDevice("en");
    const QString longText = QString(3000, QChar(0x4e2d));  // 9,000 bytes of UTF-8
    floor::FloorPush& push = server.state().push;
    push.notify(trader(), floor::PushEvent{.kind = QStringLiteral("mention"),
                                           .symbol = {},
                                           .titleArgs = {{"handle", QStringLiteral("ann")}},
                                           .bodyArgs = {{"text", longText}}});
    ASSERT_TRUE(pushService.waitForRequests(1));
    settlePushes();
    ASSERT_EQ(pushService.requests().size(), 1);
    const QByteArray message = pushService.requests().front().body;
    // This is the encrypted message, so the limit covers what encryption adds as well as the JSON
    // text.
    EXPECT_LE(message.size(), 4096) << "what every push service takes";
    const QJsonObject payload = device.open(message);
    const QString body = payload.value("body").toString();
    EXPECT_TRUE(body.endsWith(QStringLiteral("…"))) << body.right(8).toStdString();
    // Each of these characters takes 3 bytes, so 4096 bytes could hold at most 1365 of them, and
    // fewer after encryption and the JSON around them. More than 1000 left shows that the cut did
    // not throw away much that would have fitted.
    EXPECT_GT(body.size(), 1000) << "cut only as far as needed";
    EXPECT_EQ(payload.value("data").toObject().value("kind").toString(), "mention");

    // A title that no cut of the body makes fit: nothing goes, and the device stays.
    push.notify(trader(), floor::PushEvent{.kind = QStringLiteral("mention"),
                                           .symbol = {},
                                           .titleArgs = {{"handle", longText}},
                                           .bodyArgs = {{"text", QStringLiteral("hi")}}});
    // There is no waitForRequests here, as no new request is expected; the count has to stay at
    // the first push's 1.
    settlePushes();
    EXPECT_EQ(pushService.requests().size(), 1);
    EXPECT_EQ(devicesOfTrader(), 1) << "a working device is not dropped for a large push";
}

TEST_F(FloorPushTest, ADeviceWhoseKeysNoLongerReadIsDropped) {
    registerDevice("en");
    // A stored subscription spoiled since it was checked (a state file edited by hand).
    floor::FloorIdentity::Device spoiled =
        server.state().traderIdentity.devicesOf(trader())[0].second;
    // The asterisk is in neither base64 alphabet, so the key cannot be decoded. The change is made
    // on a copy, which leaves the working device's stored keys as they were.
    spoiled.p256dh = QStringLiteral("not*base64");
    // Goes straight to the store because the client's register call refuses unusable keys. The
    // different address makes it a second device instead of replacing the first.
    server.state().traderIdentity.registerDevice(*server.state().auth.traders().find(trader()),
                                                 pushService.url("/up/spoiled").toString(),
                                                 spoiled);
    ASSERT_EQ(devicesOfTrader(), 2);
    buy();
    ASSERT_TRUE(pushService.waitForRequests(1));
    settlePushes();
    EXPECT_EQ(pushService.requests().size(), 1) << "the working device still hears of the fill";
    // The spoiled device goes when a push is attempted, without any request to its address: two
    // devices before the order, one request, one device after it.
    EXPECT_EQ(devicesOfTrader(), 1);
}

TEST(FloorPushPayload, FitsWholeCutsAtACharacterOrRefuses) {
    const floor::PushEvent event{
        .kind = QStringLiteral("mention"), .symbol = {}, .titleArgs = {}, .bodyArgs = {}};
    // The surrogate case is 2000 characters of 4 UTF-8 bytes each, 8000 in all, and each is two
    // UTF-16 units, so a cut counted in units could split one. The long title is refused with the
    // cut flag still false, because shortening the body cannot help there.
    const struct {
        const char* what;
        QString title;
        QString body;
        bool fits;
        bool cut;
    } cases[] = {
        {"small", "t", "b", true, false},
        {"ASCII body over the limit", "t", QString(5000, 'a'), true, true},
        {"pairs of surrogates", "t", QString::fromUcs4(U"\U0001F600").repeated(2000), true, true},
        {"title over the limit", QString(5000, 'a'), "b", false, false},
    };
    for (const auto& c : cases) {
        bool cut = false;
        const std::optional<QByteArray> payload =
            floor::fittedPushPayload(c.title, c.body, event, &cut);
        ASSERT_EQ(payload.has_value(), c.fits) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        if (!payload) {
            continue;
        }
        EXPECT_LE(payload->size(), floor::kMaxPushPayloadBytes) << c.what;
        const QString body = QJsonDocument::fromJson(*payload).object().value("body").toString();
        // Half of a surrogate pair cannot be written as UTF-8 and would turn up here as the
        // replacement character.
        EXPECT_FALSE(body.contains(QChar(QChar::ReplacementCharacter))) << c.what;
        if (c.cut) {
            // Within one character of the limit: the cut is the longest that fits.
            EXPECT_GT(payload->size() + 8, floor::kMaxPushPayloadBytes) << c.what;
        }
    }
}

TEST_F(FloorPushTest, EachFillCauseAndRankMoveHasItsKindTextsAndTarget) {
    registerDevice("en");
    using Cause = floor::FillNotice::Cause;
    // Every fill below carries this same closed part, a long of 2 at a loss of 12.5, which the
    // liquidation's text shows as 12.50 ZLD.
    const floor::FillNotice::Closed closed{.qty = 2, .isLong = true, .pnl = -12.5};
    const auto fill = [&](Cause cause, bool buy, bool strategy) {
        return floor::FillNotice{.trader = trader(),
                                 .symbol = QStringLiteral("CLD"),
                                 .cause = cause,
                                 .buy = buy,
                                 .qty = 2,
                                 .price = 101.25,
                                 .closed = closed,
                                 .atMs = 0,
                                 .strategy = strategy};
    };
    floor::FloorPush& push = server.state().push;
    push.onFill(fill(Cause::stopLoss, false, false));
    push.onFill(fill(Cause::takeProfit, false, false));
    push.onFill(fill(Cause::liquidation, false, false));
    push.onFill(fill(Cause::order, false, false));
    // Eight calls are made in this block but seven pushes are expected: a fill flagged as the
    // strategy's sends nothing from here.
    push.onFill(fill(Cause::order, true, true));  // the bot's: it reports itself
    push.onRankEntered(trader(), 3);
    // Rank 1 has a kind of its own, rankFirst, while rank 3 above is told as rankEntered with its
    // number.
    push.onRankEntered(trader(), 1);
    push.onRankDropped(trader());
    ASSERT_TRUE(pushService.waitForRequests(7));
    settlePushes();
    const struct {
        const char* kind;
        const char* title;
        const char* body;
        const char* symbol;
    } expected[] = {
        {"stopLossHit", "CLD stop loss hit", "Closed near 101.25, ", "CLD"},
        {"takeProfitHit", "CLD", "101.25", "CLD"},
        {"liquidated", "CLD", "12.50 ZLD", "CLD"},
        {"orderSold", "CLD", "2", "CLD"},
        {"rankEntered", "top 10", "#3", ""},
        {"rankFirst", "", "", ""},
        {"rankDropped", "", "", ""},
    };
    // The exact count, no kind twice and each expected kind found together mean that nothing else
    // was sent.
    ASSERT_EQ(pushService.requests().size(), std::size(expected));
    // Each push is a request of its own, and on a busy machine they may arrive in another order:
    // each kind is found by its name, once.
    std::map<QString, QJsonObject> byKind;
    for (const auto& request : pushService.requests()) {
        const QJsonObject payload = device.open(request.body);
        const QString kind = payload.value("data").toObject().value("kind").toString();
        EXPECT_TRUE(byKind.emplace(kind, payload).second) << kind.toStdString() << " came twice";
    }
    for (const auto& want : expected) {
        const auto found = byKind.find(QString::fromLatin1(want.kind));
        ASSERT_NE(found, byKind.end()) << want.kind;
        const QJsonObject& payload = found->second;
        // A payload without a symbol reads as an empty string here, which is what the rank rows
        // expect.
        EXPECT_EQ(payload.value("data").toObject().value("symbol").toString(), want.symbol)
            << want.kind;
        EXPECT_FALSE(payload.value("title").toString().isEmpty()) << want.kind;
        // An empty expected text is contained in any string, so for those rows the check above,
        // that there is a title, is the one that counts.
        EXPECT_TRUE(payload.value("title").toString().contains(want.title))
            << payload.value("title").toString().toStdString();
        EXPECT_TRUE(payload.value("body").toString().contains(want.body))
            << payload.value("body").toString().toStdString();
    }
}

TEST_F(FloorPushTest, ARegistrationWithASubscriptionThatCannotBeUsedIsRefused) {
    // Plain http is accepted on loopback, so in the two cases that use this address only the
    // spoiled key or secret can be the reason for the refusal.
    const QString loopback = pushService.url("/up/device").toString();
    const struct {
        const char* what;
        PushRegisterRequest request;
    } cases[] = {
        {"plain http off loopback", device.request("http://push.example/up/1", "en")},
        {"user info in the address", device.request("https://user@push.example/up/1", "en")},
        {"not an address", device.request("fcm:abc", "en")},
        {"a key off the curve",
         [&] {
             PushRegisterRequest r = device.request(loopback, "en");
             // The length and the leading 4 are those of an uncompressed P-256 point, so a check
             // of the form alone would let it pass; the coordinates have to be tested against the
             // curve.
             r.p256dh = QString::fromLatin1(webpush::toBase64Url(QByteArray(65, '\x04')));
             return r;
         }()},
        {"a short auth secret",
         [&] {
             PushRegisterRequest r = device.request(loopback, "en");
             // Four base64 characters decode to 3 bytes, where Web Push uses a secret of 16.
             r.auth = "AAAA";
             return r;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(runTask(client.push.register_(c.request)), CorvaneClientException) << c.what;
    }
    // A refusal must also store nothing, or a later fill would be pushed to an unusable
    // subscription.
    EXPECT_EQ(devicesOfTrader(), 0);
    // A token without a subscription is the original platform's, and is kept as before.
    runTask(client.push.register_(
        PushRegisterRequest{.token = "fcm-token", .platform = "macos", .language = "en"}));
    EXPECT_EQ(devicesOfTrader(), 1);
}

TEST(FloorPushRules, SwitchesKindsAndTexts) {
    // The strategy switch is left unset, and strategyDaily is still wanted below: unset counts as
    // on, and only an explicit false turns the bot's pushes off.
    PushSettingsWire settings{
        .stops = true, .liquidation = false, .fills = false, .rank = true, .mentions = false};
    // Stop loss and take profit share the stops switch, and both order kinds share fills. A kind
    // that no switch covers is not wanted.
    const struct {
        const char* kind;
        bool wanted;
    } cases[] = {{"stopLossHit", true},  {"takeProfitHit", true}, {"liquidated", false},
                 {"orderBought", false}, {"orderSold", false},    {"rankFirst", true},
                 {"mention", false},     {"strategyDaily", true}, {"somethingElse", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(floor::pushWanted(settings, c.kind), c.wanted) << c.kind;
    }
    settings.strategy = false;
    EXPECT_FALSE(floor::pushWanted(settings, "strategyDaily"));

    const floor::PushEvent mention{.kind = "mention",
                                   .symbol = {},
                                   .titleArgs = {{"handle", "ana"}},
                                   .bodyArgs = {{"text", "<b>hi</b> @bob"}}};
    // An unknown language still gives usable texts with the arguments filled in.
    const auto [title, body] = floor::pushTexts("xx-unknown", mention);
    EXPECT_TRUE(title.contains("ana"));
    EXPECT_TRUE(body.contains("<b>hi</b> @bob")) << "texts stay as typed; the device escapes";
    const QJsonObject payload =
        QJsonDocument::fromJson(floor::pushPayload(title, body, mention)).object();
    EXPECT_EQ(payload.value("data").toObject().value("kind").toString(), "mention");
    // An empty symbol is left out of the data, not sent as an empty string.
    EXPECT_FALSE(payload.value("data").toObject().contains("symbol"));
}

TEST(FloorPushState, TheVapidKeyKeepsAcrossARestartInAnOwnerOnlyFile) {
    QTemporaryDir dir;
    floor::FloorOptions options = test::floorOptions();
    options.stateFile = dir.filePath("state.json");
    QByteArray key;
    {
        // The inner block ends the first server before the second starts, so the key can only come
        // back through the state file.
        floor::FloorServer first(options);
        key = first.state().push.vapidPublicKey();
        ASSERT_TRUE(first.saveState());
    }
    const QFileDevice::Permissions permissions = QFile::permissions(options.stateFile);
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner));
    // The owner's bits are tested one by one above; this mask demands that none of the group's or
    // others' read and write bits is set.
    EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                             QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions())
        << "the file holds keys: its owner's only";
    floor::FloorServer second(options);
    // Push subscriptions can be bound to the server's public key, so a new key at each start would
    // leave registered devices unreachable.
    EXPECT_EQ(second.state().push.vapidPublicKey(), key);
}

}  // namespace floor_push_test
