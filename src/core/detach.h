#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>

#include "core/failures.h"
#include "core/log.h"

namespace pm::core {

// Lets a task run on without anyone awaiting it. A failure is logged as `prefix` followed by the
// error's message ("push: registering failed: <what>") and goes no further; QCoro alone would
// drop it without a trace. The failure reaches error reporting too (core/failures.h).
template <typename T>
void detach(QCoro::Task<T> task, QString prefix);

namespace detail {

inline void logDetachedFailure(const QString& prefix, std::exception_ptr error) {
    logFailure(prefix, std::move(error));
}

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QString prefix) {
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedFailure(prefix, std::current_exception());
    }
}

}  // namespace detail

template <typename T>
void detach(QCoro::Task<T> task, QString prefix) {
    // The driver's Task handle is dropped at once; QCoro keeps a running coroutine alive until it
    // finishes.
    detail::runDetached<T>(std::move(task), std::move(prefix));
}

}  // namespace pm::core
