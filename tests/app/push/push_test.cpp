#include "app/push/push.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "push_fixture.h"
#include "support/log_capture.h"

namespace pm::app::push {
namespace {

TEST_F(PushTest, StartRegistersOnceAndAnUnchangedTriggerSendsNothing) {
    remote.signIn(test::kTraderA);
    startGranted();
    EXPECT_TRUE(push->available());
    EXPECT_EQ(messaging.presentsInFront, false) << "nothing shows while the program is in front";
    EXPECT_EQ(registered, SentList{sentWith("en")});
    EXPECT_TRUE(remote.server.requestsTo(kRegister).front().hasHeader("idempotency-key"));

    language.change(QStringLiteral("en"));
    settle();
    messaging.refreshToken(QStringLiteral("fcm-token-1"));
    test::drainEvents();
    settle();
    remote.signIn(test::kTraderA, QStringLiteral("refreshed"));
    settle();
    lifecycle.set(platform::LifecycleState::hidden);
    lifecycle.set(platform::LifecycleState::resumed);
    settle();
    test::SignedInClient::idle();
    EXPECT_EQ(registered.size(), 1u);
}

TEST_F(PushTest, TheWebPushSubscriptionTravelsWithTheTokenWhereThePlatformHasOne) {
    messaging.keys = platform::PushSubscriptionKeys{.p256dh = QStringLiteral("BPublicKey"),
                                                    .auth = QStringLiteral("c2VjcmV0")};
    remote.signIn(test::kTraderA);
    startGranted();
    ASSERT_EQ(remote.server.requestsTo(kRegister).size(), 1u);
    const auto sent =
        api::PushRegisterRequest::fromBuffer(remote.server.requestsTo(kRegister).front().body);
    EXPECT_EQ(sent.p256dh, QStringLiteral("BPublicKey"));
    EXPECT_EQ(sent.auth, QStringLiteral("c2VjcmV0"));
    // The auth secret and the endpoint never reach a log line through the request's text.
    EXPECT_FALSE(sent.toString().contains(QStringLiteral("c2VjcmV0")));
    EXPECT_FALSE(sent.toString().contains(QStringLiteral("fcm-token-1")));
}

TEST_F(PushTest, ALanguageOrTokenChangeWhileGrantedRegistersAgain) {
    remote.signIn(test::kTraderA);
    startGranted();
    language.change(QStringLiteral("zh-Hant"));
    settle();
    messaging.refreshToken(QStringLiteral("fcm-token-2"));
    test::drainEvents();
    settle();
    EXPECT_EQ(registered, (SentList{sentWith("en"), sentWith("zh-Hant"),
                                    sentWith("zh-Hant", QStringLiteral("fcm-token-2"))}));
}

TEST_F(PushTest, TwoTriggersDuringAHeldRegisterGiveOneMorePass) {
    remote.signIn(test::kTraderA);
    delay = 100ms;
    messaging.current = PushPermission::granted;
    runTask(push->start());
    ASSERT_TRUE(remote.server.waitForRequests(1));
    language.change(QStringLiteral("fr"));
    language.change(QStringLiteral("sv"));
    delay = 0ms;
    settle();
    test::SignedInClient::idle();
    EXPECT_EQ(registered, (SentList{sentWith("en"), sentWith("sv")}));
}

TEST_F(PushTest, SignedOutSendsNothingAndSigningInAgainRegistersTheSameToken) {
    startGranted();
    EXPECT_TRUE(registered.empty()) << "nobody to register for";

    remote.signIn(test::kTraderA);
    settle();
    remote.signOut();
    settle();
    language.change(QStringLiteral("de"));
    settle();
    EXPECT_EQ(registered.size(), 1u) << "signed out: the language change sends nothing";

    remote.signIn(test::kTraderA);
    settle();
    EXPECT_EQ(registered, (SentList{sentWith("en"), sentWith("de")}));
    remote.signIn(test::kTraderB);
    settle();
    EXPECT_EQ(registered.size(), 3u) << "another trader on the same device registers";
}

TEST_F(PushTest, AFailingPassWithATriggerMeanwhileRunsOnceMore) {
    test::LogCapture log;
    remote.signIn(test::kTraderA);
    failing = true;
    delay = 100ms;
    messaging.current = PushPermission::granted;
    runTask(push->start());
    ASSERT_TRUE(remote.server.waitForRequests(1));
    language.change(QStringLiteral("fr"));
    ASSERT_TRUE(remote.server.waitForRequests(2)) << "the trigger is not lost to the failure";
    settle();
    test::SignedInClient::idle();
    EXPECT_EQ(registered, (SentList{sentWith("en"), sentWith("fr")}));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().front().startsWith("push: registering failed: "));

