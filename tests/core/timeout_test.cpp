/*
 * Checks that withTimeout and finishedWithin limit only the wait, while the task behind it runs on
 * to its own end. Except in the last test, a FakeClock is moved by hand and a Completer holds the
 * request open. A reply alone is not enough: clock.settle or clock.advance lets the coroutines
 * react before the outcome is examined.
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timeout.h"
#include "support/run_task.h"

using namespace pm::core;
using namespace std::chrono_literals;

namespace {

// The flag is set only once a value has arrived; a failed reply throws at the co_await and leaves
// it false. The coroutine keeps a raw pointer to a local of the test, so each test lets its
// requests end before it returns.
QCoro::Task<int> slowRequest(SharedTask<int> reply, bool* finished) {
    const int value = co_await reply;
    *finished = true;
    co_return value;
}

}  // namespace

TEST(Timeout, TheWaitEndsAndTheTaskRunsOn) {
    FakeClock clock;
    Completer<int> reply;
    bool finished = false;
    auto waited = withTimeout(slowRequest(reply.future(), &finished), 20s, clock);
    // At 19,999 ms the wait is still open and one more millisecond ends it, so the limit is
    // reached at exactly 20 s.
    clock.advance(19'999ms);
    EXPECT_FALSE(waited.isReady());
    clock.advance(1ms);
    EXPECT_THROW(pm::test::runTask(std::move(waited)), TimeoutError);

    reply.complete(5);  // the late reply still reaches the request
    clock.settle();
    EXPECT_TRUE(finished);
}

TEST(Timeout, AResultInTimeWinsAndLeavesNoTimer) {
    FakeClock clock;
    Completer<int> reply;
    bool finished = false;
    auto waited = withTimeout(slowRequest(reply.future(), &finished), 20s, clock);
    clock.advance(5s);
    reply.complete(9);
    clock.settle();
    EXPECT_EQ(pm::test::runTask(std::move(waited)), 9);
    // The reply came at 5 s; the timer for the remaining 15 s must not stay behind.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(Timeout, ErrorsInTimePassThrough) {
    FakeClock clock;
    Completer<int> reply;
    bool finished = false;
    auto waited = withTimeout(slowRequest(reply.future(), &finished), 1s, clock);
    reply.completeError(std::make_exception_ptr(std::runtime_error("refused")));
    clock.settle();
    EXPECT_THROW(pm::test::runTask(std::move(waited)), std::runtime_error);
}

TEST(Timeout, FinishedWithinSaysWhetherItEnded) {
    FakeClock clock;
    Completer<int> late;
    Completer<int> early;
    bool lateFinished = false;
    bool earlyFinished = false;
    auto lateWait = finishedWithin(slowRequest(late.future(), &lateFinished), 250ms, clock);
    auto earlyWait = finishedWithin(slowRequest(early.future(), &earlyFinished), 250ms, clock);
    early.complete(1);
    // The early request has its reply before the clock moves and the late one has none at 250 ms.
    // Running out of time is the answer false here, not an exception.
    clock.advance(250ms);
    EXPECT_TRUE(pm::test::runTask(std::move(earlyWait)));
    EXPECT_FALSE(pm::test::runTask(std::move(lateWait)));

    // The task's own failure in time is its failure, even when it is a timeout of its own.
    Completer<int> failing;
    bool failingFinished = false;
    auto failingWait =
        finishedWithin(slowRequest(failing.future(), &failingFinished), 250ms, clock);
    // A wait that recognised its own limit by the exception type alone would turn this into false.
    failing.completeError(std::make_exception_ptr(TimeoutError("inner")));
    clock.settle();
    EXPECT_THROW(pm::test::runTask(std::move(failingWait)), TimeoutError);
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    late.complete(2);  // lets the abandoned request end
    clock.settle();
    EXPECT_TRUE(lateFinished);
}

TEST(Timeout, WorksWithTheSystemClock) {
    Completer<int> never;
    bool finished = false;
    // Without a clock argument the 5 ms pass in real time.
    EXPECT_THROW(pm::test::runTask(withTimeout(slowRequest(never.future(), &finished), 5ms)),
                 TimeoutError);
    never.complete(0);  // the abandoned request runs on and ends
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return finished; }));
}
