/*
 * Tests the small device-facing services without real waiting where a clock is involved: FakeClock
 * is moved by hand, so the lifecycle's half second and the push token's retries are checked at
 * exact times. Signals are counted with QSignalSpy, and results that arrive through the event loop
 * are read only after events have been processed. The locale test also touches the real system,
 * where it asks no more than that some locale is reported.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/clock.h"
#include "platform/app_lifecycle.h"
#include "platform/clip_player.h"
#include "platform/device_locales.h"
#include "platform/push_messaging.h"
#include "support/run_task.h"

using namespace pm::platform;
using namespace std::chrono_literals;

TEST(AppLifecycle, OnlyAStateHeldForHalfASecondMakesTheNextActivationAResume) {
    pm::core::FakeClock clock;
    QtAppLifecycle lifecycle(clock);
    QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
    EXPECT_EQ(lifecycle.state(), LifecycleState::unknown);

    lifecycle.onApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(lifecycle.state(), LifecycleState::resumed);
    EXPECT_EQ(resumed.count(), 0);  // the first activation is no return

    // Focus moving between the program's windows.
    lifecycle.onApplicationState(Qt::ApplicationInactive);
    // One millisecond short of the threshold, so the inactive state must never be reported. The
    // further second after the return shows that its timer was dropped and does not fire late.
    clock.advance(499ms);
    lifecycle.onApplicationState(Qt::ApplicationActive);
    clock.advance(1s);
    EXPECT_EQ(lifecycle.state(), LifecycleState::resumed);
    EXPECT_EQ(resumed.count(), 0);

    lifecycle.onApplicationState(Qt::ApplicationInactive);
    // Exactly 500 ms already counts as held.
    clock.advance(500ms);
    EXPECT_EQ(lifecycle.state(), LifecycleState::inactive);
    // Reported without moving the clock, since the program has already settled in a state away
    // from resumed.
    lifecycle.onApplicationState(Qt::ApplicationHidden);
    EXPECT_EQ(lifecycle.state(), LifecycleState::hidden);
    lifecycle.onApplicationState(Qt::ApplicationActive);
    // One resume for the whole absence, though it passed through two states.
    EXPECT_EQ(resumed.count(), 1);
    // No timer may outlive the return, or it could report a stale state later.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(DeviceLocales, TagsSplitAsGivenWithoutFillingSubtags) {
    // A four-letter subtag is the script, and two letters or three digits are the region, so
    // "es-419" has the region 419. An underscore separates like a hyphen, and what follows the
    // region ("u-co-phonebk") is dropped. Nothing is guessed or modernized: "zh" gets no script,
    // and "iw" does not become "he".
    const struct {
        const char* tag;
        DeviceLocale expected;
    } cases[] = {
        {"en", {"en", std::nullopt, std::nullopt}},
        {"zh", {"zh", std::nullopt, std::nullopt}},
        {"zh-Hant-TW", {"zh", "Hant", "TW"}},
        {"zh_HK", {"zh", std::nullopt, "HK"}},
        {"pt-BR", {"pt", std::nullopt, "BR"}},
        {"es-419", {"es", std::nullopt, "419"}},
        {"sr-Latn", {"sr", "Latn", std::nullopt}},
        {"de-DE-u-co-phonebk", {"de", std::nullopt, "DE"}},
        {"iw", {"iw", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceLocale::parse(QString::fromUtf8(c.tag)), c.expected) << c.tag;
    }
    SystemDeviceLocales system;
    EXPECT_FALSE(system.preferred().isEmpty());
    QSignalSpy changed(&system, &DeviceLocales::changed);
    QEvent localeChange(QEvent::LocaleChange);
    // sendEvent delivers before it returns, so the signal can be counted at once.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
    EXPECT_EQ(changed.count(), 1);
}

TEST(PushMessaging, TheTokenWaitsForTheDeviceTokenFiveTimesThenOnceMore) {
    // The first try and five more make at most six calls. With 5 misses the sixth call succeeds;
    // with 6 misses it fails as well, and the count stays at min(7, 6) = 6 with no token.
    for (const int misses : {0, 3, 5, 6}) {
        pm::core::FakeClock clock;
        FakePushMessaging push(clock);
        push.deviceTokenMisses = misses;
        // The outer optional tells whether the task has finished, the inner one whether it found a
        // token. A plain optional could not tell "still waiting" from "gave up".
        std::optional<std::optional<QString>> token;
        auto run = [&]() -> QCoro::Task<void> { token = co_await push.token(); };
        auto task = run();
        // Moves in steps of one second so that a wait begun after an earlier one ends gets its own
        // turn. Ten steps bound the loop if the task never finishes.
        for (int second = 0; second < 10 && !token; ++second) {
            clock.advance(1s);
        }
        ASSERT_TRUE(token.has_value()) << misses;
        EXPECT_EQ(token->has_value(), misses <= 5) << misses;
        EXPECT_EQ(push.deviceTokenCalls, std::min(misses + 1, 6)) << misses;
    }
}

TEST(PushMessaging, ThisPlatformHasNoPushBackend) {
    UnavailablePushMessaging push;
    try {
        pm::test::runTask(push.start());
        // FAIL leaves the test at once, so the checks on the fake run only when start has failed
        // as expected.
        FAIL() << "start should fail";
    } catch (const PlatformError& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf("no push backend on this platform"), -1);
    }
    FakePushMessaging fake;
    EXPECT_EQ(pm::test::runTask(fake.requestPermission()), PushPermission::granted);
    std::optional<PushOpened> tapped;
    // The subscription is kept in a variable so that it lives until the tap has been delivered.
    const auto subscription = fake.opened().listen([&](const PushOpened& tap) { tapped = tap; });
    fake.tap({{"kind", "chart"}, {"symbol", "CLD"}}, QStringLiteral("token"));
    // The tap reaches the listener through the event loop, so events are drained before the result
    // is read.
    pm::test::drainEvents();
    ASSERT_TRUE(tapped.has_value());
    EXPECT_EQ(tapped->data.value("symbol"), QStringLiteral("CLD"));
    EXPECT_EQ(tapped->activationToken, QStringLiteral("token"));
}

TEST(ClipPlayer, AMissingFileEndsInFailureNotCompletion) {
    MediaClipPlayer player;
    QSignalSpy failed(&player, &ClipPlayer::failed);
    QSignalSpy completed(&player, &ClipPlayer::completed);
    QTemporaryDir folder;
    player.play(folder.path() + QStringLiteral("/voice/en/nothing.mp3"));
    // The player reports the missing file asynchronously, so the test waits for the signal and
    // only then checks that no completion came with it.
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(completed.count(), 0);
}
