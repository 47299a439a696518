#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QTimer>

#include "core/errors.h"
#include "core/shared_task.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> valueAfterTimer() {
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    co_return 42;
}

QCoro::Task<void> failAfterTimer() {
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    throw std::runtime_error("boom");
}

QCoro::Task<void> until(pm::core::SharedTask<void> gate) {
    co_await gate;
}

}  // namespace

TEST(RunTask, GivesValueRethrowsAndTimesOut) {
    EXPECT_EQ(pm::test::runTask(valueAfterTimer()), 42);
    EXPECT_THROW(pm::test::runTask(failAfterTimer()), std::runtime_error);
    pm::core::Completer<void> gate;
    EXPECT_THROW(pm::test::runTask(until(gate.future()), 20ms), pm::core::TimeoutError);
    gate.complete();  // the abandoned task runs on and ends
    pm::test::drainEvents();
}
