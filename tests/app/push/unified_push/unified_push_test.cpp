// Push on Linux end to end, on a private session bus: the development distributor hands the
// program an endpoint, the floor server posts Web Push to it, the adapter decrypts and shows the
// notification through a recording notification service, and a click opens its target.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "app/auth/client_wiring.h"
#include "app/push/push.h"
#include "app/push/push_targets.h"
#include "floor_server/floor_fixture.h"
#include "floor_server/floor_push.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "platform/unified_push_messaging.h"
#include "push_distributor/push_distributor.h"
#include "recording_notifications.h"
#include "support/private_session_bus.h"

namespace unified_push_test {

using namespace pm;
using pm::test::runTask;
namespace up = pm::platform::unified_push;

class FakeLanguage : public core::ChangeNotifier {
  public:
    // Read through the languageTag callback in makeService. With "de" the device registers as
    // German and a fill's title arrives as "CLD: Kauf ausgeführt". Assigning the field alone
    // notifies no listener.
    QString tag = QStringLiteral("de");
};

// Notes each opened target as text, with the symbol for a chart, as in "chart CLD". Tests compare
// the whole list, so a second or a wrong target fails too.
struct RecordingOpener : app::push::PushOpener {
    void openFloor() override { opened << QStringLiteral("floor"); }
    void openStrategy() override { opened << QStringLiteral("strategy"); }
    void openChat() override { opened << QStringLiteral("chat"); }
    void openRanks() override { opened << QStringLiteral("ranks"); }
    void openChart(const QString& symbol) override { opened << QStringLiteral("chart ") + symbol; }
    QStringList opened;
};

// Joins the real push service and adapter to the floor server, with a private bus between them.
// The start helpers are separate so that a test can leave one party out and check what push makes
// of its absence.
class UnifiedPushEndToEnd : public test::FloorTest {
  protected:
    void SetUp() override {
        // The bus is a member and already constructed here, so only its state needs checking. A
        // skip in SetUp keeps the test body from running.
        if (!bus.running()) {
            GTEST_SKIP() << "no dbus-daemon on this machine";
        }
    }

    void startDistributor() {
        // Each party connects under its own name, which makes distributor, notification service,
        // program and stranger separate peers on the bus. The tests ask baseUrl() for the address
        // and assume no fixed port.
        distributor = std::make_unique<tools::PushDistributor>(
            tools::PushDistributor::Options{.bus = bus.connect(QStringLiteral("pm-distributor")),
                                            .name = QStringLiteral("plovermint_dev"),
                                            .port = 0,
                                            .now = {}});
        QString error;
        ASSERT_TRUE(distributor->start(&error)) << error.toStdString();
    }

    void startNotifications() {
        notifications = std::make_unique<test::RecordingNotifications>(
            bus.connect(QStringLiteral("pm-notify")));
    }

    void makePush() {
        // The adapter keeps its subscription keys in the fixture's keychain, where a test can look
        // for them. The service name is repeated as a literal in the test that calls the connector
        // from outside, so the two must stay the same.
        messaging = std::make_unique<platform::UnifiedPushMessaging>(
            platform::UnifiedPushMessaging::Options{
                .bus = bus.connect(QStringLiteral("pm-app")),
                .serviceName = QStringLiteral("org.plovermint.PlovermintTest"),
                .desktopEntry = QStringLiteral("plovermint"),
                .applicationName = QStringLiteral("Plovermint"),
                .endpointWait = std::chrono::milliseconds(5000),
                .inFront = [this] { return inFront; }},
            keychain);
        makeService();
    }

    // The push service over the adapter there is.
    void makeService() {
        // Needs an adapter, so makePush must have run once. Being separate, it lets a test replace
        // the service while the adapter keeps its connection and state.
        push = std::make_unique<app::push::Push>(app::push::Push::Dependencies{
            .messaging = *messaging,
            .endpoint = client.push,
            .signedInUser = user,
            .language = language,
            .languageTag = [this] { return language.tag; },
            .preferences = preferences,
            .lifecycle = lifecycle,
        });
    }

