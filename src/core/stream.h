#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.h"
#include "core/event_loop.h"
#include "core/failures.h"
#include "core/log.h"
#include "core/shared_task.h"

namespace pm::core {

// Streams: a StreamController produces events (data, errors, one done) and hands out
// its Stream; listening gives a StreamSubscription, an RAII handle whose end cancels.
//
// - Single-listener (the default): one listen in its life (a second throws StateError). Events
//   added before the listen are kept and delivered after it.
// - Broadcast: any number of listeners; events added while none listens are dropped; a listener
//   that joins after close() gets only done.
// - Delivery is queued on the event loop (postToEventLoop) unless `sync` is set: an event added
//   inside onListen, or inside a listener, reaches the listener after that call returns. Events
//   kept from before a listen are always delivered after listen returns. With `sync`, add()
//   delivers before it returns.
// - onListen runs inside the first listen; onCancel when the last subscription ends, by cancel
//   or after done was delivered, so it can release what onListen took. The hooks never run after
//   the controller is destroyed.
// - An error reaches onError and the subscription stays open; without an onError it is logged.
//   A listener's own exception is logged and goes no further.
//
// Main thread only.

template <typename T>
struct StreamHandlers {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

struct StreamControllerOptions {
    bool broadcast = false;
    bool sync = false;
    std::function<void()> onListen;
    std::function<void()> onCancel;
};

namespace detail {

struct StreamDone {};

class SubscriptionBase {
  public:
    virtual ~SubscriptionBase() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

inline void logStreamFailure(const char* what, std::exception_ptr error) {
    logFailure(QString::fromUtf8(what), std::move(error));
}

template <typename T>
struct StreamState;

template <typename T>
class Listener final : public SubscriptionBase, public std::enable_shared_from_this<Listener<T>> {
  public:
    using Event = std::variant<T, std::exception_ptr, StreamDone>;

    Listener(std::weak_ptr<StreamState<T>> state, StreamHandlers<T> handlers)
        : state_(std::move(state)), handlers_(std::move(handlers)) {}

    void cancel() override;
    bool isActive() const override { return active_; }

    // Queues an event (a value, an error, done or an Event) and makes sure it will be delivered:
    // now when `deliverNow` and nothing is being delivered, otherwise from the event loop. The
    // event is made in its place in the queue: a temporary Event moved in would have g++'s
    // analyses guess at which of its alternatives it holds.
    template <typename E>
    void enqueue(E&& event, bool deliverNow) {
        if (!active_) {
            return;
        }
        queue_.emplace_back(std::forward<E>(event));
        if (delivering_ || scheduled_) {
            return;
        }
        if (deliverNow) {
            drain();
        } else {
            schedule();
        }
    }

    void schedule() {
        if (scheduled_ || queue_.empty()) {
            return;
        }
        scheduled_ = true;
        postToEventLoop([weak = this->weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->scheduled_ = false;
                self->drain();
            }
        });
    }

  private:
    void drain() {
        const auto keepAlive = this->shared_from_this();
        delivering_ = true;
        while (active_ && !queue_.empty()) {
            Event event = std::move(queue_.front());
            queue_.pop_front();
            deliver(event);
        }
        delivering_ = false;
    }

    void deliver(Event& event) {
        try {
            if (auto* data = std::get_if<T>(&event)) {
                if (handlers_.onData) {
                    handlers_.onData(*data);
                }
            } else if (auto* error = std::get_if<std::exception_ptr>(&event)) {
                if (handlers_.onError) {
                    handlers_.onError(*error);
                } else {
                    logStreamFailure("stream: unhandled error: ", *error);
                }
            } else {
                finish();
                if (handlers_.onDone) {
                    handlers_.onDone();
                }
            }
        } catch (...) {
            logStreamFailure("stream: listener failed: ", std::current_exception());
        }
    }

    void finish();

    std::weak_ptr<StreamState<T>> state_;
    StreamHandlers<T> handlers_;
    std::deque<Event> queue_;
    bool active_ = true;
    bool delivering_ = false;
    bool scheduled_ = false;
};

template <typename T>
struct StreamState {
    StreamControllerOptions options;
    bool closed = false;
    bool listenedOnce = false;
    bool controllerAlive = true;
    std::deque<typename Listener<T>::Event> pending;  // single-listener, before the listen
    std::vector<std::shared_ptr<Listener<T>>> listeners;

    // `event`: a value, an error or done, made into an Event where it is kept.
    template <typename E>
    void add(E&& event) {
        if (!options.broadcast && !listenedOnce) {
            pending.emplace_back(std::forward<E>(event));
            return;
        }
        const auto targets = listeners;  // a listener may cancel itself, or another, meanwhile
        // The last listener takes the event itself: a single listener's events (whole frames,
        // replies) are never copied on their way.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (i + 1 == targets.size()) {
                targets[i]->enqueue(std::forward<E>(event), options.sync);
            } else {
                targets[i]->enqueue(std::as_const(event), options.sync);
            }
        }
    }

    void removeListener(const Listener<T>* listener) {
        const auto before = listeners.size();
        std::erase_if(listeners, [listener](const auto& entry) { return entry.get() == listener; });
        if (listeners.size() != before && listeners.empty() && controllerAlive &&
            options.onCancel) {
            const auto onCancel = options.onCancel;  // the hook may replace itself
            try {
                onCancel();
            } catch (...) {
                logStreamFailure("stream: onCancel failed: ", std::current_exception());
            }
        }
    }
};

template <typename T>
void Listener<T>::cancel() {
    if (!active_) {
        return;
    }
    active_ = false;
    queue_.clear();
    if (const auto state = state_.lock()) {
        state->removeListener(this);
    }
}

template <typename T>
void Listener<T>::finish() {
    active_ = false;
    queue_.clear();
    if (const auto state = state_.lock()) {
        state->removeListener(this);
    }
}

}  // namespace detail

