#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <string>

#include "core/clock.h"
#include "core/errors.h"
#include "core/shared_task.h"

namespace pm::core {

// Races a task against a timeout. When time runs out only the wait ends: the task runs on to its
// own end (a sent request is not aborted) and its late result or error is dropped.
//
// withTimeout gives the task's value or rethrows its error, or throws TimeoutError when
// `timeout` passes first. finishedWithin says whether the task ended in time (rethrowing its
// error if it failed in time). T must be copyable.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           TimerFactory& timers = Clock::system());

template <typename T>
QCoro::Task<bool> finishedWithin(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                                 TimerFactory& timers = Clock::system());

namespace detail {

template <typename T>
QCoro::Task<void> feedRace(QCoro::Task<T> task, Completer<T> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race.tryComplete();
        } else {
            race.tryComplete(co_await std::move(task));
        }
    } catch (...) {
        race.tryCompleteError(std::current_exception());
    }
}

}  // namespace detail

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           TimerFactory& timers) {
    Completer<T> race;
    detail::feedRace<T>(std::move(task), race);
    // The timer dies with this coroutine frame, so a finished race leaves no timer behind.
    const Timer timer = timers.singleShot(timeout, [race, timeout]() mutable {
        race.tryCompleteError(std::make_exception_ptr(
            TimeoutError("timed out after " + std::to_string(timeout.count()) + " ms")));
    });
    const SharedTask<T> outcome = race.future();
    co_return co_await outcome;
}

namespace detail {

template <typename T>
QCoro::Task<void> feedFinished(QCoro::Task<T> task, Completer<bool> race) {
    try {
        co_await std::move(task);
        race.tryComplete(true);
    } catch (...) {
        race.tryCompleteError(std::current_exception());
    }
}

}  // namespace detail

template <typename T>
QCoro::Task<bool> finishedWithin(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                                 TimerFactory& timers) {
    Completer<bool> race;
    detail::feedFinished<T>(std::move(task), race);
    const Timer timer = timers.singleShot(timeout, [race]() mutable { race.tryComplete(false); });
    const SharedTask<bool> outcome = race.future();
    co_return co_await outcome;
}

}  // namespace pm::core