    // Everything up and the trader registered with permission granted.
    void startGranted() {
        // Both session services are up before push starts: without the distributor push is
        // unavailable, and without the notification service the permission is blocked.
        startDistributor();
        startNotifications();
        signIn();
        makePush();
        runTask(push->start());
        ASSERT_TRUE(push->available());
        EXPECT_EQ(push->permission(), platform::PushPermission::notAsked);
        EXPECT_EQ(runTask(push->requestPermission()), platform::PushPermission::granted);
        // The floor learns of the device through the event loop, so granted alone does not mean it
        // is listed yet. Tests that read devices().front() rely on this wait.
        ASSERT_TRUE(test::processEventsUntil([&] { return devices().size() == 1; }));
    }

    std::vector<std::pair<QString, floor::FloorIdentity::Device>> devices() {
        return server.state().traderIdentity.devicesOf(traderId());
    }
    // Takes the first trader on the floor, so it needs a signed-in trader before it is called;
    // with none there is no element to read.
    QUuid traderId() { return server.state().auth.traders().begin()->first; }

    void buy(int qty) {
        runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = "CLD", .side = "buy", .kind = "market", .qty = qty, .price = std::nullopt}));
    }

    // Waits until the floor's posts were answered and the distributor's calls had their turn.
    void settle() {
        ASSERT_TRUE(test::processEventsUntil([&] { return server.state().push.inFlight() == 0; }));
        // The predicate never holds, so this runs the event loop for the full 150 ms and the
        // result is not checked. Tests that expect nothing to arrive need such a wait, as there is
        // no event to wait for.
        test::processEventsUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    // Members are destroyed in reverse order: push goes before the adapter, user, language and
    // stores it was given, and the bus goes last, after everything connected to it. Keep this
    // order when adding a member.
    test::PrivateSessionBus bus;
    std::unique_ptr<tools::PushDistributor> distributor;
    std::unique_ptr<test::RecordingNotifications> notifications;
    platform::InMemorySecureKeyValueStorage keychain;
    // The adapter asks for this through a callback, so a test can change it between two messages
    // without building the adapter again.
    bool inFront = false;
    app::auth::SignedInUser user{manager};
    FakeLanguage language;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeAppLifecycle lifecycle;
    std::unique_ptr<platform::UnifiedPushMessaging> messaging;
    std::unique_ptr<app::push::Push> push;
};

TEST_F(UnifiedPushEndToEnd, AFillIsShownTranslatedAndItsClickOpensTheChart) {
    startGranted();
    // devices() returns a temporary list, so the pair is copied here; a reference into it would
    // dangle after this line.
    const auto [token, device] = devices().front();
    EXPECT_TRUE(token.startsWith(distributor->baseUrl().toString() + "up/")) << token.toStdString();
    EXPECT_EQ(device.platform, QStringLiteral("linux"));
    EXPECT_EQ(device.language, QStringLiteral("de"));
    // The floor must hold the same public key as the adapter, or the adapter could not decrypt
    // what the floor encrypts for it.
    EXPECT_EQ(device.p256dh, messaging->subscriptionKeys()->p256dh);
    // The keys live in the keychain only, and the auth secret went to the server.
    EXPECT_EQ(keychain.entries().count(platform::UnifiedPushMessaging::kKeychainKey), 1u);
    EXPECT_EQ(device.auth, messaging->subscriptionKeys()->auth);

    buy(2);
    ASSERT_TRUE(test::processEventsUntil([&] { return notifications->shown.size() == 1; }));
    // A reference into the list: it holds only until the next notification is added, which may
    // move the entries.
    const test::RecordingNotifications::Shown& shown = notifications->shown.front();
    EXPECT_EQ(shown.summary, QStringLiteral("CLD: Kauf ausgeführt"));
    // Only the start of the body is compared, because the price that follows comes from the
    // floor's market.
    EXPECT_TRUE(shown.body.startsWith(QStringLiteral("2 gekauft zu "))) << shown.body.toStdString();
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), QStringLiteral("plovermint"));
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(distributor->delivered(), 1);

    notifications->click(shown.id, QStringLiteral("xdg-token-of-the-click"));
    // The token signal leaves before the action signal on the same connection, so once the tap is
    // pending its activation token has arrived as well.
    ASSERT_TRUE(test::processEventsUntil([&] { return push->pendingTap().value().has_value(); }));
    EXPECT_EQ(push->takeActivationToken(), QStringLiteral("xdg-token-of-the-click"));
    const std::optional<app::push::PushTarget> target = push->takeTap();
    ASSERT_TRUE(target.has_value());
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(*target, (app::push::PushTarget{.symbol = QStringLiteral("CLD"),
                                              .to = app::push::PushDestination::chart}));
    RecordingOpener opener;
    app::push::openPushTarget(*target, opener);
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("chart CLD")});
}

