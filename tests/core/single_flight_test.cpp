#include "core/single_flight.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "core/event_loop.h"

namespace pm::core {
namespace {

// Passes the test ends by hand, one at a time.
class Passes {
  public:
    QCoro::Task<void> next() {
        open_.emplace_back();
        ++started;
        return wait(open_.back().future());
    }
    void succeed() { finish(nullptr); }
    void fail() { finish(std::make_exception_ptr(std::runtime_error("down"))); }
    std::size_t openCount() const { return open_.size(); }
    int started = 0;

  private:
    static QCoro::Task<void> wait(SharedTask<void> pass) { co_await pass; }
    void finish(std::exception_ptr error) {
        Completer<void> pass = open_.front();
        open_.pop_front();
        if (error) {
            pass.completeError(error);
        } else {
            pass.complete();
        }
        runPostedWork();
    }
    std::deque<Completer<void>> open_;
};

class SingleFlightTest : public ::testing::Test {
  protected:
    Passes passes;
    int errors = 0;
    SingleFlight flight{[this] { return passes.next(); }, [this](std::exception_ptr) { ++errors; }};
};

TEST_F(SingleFlightTest, TriggersDuringAPassAskForExactlyOneMore) {
    const SharedTask<void> first = flight.trigger();
    EXPECT_TRUE(flight.isRunning());
    EXPECT_FALSE(flight.isPassPending());
    const SharedTask<void> second = flight.trigger();
    flight.trigger();
    EXPECT_TRUE(flight.isPassPending());
    EXPECT_TRUE(first == second) << "one loop answers every trigger";
    EXPECT_EQ(passes.started, 1);

    passes.succeed();
    EXPECT_EQ(passes.started, 2);
    EXPECT_FALSE(first.isFinished());
    passes.succeed();
    EXPECT_EQ(passes.started, 2);
    EXPECT_TRUE(first.isFinished());
    EXPECT_FALSE(flight.isRunning());
    EXPECT_TRUE(flight.current().isFinished());

    flight.trigger();
    EXPECT_EQ(passes.started, 3) << "an idle loop starts at once";
    passes.succeed();
}

TEST_F(SingleFlightTest, AFailedPassKeepsTheTriggerThatCameDuringIt) {
    flight.trigger();
    flight.trigger();
    passes.fail();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(passes.started, 2) << "the trigger during the failed pass is honoured";
    passes.succeed();
    EXPECT_FALSE(flight.isRunning());
}

TEST_F(SingleFlightTest, TwoFailuresInARowWaitForTheNextTrigger) {
    const SharedTask<void> loop = flight.trigger();
    flight.trigger();
    passes.fail();
    flight.trigger();
    passes.fail();
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(passes.started, 2) << "no third pass while the server is down";
    EXPECT_FALSE(flight.isRunning());
    EXPECT_TRUE(loop.isFinished()) << "the loop ends without failing";
    runPostedWork();

    flight.trigger();
    EXPECT_EQ(passes.started, 3);
    passes.succeed();
}

TEST_F(SingleFlightTest, AFailureWithoutATriggerEndsTheLoop) {
    flight.trigger();
    passes.fail();
    EXPECT_EQ(passes.started, 1);
    EXPECT_FALSE(flight.isRunning());
}

}  // namespace
}  // namespace pm::core
