#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "core/clock.h"

namespace pm::platform {

class ReportQueue;

struct Breadcrumb {
    QString category;  // "navigation", "http", ...
    QString message;
};

// Reports of errors to the error service. Until start() with a usable DSN (and after stop())
// every call does nothing. Texts are scrubbed of address queries, bearer tokens and JWTs.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;

    // `dsn`: "https://<public key>@<host>/<project id>"; an empty or unusable one starts
    // nothing. Transactions are not traced here: the rate is kept for the service's record.
    virtual QCoro::Task<void> start(QString dsn, QString release, QString environment,
                                    double tracesSampleRate) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // An error: its kind ("StateError") and message.
    virtual void capture(const QString& type, const QString& message) = 0;
    virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
    virtual bool running() const = 0;

    // Captures the error of a catch block.
    void captureCurrentException();
};

// A client of the service's envelope API: POST <host>/api/<project>/envelope/.
class EnvelopeErrorReporter final : public ErrorReporter {
  public:
    static constexpr int kBreadcrumbs = 30;

    explicit EnvelopeErrorReporter(core::Clock& clock = core::Clock::system());
    ~EnvelopeErrorReporter() override;

    QCoro::Task<void> start(QString dsn, QString release, QString environment,
                            double tracesSampleRate) override;
    QCoro::Task<void> stop() override;
    void capture(const QString& type, const QString& message) override;
    void addBreadcrumb(Breadcrumb breadcrumb) override;
    bool running() const override { return queue_ != nullptr; }

    // Reports waiting for the rate limit.
    int waiting() const;

  private:
    struct Target;
    core::Clock& clock_;
    std::unique_ptr<Target> target_;
    std::unique_ptr<ReportQueue> queue_;
    std::deque<std::pair<std::int64_t, Breadcrumb>> breadcrumbs_;
};

// For tests: records what it is given while started.
class FakeErrorReporter final : public ErrorReporter {
  public:
    QCoro::Task<void> start(QString dsn, QString, QString, double) override {
        ++starts;
        started = !dsn.isEmpty();
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        started = false;
        co_return;
    }
    void capture(const QString& type, const QString& message) override {
        if (started) {
            captured.append(type + QStringLiteral(": ") + message);
        }
    }
    void addBreadcrumb(Breadcrumb breadcrumb) override { breadcrumbs.append(breadcrumb); }
    bool running() const override { return started; }

    bool started = false;
    int starts = 0;
    int stops = 0;
    QStringList captured;
    QList<Breadcrumb> breadcrumbs;
};

}  // namespace pm::platform