TEST_F(UnifiedPushEndToEnd, ATapBeforeTheServiceListensIsTheInitialTap) {
    startGranted();
    // The service goes (the program's push is not up yet); its adapter stays on the bus.
    push.reset();
    buy(1);
    ASSERT_TRUE(test::processEventsUntil([&] { return notifications->shown.size() == 1; }));
    notifications->click(notifications->shown.front().id, QStringLiteral("token-1"));
    // With no service there is no pending tap to wait for, so the adapter just gets time to
    // receive both signals of the click.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(150));

    // Not makePush: the adapter that received the click has to be the one the new service starts
    // on, since it holds the tap.
    makeService();
    runTask(push->start());
    ASSERT_TRUE(push->available()) << "a second start of the adapter keeps what it has";
    EXPECT_EQ(push->pendingTap().value(),
              (app::push::PushTarget{.symbol = QStringLiteral("CLD"),
                                     .to = app::push::PushDestination::chart}));
    EXPECT_EQ(push->takeActivationToken(), QStringLiteral("token-1"));
    EXPECT_FALSE(messaging->initialOpened().has_value()) << "taken once";
}

TEST_F(UnifiedPushEndToEnd, TheFillsSwitchOffAndSigningOutEachSendNothing) {
    startGranted();
    // The settings are read first and sent back whole with one switch changed, so the others keep
    // their values.
    api::PushSettingsWire settings = runTask(push->settings());
    settings.fills = false;
    runTask(push->setSettings(settings));
    buy(1);
    settle();
    EXPECT_TRUE(notifications->shown.empty());

    // Fills are switched on again so that the silence after signing out comes from the missing
    // device and not from this switch.
    settings.fills = true;
    runTask(push->setSettings(settings));
    const QString endpoint = devices().front().first;
    // Sign-out as the program does it: unregister while the session still holds the token.
    runTask(push->signOut());
    runTask(client.modules.auth.status.signOutDevice());
    runTask(manager.updateSignedInUser(std::nullopt));
    EXPECT_TRUE(devices().empty());
    // The signed-out client can't place an order, so the fill is given to the floor's push
    // directly, for the trader who still exists there.
    server.state().push.onFill(floor::FillNotice{.trader = traderId(),
                                                 .symbol = QStringLiteral("CLD"),
                                                 .cause = floor::FillNotice::Cause::order,
                                                 .buy = true,
                                                 .qty = 1,
                                                 .price = 100,
                                                 .closed = std::nullopt,
                                                 .atMs = 0,
                                                 .strategy = false});
    settle();
    // The count runs from the start of the test, so zero also shows that the fill with the switch
    // off never got as far as the distributor.
    EXPECT_EQ(distributor->delivered(), 0);
    EXPECT_TRUE(notifications->shown.empty());
}

TEST_F(UnifiedPushEndToEnd, BodiesArePlainTextAndNothingShowsWhileTheProgramIsInFront) {
    startGranted();
    const floor::PushEvent mention{.kind = QStringLiteral("mention"),
                                   .symbol = {},
                                   .titleArgs = {{"handle", "ana"}},
                                   .bodyArgs = {{"text", "<b>buy</b> & <a href=x>hold</a>"}}};
    server.state().push.notify(traderId(), mention);
    ASSERT_TRUE(test::processEventsUntil([&] { return notifications->shown.size() == 1; }));
    // Notification bodies may carry markup, so the text must arrive escaped: "<b>" becomes
    // "&lt;b&gt;" and "&" becomes "&amp;". Only this part is compared, not the words around it.
    EXPECT_TRUE(notifications->shown.front().body.contains(
        QStringLiteral("&lt;b&gt;buy&lt;/b&gt; &amp; &lt;a href=x&gt;hold&lt;/a&gt;")))
        << notifications->shown.front().body.toStdString();

    inFront = true;
    server.state().push.notify(traderId(), mention);
    settle();
    // Two delivered but one shown: the second message did reach the program, and the adapter held
    // it back. Without this count a lost message would look the same.
    EXPECT_EQ(distributor->delivered(), 2);
    EXPECT_EQ(notifications->shown.size(), 1u) << "the program shows it itself";
}

