#include "core/failures.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// An error that keeps its text as a QString: its own text wins over its UTF-8 what(), which
// cuts it at a NUL; any other error reads as errorMessage reads it.
class OwnTextError : public std::runtime_error {
  public:
    explicit OwnTextError(QString message)
        : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

TEST(Failures, AnErrorsOwnTextWinsOverItsWhat) {
    const QString own = QStringLiteral("refused") + QChar(u'\0') + QStringLiteral("tail");
    EXPECT_EQ(errorMessage(std::make_exception_ptr(OwnTextError(own))), u"refused");
    EXPECT_EQ(errorMessage<OwnTextError>(std::make_exception_ptr(OwnTextError(own))), own);
    EXPECT_EQ(errorMessage<OwnTextError>(std::make_exception_ptr(StateError("twice"))), u"twice");
    EXPECT_EQ(errorMessage<OwnTextError>(std::make_exception_ptr(42)), u"unknown error");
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
