#include <gtest/gtest.h>

#include <stdexcept>

#include "core/detach.h"
#include "core/shared_task.h"
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace pm::core;

namespace {

QCoro::Task<void> failAfter(SharedTask<void> gate) {
    co_await gate;
    throw std::runtime_error("no token");
}

QCoro::Task<int> succeedAfter(SharedTask<void> gate, bool* ran) {
    co_await gate;
    *ran = true;
    co_return 1;
}

}  // namespace

TEST(Detach, LogsAFailureWithItsPrefixAndNothingElse) {
    pm::test::LogCapture capture;
    Completer<void> gate;
    bool ran = false;
    detach(failAfter(gate.future()), QStringLiteral("push: registering failed: "));
    detach(succeedAfter(gate.future(), &ran), QStringLiteral("unused: "));
    gate.complete();
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return ran && !capture.lines().empty(); }));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("push: registering failed: no token")});
}