// The RAII end of a listen: cancels when destroyed or reassigned. Cancelling from inside one of
// the subscription's own handlers is allowed; no event is delivered after cancel().
class StreamSubscription {
  public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<detail::SubscriptionBase> subscription)
        : subscription_(std::move(subscription)) {}
    StreamSubscription(StreamSubscription&&) noexcept = default;
    StreamSubscription& operator=(StreamSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            subscription_ = std::move(other.subscription_);
        }
        return *this;
    }
    ~StreamSubscription() { cancel(); }

    void cancel() {
        if (const auto subscription = std::exchange(subscription_, nullptr)) {
            subscription->cancel();
        }
    }
    // Listening: neither cancelled nor done.
    bool isActive() const { return subscription_ && subscription_->isActive(); }

  private:
    std::shared_ptr<detail::SubscriptionBase> subscription_;
};

template <typename T>
class Stream {
  public:
    // An empty stream handle; listening to it throws StateError.
    Stream() = default;

    bool isBroadcast() const { return state_ && state_->options.broadcast; }

    [[nodiscard]] StreamSubscription listen(StreamHandlers<T> handlers) const;
    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onData,
                                            std::function<void(std::exception_ptr)> onError = {},
                                            std::function<void()> onDone = {}) const {
        return listen(StreamHandlers<T>{std::move(onData), std::move(onError), std::move(onDone)});
    }

    // The first event: its value, or its error rethrown; StateError("No element") when the
    // stream ends first. Listens (so a single-listener stream is used up) and cancels after the
    // first event.
    QCoro::Task<T> first() const { return firstOf(*this); }

  private:
    template <typename>
    friend class StreamController;
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    static QCoro::Task<T> firstOf(Stream stream);

    std::shared_ptr<detail::StreamState<T>> state_;
};

template <typename T>
class StreamController {
  public:
    explicit StreamController(StreamControllerOptions options = {})
        : state_(std::make_shared<detail::StreamState<T>>()) {
        state_->options = std::move(options);
    }
    ~StreamController() {
        // The hooks belong to the controller's owner, who may be gone when a late subscription
        // ends.
        state_->controllerAlive = false;
        state_->options.onListen = nullptr;
        state_->options.onCancel = nullptr;
    }
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;

    Stream<T> stream() const { return Stream<T>(state_); }

    bool hasListener() const { return !state_->listeners.empty(); }
    bool isClosed() const { return state_->closed; }

    // Throw StateError after close().
    void add(T value) {
        ensureOpen();
        state_->add(std::move(value));
    }
    void addError(std::exception_ptr error) {
        ensureOpen();
        state_->add(error ? error : std::make_exception_ptr(StateError("stream: null error")));
    }
    template <typename Exception>
    void addError(Exception error) {
        addError(std::make_exception_ptr(std::move(error)));
    }

    // Ends the stream with done. Closing again does nothing.
    void close() {
        if (state_->closed) {
            return;
        }
        state_->closed = true;
        state_->add(detail::StreamDone{});
    }

  private:
    void ensureOpen() const {
        if (state_->closed) {
            throw StateError("Cannot add event after closing");
        }
    }

    std::shared_ptr<detail::StreamState<T>> state_;
};

template <typename T>
StreamSubscription Stream<T>::listen(StreamHandlers<T> handlers) const {
    if (!state_) {
        throw StateError("Stream: listening to an empty stream handle");
    }
    const auto& state = state_;
    if (!state->options.broadcast && state->listenedOnce) {
        throw StateError("Stream has already been listened to.");
    }
    auto listener = std::make_shared<detail::Listener<T>>(state, std::move(handlers));
    if (state->options.broadcast && state->closed) {
        // Not registered: a late listener of a closed broadcast stream sees only done, and the
        // hooks do not run for it.
        listener->enqueue(detail::StreamDone{}, false);
        return StreamSubscription(listener);
    }
    const bool first = state->listeners.empty();
    state->listeners.push_back(listener);
    StreamSubscription subscription(listener);
    if (!state->options.broadcast) {
        state->listenedOnce = true;
        for (auto& event : std::exchange(state->pending, {})) {
            listener->enqueue(std::move(event), false);
        }
    }
    if (first && state->options.onListen) {
        const auto onListen = state->options.onListen;
        onListen();  // may add events: they queue behind this call
    }
    return subscription;
}

template <typename T>
QCoro::Task<T> Stream<T>::firstOf(Stream stream) {
    struct Race {
        Completer<T> completer;
        StreamSubscription subscription;
    };
    const auto race = std::make_shared<Race>();
    const std::weak_ptr<Race> weak = race;
    race->subscription = stream.listen(
        [weak](const T& value) {
            if (const auto race = weak.lock()) {
                race->completer.tryComplete(value);
                race->subscription.cancel();
            }
        },
        [weak](std::exception_ptr error) {
            if (const auto race = weak.lock()) {
                race->completer.tryCompleteError(error);
                race->subscription.cancel();
            }
        },
        [weak] {
            if (const auto race = weak.lock()) {
                race->completer.tryCompleteError(std::make_exception_ptr(StateError("No element")));
            }
        });
    const SharedTask<T> outcome = race->completer.future();
    co_return co_await outcome;
}

}  // namespace pm::core
