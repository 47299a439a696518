#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace pm::core {

// Time and timers behind an interface, so that rules like "retry after 15 s" are tested with a
// FakeClock instead of waiting.

// One running timer. Destroying or cancelling the handle stops it; a handle may be destroyed from
// inside its own callback. Callbacks run on the main thread; an exception thrown by one is
// logged and goes no further.
class Timer {
  public:
    struct Impl {
        virtual ~Impl() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    Timer() = default;
    explicit Timer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            cancel();
            impl_ = std::move(other.impl_);
        }
        return *this;
    }
    ~Timer() { cancel(); }

    void cancel() {
        if (impl_) {
            impl_->cancel();
            impl_.reset();
        }
    }
    // Pending (single-shot) or running (periodic).
    bool isActive() const { return impl_ && impl_->isActive(); }

  private:
    std::unique_ptr<Impl> impl_;
};

using TimerCallback = std::function<void()>;

class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    // Calls `callback` once, no earlier than `delay` from now.
    virtual Timer singleShot(std::chrono::milliseconds delay, TimerCallback callback) = 0;
    // Calls `callback` every `interval` until cancelled (an interval under 1 ms counts as 1 ms).
    virtual Timer periodic(std::chrono::milliseconds interval, TimerCallback callback) = 0;
};

class Clock : public TimerFactory {
  public:
    // Wall-clock time in milliseconds since the Unix epoch (UTC).
    virtual std::int64_t nowMilliseconds() const = 0;
    // A clock that never goes back, for measuring durations.
    virtual std::chrono::milliseconds monotonic() const = 0;

    // The real clock over QTimer (precise timers, so that a timer never fires early).
    static Clock& system();
};

// A clock for tests: time stands still until advanced. advance() fires the timers that fall due
// in time order (ties in the order they were scheduled), moving the time to each timer's due time
// before its callback, and settles posted work (runPostedWork) after each callback, so stream
// deliveries and shared-task wake-ups happen as they would in real time.
class FakeClock : public Clock {
  public:
    explicit FakeClock(std::int64_t startMilliseconds = 1'700'000'000'000);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::int64_t nowMilliseconds() const override;
    std::chrono::milliseconds monotonic() const override;
    Timer singleShot(std::chrono::milliseconds delay, TimerCallback callback) override;
    Timer periodic(std::chrono::milliseconds interval, TimerCallback callback) override;

    void advance(std::chrono::milliseconds duration);
    // Sets the wall clock forward or back (as a user changing the system time would); the
    // monotonic clock and the timers are not affected.
    void shiftWallClock(std::chrono::milliseconds delta);
    // Fires timers due now and runs posted work until nothing is left to do at this time.
    void settle() { advance(std::chrono::milliseconds(0)); }
    // Timers still pending, for checks that everything was cancelled.
    int pendingTimerCount() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pm::core
