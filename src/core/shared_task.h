#pragma once

#include <qcoro/qcorotask.h>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/event_loop.h"

namespace pm::core {

// A result that many callers await, which a QCoro::Task cannot be (it is awaited once).
//
//   Completer<Session> completer;            // the producer keeps this
//   SharedTask<Session> pending = completer.future();
//   ... Session s = co_await pending;        // any number of callers, copies of `pending`
//   completer.complete(session);             // or completeError(std::current_exception())
//
// Waiters resume from the event loop after complete() returns, in the order they started
// waiting; awaiting a finished one does not suspend. Each
// waiter gets a copy of the value or a rethrow of the error.

namespace detail {

template <typename T>
struct SharedState {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    Stored value{};
    std::exception_ptr error;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;

    void wakeWaiters() {
        if (waiters.empty()) {
            return;
        }
        postToEventLoop([waiting = std::exchange(waiters, {})] {
            for (const auto handle : waiting) {
                handle.resume();
            }
        });
    }
};

}  // namespace detail

template <typename T>
class SharedTask {
  public:
    // An empty handle; awaiting it throws StateError. Real ones come from a Completer or a task.
    SharedTask() = default;

    // Shares the result of a running task.
    explicit SharedTask(QCoro::Task<T> task);

    bool isValid() const { return state_ != nullptr; }
    bool isFinished() const { return state_ && state_->finished; }

    // True when both handles share one result.
    bool operator==(const SharedTask& other) const { return state_ == other.state_; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<detail::SharedState<T>> state;
            bool await_ready() const noexcept { return !state || state->finished; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if (!state) {
                    throw StateError("SharedTask: awaiting an empty handle");
                }
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{state_};
    }

    // A fresh task that awaits the result, for APIs that take a QCoro::Task.
    QCoro::Task<T> task() const { return awaitShared(*this); }

  private:
    template <typename>
    friend class Completer;
    explicit SharedTask(std::shared_ptr<detail::SharedState<T>> state) : state_(std::move(state)) {}

    static QCoro::Task<T> awaitShared(SharedTask shared) { co_return co_await shared; }

    std::shared_ptr<detail::SharedState<T>> state_;
};

// The producing side of a SharedTask. Completing twice throws StateError; the `try` forms
// complete only the first time and say whether they did. A completer destroyed unfinished
// leaves its waiters waiting.
template <typename T>
class Completer {
  public:
    Completer() : state_(std::make_shared<detail::SharedState<T>>()) {}

    SharedTask<T> future() const { return SharedTask<T>(state_); }
    bool isCompleted() const { return state_->finished; }

    template <typename... Value>
    void complete(Value&&... value) {
        if (!tryComplete(std::forward<Value>(value)...)) {
            throw StateError("Completer: already completed");
        }
    }

    template <typename... Value>
    bool tryComplete(Value&&... value) {
        static_assert(std::is_void_v<T> ? sizeof...(Value) == 0 : sizeof...(Value) == 1);
        if (state_->finished) {
            return false;
        }
        if constexpr (std::is_void_v<T>) {
            state_->value = true;
        } else {
            state_->value.emplace(std::forward<Value>(value)...);
        }
        finish();
        return true;
    }

    void completeError(std::exception_ptr error) {
        if (!tryCompleteError(std::move(error))) {
            throw StateError("Completer: already completed");
        }
    }

    bool tryCompleteError(std::exception_ptr error) {
        if (state_->finished) {
            return false;
        }
        state_->error =
            error ? std::move(error) : std::make_exception_ptr(StateError("Completer: null error"));
        finish();
        return true;
    }

  private:
    void finish() {
        state_->finished = true;
        state_->wakeWaiters();
    }

    std::shared_ptr<detail::SharedState<T>> state_;
};

namespace detail {

template <typename T>
QCoro::Task<void> completeFrom(QCoro::Task<T> task, Completer<T> completer) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            completer.tryComplete();
        } else {
            completer.tryComplete(co_await std::move(task));
        }
    } catch (...) {
        completer.tryCompleteError(std::current_exception());
    }
}

}  // namespace detail

template <typename T>
SharedTask<T>::SharedTask(QCoro::Task<T> task) {
    Completer<T> completer;
    state_ = completer.future().state_;
    detail::completeFrom<T>(std::move(task), std::move(completer));
}

}  // namespace pm::core
