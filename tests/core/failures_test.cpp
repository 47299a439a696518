#include "core/failures.h"

#include <gtest/gtest.h>

#include "core/detach.h"
#include "core/errors.h"
#include "core/stream.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace pm::core {
namespace {

QCoro::Task<void> failing(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

struct Observed {
    QStringList seen;
    FailureObserver previous;
    Observed()
        : previous(setFailureObserver([this](const QString& type, const QString& message) {
              seen.append(type + QStringLiteral(" | ") + message);
          })) {}
    ~Observed() { setFailureObserver(std::move(previous)); }
};

TEST(Failures, KindsAndMessages) {
    EXPECT_EQ(errorType(std::make_exception_ptr(TimeoutError("slow"))), u"TimeoutError");
    EXPECT_EQ(errorType(std::make_exception_ptr(std::out_of_range("x"))), u"out_of_range");
    EXPECT_EQ(errorType(std::make_exception_ptr(42)), u"unknown");
    EXPECT_EQ(errorMessage(std::make_exception_ptr(StateError("twice"))), u"twice");
    EXPECT_EQ(errorMessage(std::make_exception_ptr(42)), u"unknown error");
}

TEST(Failures, DetachedTasksAndUnhandledStreamErrorsAreLoggedAndObserved) {
    test::LogCapture log;
    Observed observed;
    detach(failing(std::make_exception_ptr(StateError("gone"))), QStringLiteral("push: "));
    StreamController<int> controller;
    auto subscription = controller.stream().listen([](int) {});
    controller.addError(std::make_exception_ptr(FormatError("bad frame")));
    test::drainEvents();
    EXPECT_EQ(observed.seen, QStringList({"StateError | push: gone",
                                          "FormatError | stream: unhandled error: bad frame"}));
    EXPECT_TRUE(log.lines().contains(u"push: gone"));
    // An observer that throws is logged and does not stop the logging.
    setFailureObserver([](const QString&, const QString&) { throw StateError("observer"); });
    logFailure(QStringLiteral("x: "), std::make_exception_ptr(StateError("y")));
    EXPECT_TRUE(log.lines().contains(u"x: y"));
    EXPECT_TRUE(log.lines().contains(u"failure observer failed: observer"));
}

}  // namespace
}  // namespace pm::core
