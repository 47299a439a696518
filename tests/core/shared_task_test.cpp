#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>
#include <vector>

#include "core/shared_task.h"
#include "support/run_task.h"

using namespace pm::core;
using pm::test::runTask;

namespace {

QCoro::Task<void> awaitInto(SharedTask<int> shared, std::vector<QString>* log, QString name) {
    try {
        const int value = co_await shared;
        log->push_back(name + "=" + QString::number(value));
    } catch (const std::exception& error) {
        log->push_back(name + " failed: " + error.what());
    }
}

QCoro::Task<int> fortyTwo() {
    co_return 42;
}

QCoro::Task<void> failing() {
    throw std::runtime_error("broken");
    co_return;
}

}  // namespace

TEST(SharedTask, ThreeCallersGetTheValueInOrder) {
    Completer<int> completer;
    std::vector<QString> log;
    auto a = awaitInto(completer.future(), &log, "a");
    auto b = awaitInto(completer.future(), &log, "b");
    auto c = awaitInto(completer.future(), &log, "c");
    completer.complete(7);
    EXPECT_TRUE(log.empty()) << "waiters resume from the event loop, after complete() returns";
    runTask(std::move(c));
    EXPECT_EQ(log, (std::vector<QString>{"a=7", "b=7", "c=7"}));
    // A late caller of a finished result gets it at once.
    EXPECT_EQ(runTask(completer.future().task()), 7);
    EXPECT_THROW(completer.complete(8), StateError);
    EXPECT_FALSE(completer.tryComplete(8));
}

TEST(SharedTask, EveryCallerSeesTheError) {
    Completer<int> completer;
    std::vector<QString> log;
    auto a = awaitInto(completer.future(), &log, "a");
    auto b = awaitInto(completer.future(), &log, "b");
    completer.completeError(std::make_exception_ptr(std::runtime_error("down")));
    runTask(std::move(b));
    EXPECT_EQ(log, (std::vector<QString>{"a failed: down", "b failed: down"}));
    EXPECT_FALSE(completer.tryCompleteError(std::make_exception_ptr(std::runtime_error("again"))));
}

TEST(SharedTask, SharesARunningTask) {
    const SharedTask<int> shared(fortyTwo());
    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(runTask(shared.task()), 42);
    EXPECT_EQ(runTask(shared.task()), 42);

    const SharedTask<void> broken(failing());
    EXPECT_THROW(runTask(broken.task()), std::runtime_error);
    EXPECT_THROW(runTask(broken.task()), std::runtime_error);

    EXPECT_THROW(runTask(SharedTask<int>().task()), StateError);
}

TEST(SharedTask, VoidCompleter) {
    Completer<void> completer;
    const SharedTask<void> shared = completer.future();
    EXPECT_FALSE(shared.isFinished());
    completer.complete();
    EXPECT_TRUE(shared.isFinished());
    EXPECT_NO_THROW(runTask(shared.task()));
}
