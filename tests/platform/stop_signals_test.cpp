// The stop signals reach the event loop, never code inside the handler; the first one gives every
// stop signal its default action back, so that a second one ends the process at once; a signal
// the process was started with ignored stays ignored; and the earlier actions come back when
// the handler goes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <csignal>

#include "core/errors.h"
#include "platform/stop_signals.h"
#include "support/run_task.h"

namespace stop_signals_test {

using pm::platform::StopSignals;

void (*actionOf(int signalNumber))(int) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

void setAction(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void earlierHandler(int /*signalNumber*/) {}

// Each signal's own action, as the process had it, for the test's length.
class SignalActions : public ::testing::Test {
  protected:
    SignalActions() {
        for (std::size_t i = 0; i < StopSignals::kSignals.size(); ++i) {
            sigaction(StopSignals::kSignals[i], nullptr, &saved_[i]);
        }
    }
    ~SignalActions() override {
        for (std::size_t i = 0; i < StopSignals::kSignals.size(); ++i) {
            sigaction(StopSignals::kSignals[i], &saved_[i], nullptr);
        }
    }

  private:
    std::array<struct sigaction, StopSignals::kSignals.size()> saved_{};
};

TEST_F(SignalActions, EachStopSignalIsOneRequestOnTheEventLoopAndASecondOneHasItsDefaultAction) {
    for (const int signalNumber : StopSignals::kSignals) {
        SCOPED_TRACE(signalNumber);
        for (const int other : StopSignals::kSignals) {
            setAction(other, &earlierHandler);
        }
        {
            StopSignals stops;
            QSignalSpy requested(&stops, &StopSignals::requested);
            for (const int other : StopSignals::kSignals) {
                // Raising one that nobody handles would end the test's process.
                ASSERT_NE(actionOf(other), SIG_DFL);
                ASSERT_NE(actionOf(other), &earlierHandler);
            }
            ASSERT_EQ(std::raise(signalNumber), 0);
            EXPECT_EQ(requested.count(), 0) << "told inside the handler";
            for (const int other : StopSignals::kSignals) {
                EXPECT_EQ(actionOf(other), SIG_DFL)
                    << "a second signal, " << other << ", would not end the process at once";
            }
            ASSERT_TRUE(pm::test::processEventsUntil([&] { return requested.count() == 1; }));
            EXPECT_EQ(requested.front().front().toInt(), signalNumber);
            pm::test::drainEvents();
            EXPECT_EQ(requested.count(), 1);
        }
        for (const int other : StopSignals::kSignals) {
            EXPECT_EQ(actionOf(other), &earlierHandler) << "the earlier action is not back";
        }
    }
}

TEST_F(SignalActions, ASignalTheProcessIgnoredStaysIgnoredAndOnlyOneHandlerLives) {
    setAction(SIGHUP, SIG_IGN);
    setAction(SIGTERM, SIG_DFL);
    setAction(SIGINT, SIG_DFL);
    StopSignals stops;
    QSignalSpy requested(&stops, &StopSignals::requested);
    EXPECT_EQ(actionOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    pm::test::drainEvents();
    EXPECT_EQ(requested.count(), 0);
    EXPECT_THROW(StopSignals(), pm::core::StateError);

    ASSERT_NE(actionOf(SIGTERM), SIG_DFL);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(actionOf(SIGHUP), SIG_IGN) << "the first signal un-ignored one it did not take";
}

}  // namespace stop_signals_test
