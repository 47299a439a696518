#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <chrono>
#include <deque>
#include <functional>

#include "core/clock.h"

namespace pm::platform {

// Sends report bodies to an outside service without letting a burst of them flood it or the
// network: at most kPerMinute requests in any minute, at most kCapacity bodies waiting (newer
// ones are dropped when it is full). Failed requests are logged and not retried.
class ReportQueue {
  public:
    static constexpr int kCapacity = 100;
    static constexpr int kPerMinute = 30;

    // `prepare` makes the request for a body (address and headers); `logPrefix` starts the
    // log line of a failed request.
    ReportQueue(core::Clock& clock, std::function<QNetworkRequest()> prepare, QString logPrefix);
    ~ReportQueue();

    void push(QByteArray body);
    void clear();
    int waiting() const { return static_cast<int>(queue_.size()); }
    int dropped() const { return dropped_; }

  private:
    void pump();
    QCoro::Task<void> send(QNetworkRequest request, QByteArray body);

    core::Clock& clock_;
    std::function<QNetworkRequest()> prepare_;
    QString logPrefix_;
    QNetworkAccessManager network_;
    std::deque<QByteArray> queue_;
    std::deque<std::chrono::milliseconds> sent_;
    core::Timer wake_;
    int dropped_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Removes what must not leave the machine in a report: the query of any address (codes and
// tokens of sign-in callbacks), bearer tokens and JWT-shaped texts.
QString scrubForReport(const QString& text);

}  // namespace pm::platform