TEST_F(UnifiedPushEndToEnd, OnlyTheDistributorMayCallTheConnector) {
    startGranted();
    const QString endpoint = devices().front().first;
    QDBusConnection stranger = bus.connect(QStringLiteral("pm-stranger"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.plovermint.PlovermintTest"), up::kConnectorPath,
        up::kConnectorInterface, QStringLiteral("NewEndpoint"));
    call << QString() << QStringLiteral("https://attacker.example/up/1");
    // Asynchronously: the connector answers on this thread's event loop.
    QDBusPendingCall refused = stranger.asyncCall(call);
    ASSERT_TRUE(test::processEventsUntil([&] { return refused.isFinished(); }));
    // AccessDenied shows that the connector refused the caller; a wrong path or method name would
    // give a different error.
    EXPECT_EQ(refused.error().type(), QDBusError::AccessDenied)
        << refused.error().message().toStdString();
    // The program's own handlers of the notification service are not on the bus.
    QDBusMessage fakeClick = QDBusMessage::createMethodCall(
        QStringLiteral("org.plovermint.PlovermintTest"), up::kConnectorPath,
        up::kConnectorInterface, QStringLiteral("onActionInvoked"));
    fakeClick << uint(41) << QStringLiteral("default");
    QDBusPendingCall unknown = stranger.asyncCall(fakeClick);
    ASSERT_TRUE(test::processEventsUntil([&] { return unknown.isFinished(); }));
    // Any error will do here, as the call must not find a method at all. The id 41 is the one the
    // recording service gives its first notification.
    EXPECT_TRUE(unknown.isError());
    // Nor may a stranger unregister the program at the distributor.
    QDBusMessage unregister = QDBusMessage::createMethodCall(
        up::kDistributorPrefix + "plovermint_dev", up::kDistributorPath, up::kDistributorInterface,
        QStringLiteral("Unregister"));
    unregister << QString();
    QDBusPendingCall ignored = stranger.asyncCall(unregister);
    // Only the end of the call is awaited, not an error. What counts is what follows: the
    // registration is still there and the program's token is still the endpoint from before.
    ASSERT_TRUE(test::processEventsUntil([&] { return ignored.isFinished(); }));
    EXPECT_EQ(distributor->registrations(), 1);
    EXPECT_EQ(runTask(messaging->token()), std::optional<QString>(endpoint));
}

TEST_F(UnifiedPushEndToEnd, WithoutADistributorPushStaysUnavailable) {
    startNotifications();
    signIn();
    makePush();
    runTask(push->start());
    EXPECT_FALSE(push->available());
    // Without a distributor the answer is unknown and not blocked, although a notification service
    // is running.
    EXPECT_EQ(runTask(push->requestPermission()), platform::PushPermission::unknown);
    // Gives a late registration the chance to reach the floor before the list is checked for being
    // empty.
    test::drainEvents();
    EXPECT_TRUE(devices().empty());
}

TEST_F(UnifiedPushEndToEnd, WithoutANotificationServiceThePermissionIsBlocked) {
    startDistributor();
    signIn();
    makePush();
    runTask(push->start());
    // Availability follows the distributor and permission follows the notification service, so
    // push can be available and blocked at once.
    ASSERT_TRUE(push->available());
    EXPECT_EQ(push->permission(), platform::PushPermission::blocked);
    EXPECT_EQ(runTask(push->requestPermission()), platform::PushPermission::blocked);
    // A blocked request must stop before registering, or the distributor would hold an endpoint
    // for messages that can't be shown.
    EXPECT_EQ(distributor->registrations(), 0);
}

}  // namespace unified_push_test
