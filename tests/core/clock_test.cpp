#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <optional>

#include "core/clock.h"
#include "core/event_loop.h"
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace pm::core;
using namespace std::chrono_literals;

TEST(FakeClock, FiresTimersInTimeOrderAtTheirDueTime) {
    FakeClock clock(1000);
    QStringList fired;
    const auto record = [&](const char* name) {
        return [&, name] {
            fired << QStringLiteral("%1@%2").arg(name).arg(clock.nowMilliseconds() - 1000);
        };
    };
    const Timer late = clock.singleShot(300ms, record("late"));
    const Timer early = clock.singleShot(100ms, record("early"));
    const Timer tieA = clock.singleShot(200ms, record("tieA"));
    const Timer tieB = clock.singleShot(200ms, record("tieB"));
    Timer cancelled = clock.singleShot(150ms, record("cancelled"));
    cancelled.cancel();
    const Timer tick = clock.periodic(120ms, record("tick"));
    clock.advance(299ms);
    EXPECT_EQ(fired, (QStringList{"early@100", "tick@120", "tieA@200", "tieB@200", "tick@240"}));
    EXPECT_EQ(clock.nowMilliseconds(), 1299);
    EXPECT_EQ(clock.monotonic(), 299ms);
    EXPECT_TRUE(late.isActive());
    EXPECT_FALSE(early.isActive());
    clock.advance(1ms);
    EXPECT_EQ(fired.last(), "late@300");
    EXPECT_EQ(clock.pendingTimerCount(), 1);  // the periodic one
}

TEST(FakeClock, CallbacksMayRescheduleOrDropTheirTimer) {
    FakeClock clock;
    std::optional<Timer> self;
    int rounds = 0;
    Timer retry;
    std::function<void()> again = [&] {
        ++rounds;
        if (rounds < 3) {
            retry = clock.singleShot(15s, again);  // replaces the handle that is firing
        }
    };
    retry = clock.singleShot(15s, again);
    self = clock.periodic(1s, [&] { self.reset(); });
    clock.advance(60s);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(FakeClock, SettlesPostedWorkAndLogsFailingCallbacks) {
    pm::test::LogCapture capture;
    FakeClock clock;
    QStringList order;
    const Timer timer = clock.singleShot(10ms, [&] {
        order << "timer";
        postToEventLoop([&] { order << "posted"; });
        throw std::runtime_error("boom");
    });
    const Timer after = clock.singleShot(10ms, [&] { order << "next"; });
    clock.advance(10ms);
    EXPECT_EQ(order, (QStringList{"timer", "posted", "next"}));
    EXPECT_EQ(capture.lines(), QStringList{"timer: callback failed: boom"});
}

TEST(SystemClock, SingleShotAndPeriodicFire) {
    Clock& clock = Clock::system();
    bool once = false;
    int ticks = 0;
    const Timer single = clock.singleShot(1ms, [&] { once = true; });
    std::optional<Timer> periodic = clock.periodic(1ms, [&] {
        if (++ticks == 3) {
            periodic.reset();  // destroyed inside its own callback
        }
    });
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return once && ticks >= 3; }));
    pm::test::drainEvents();
    EXPECT_EQ(ticks, 3);
    EXPECT_LE(std::abs(clock.nowMilliseconds() - QDateTime::currentMSecsSinceEpoch()), 1000);
}