    failing = false;
    delay = 0ms;
    messaging.refreshToken(QStringLiteral("fcm-token-1"));
    test::drainEvents();
    settle();
    EXPECT_EQ(registered.size(), 3u) << "a failed registration is tried on the next trigger";
    EXPECT_EQ(registered.back(), sentWith("fr"));
}

TEST_F(PushTest, SignOutDuringAHeldRegisterUnregistersThatTokenAfterwards) {
    remote.signIn(test::kTraderA);
    delay = 150ms;
    messaging.current = PushPermission::granted;
    runTask(push->start());
    ASSERT_TRUE(remote.server.waitForRequests(1));
    ASSERT_TRUE(push->isSyncing());

    auto signingOut = push->signOut();
    language.change(QStringLiteral("fr"));  // no new registration for the trader leaving
    runTask(std::move(signingOut));
    EXPECT_EQ(unregistered, std::vector<QString>{"fcm-token-1"});
    const auto requests = remote.server.requests();
    EXPECT_TRUE(requests.back().path.endsWith("unregister")) << "after the register call";
    settle();
    EXPECT_EQ(registered.size(), 1u);

    runTask(push->signOut());
    EXPECT_EQ(unregistered.size(), 1u) << "nothing left to unregister";
    remote.signOut();
    settle();
    remote.signIn(test::kTraderA);
    settle();
    EXPECT_EQ(registered.size(), 2u) << "the next sign-in registers again";
}

TEST_F(PushTest, AFailedUnregisterIsLoggedAndSwallowed) {
    test::LogCapture log;
    remote.signIn(test::kTraderA);
    startGranted();
    failUnregister = true;
    runTask(push->signOut());
    EXPECT_EQ(unregistered.size(), 1u);
    EXPECT_TRUE(log.lines().contains(QRegularExpression("push: unregistering failed: .*")))
        << log.lines().join(" | ").toStdString();
}

TEST_F(PushTest, PermissionReadsNotifyOnChangeAndRegisterEveryTime) {
    remote.signIn(test::kTraderA);
    int notified = 0;
    const auto listening = push->addListener([&] { ++notified; });
    runTask(push->start());
    settle();
    EXPECT_EQ(push->permission(), PushPermission::notAsked);
    EXPECT_TRUE(registered.empty()) << "not granted";
    const int afterStart = notified;

    EXPECT_EQ(runTask(push->requestPermission()), PushPermission::granted);
    settle();
    EXPECT_EQ(notified, afterStart + 1);
    EXPECT_EQ(registered.size(), 1u);

    failing = true;
    language.change(QStringLiteral("fr"));
    settle();
    failing = false;
    lifecycle.set(platform::LifecycleState::hidden);
    lifecycle.set(platform::LifecycleState::resumed);
    settle();
    EXPECT_EQ(notified, afterStart + 1) << "the permission stayed";
    EXPECT_EQ(registered.back(), sentWith("fr")) << "an unchanged read still registers";

    messaging.current = PushPermission::blocked;
    runTask(push->refreshPermission());
    EXPECT_EQ(push->permission(), PushPermission::blocked);
}

TEST_F(PushTest, WithoutAPushServiceNothingRunsAndNothingIsOffered) {
    test::LogCapture log;
    remote.signIn(test::kTraderA);
    messaging.startFailure = QStringLiteral("no push backend");
    messaging.current = PushPermission::granted;
    runTask(push->start());
    EXPECT_FALSE(push->available());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith("push: Firebase did not start: "));
    EXPECT_TRUE(log.lines().front().contains("no push backend"));
    EXPECT_EQ(runTask(push->requestPermission()), PushPermission::unknown);
    EXPECT_FALSE(runTask(push->claimAsk()));
    runTask(push->signOut());
    language.change(QStringLiteral("de"));
    test::SignedInClient::idle();
    EXPECT_TRUE(remote.server.requests().isEmpty());
    EXPECT_EQ(messaging.permissionRequests, 0);
}

TEST_F(PushTest, TapsWhileRunningAndTheLaunchTapLandInPendingTap) {
    messaging.launchTap = platform::PushOpened{.data = {{"kind", "orderBought"}, {"symbol", "CLD"}},
                                               .activationToken = "launch-token"};
    runTask(push->start());
    EXPECT_EQ(push->pendingTap().value(),
              (PushTarget{.symbol = QStringLiteral("CLD"), .to = PushDestination::chart}));
    EXPECT_EQ(push->takeActivationToken(), QStringLiteral("launch-token"));
    EXPECT_EQ(push->takeTap()->symbol, QStringLiteral("CLD"));
    EXPECT_FALSE(push->pendingTap().value().has_value());

    messaging.tap({{"kind", "unknownKind"}}, QStringLiteral("ignored"));
    test::drainEvents();
    EXPECT_FALSE(push->pendingTap().value().has_value());
    EXPECT_TRUE(push->takeActivationToken().isEmpty()) << "no target, no token kept";
    messaging.tap({{"kind", "mention"}});
    test::drainEvents();
    EXPECT_EQ(push->takeTap(), PushTarget{.to = PushDestination::chat});
    EXPECT_FALSE(push->takeTap().has_value());
}

TEST_F(PushTest, TheCardIsClaimedOncePerRunAndOncePerDevice) {
    runTask(push->start());
    EXPECT_TRUE(runTask(push->claimAsk()));
    EXPECT_EQ(preferences.getBool(Push::kAskedKey), true);
    EXPECT_FALSE(runTask(push->claimAsk())) << "once per run";

    push = make();  // the next run on this device
    runTask(push->start());
    EXPECT_FALSE(runTask(push->claimAsk())) << "once per device";
}

TEST_F(PushTest, AGrantedOrUnreadPermissionConsumesTheClaimWithoutACard) {
    messaging.current = PushPermission::granted;
    runTask(push->start());
    EXPECT_FALSE(runTask(push->claimAsk()));
    messaging.current = PushPermission::notAsked;
    runTask(push->refreshPermission());
    EXPECT_FALSE(runTask(push->claimAsk())) << "the run's claim is used";
    EXPECT_FALSE(preferences.containsKey(Push::kAskedKey));
}

}  // namespace
}  // namespace pm::app::push
