#include "core/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "core/event_loop.h"
#include "core/log.h"

namespace pm::core {
namespace {

// Runs a callback from a copy held for the duration of the call: the callback may destroy the
// timer (and so the stored function) while it runs.
void fireGuarded(const std::shared_ptr<TimerCallback>& callback) {
    const std::shared_ptr<TimerCallback> keepAlive = callback;
    try {
        (*keepAlive)();
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("timer: callback failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logDebug(QStringLiteral("timer: callback failed: unknown error"));
    }
}

class QtTimerImpl final : public Timer::Impl {
  public:
    QtTimerImpl(std::chrono::milliseconds interval, bool repeating, TimerCallback callback)
        : callback_(std::make_shared<TimerCallback>(std::move(callback))), timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeating);
        const auto minimum = std::chrono::milliseconds(repeating ? 1 : 0);
        timer_->setInterval(std::max(interval, minimum));
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [callback = callback_] { fireGuarded(callback); });
        timer_->start();
    }
    ~QtTimerImpl() override { cancel(); }

    void cancel() override {
        if (timer_ != nullptr) {
            timer_->stop();
            QObject::disconnect(timer_, nullptr, nullptr, nullptr);
            // The handle may be destroyed inside the timer's own timeout signal.
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }
    bool isActive() const override { return timer_ != nullptr && timer_->isActive(); }

  private:
    std::shared_ptr<TimerCallback> callback_;
    QPointer<QTimer> timer_;
};

class SystemClock final : public Clock {
  public:
    std::int64_t nowMilliseconds() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::chrono::milliseconds monotonic() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    Timer singleShot(std::chrono::milliseconds delay, TimerCallback callback) override {
        return Timer(std::make_unique<QtTimerImpl>(delay, false, std::move(callback)));
    }
    Timer periodic(std::chrono::milliseconds interval, TimerCallback callback) override {
        return Timer(std::make_unique<QtTimerImpl>(interval, true, std::move(callback)));
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

struct FakeClock::State {
    struct Entry {
        std::uint64_t id = 0;
        std::int64_t due = 0;
        std::uint64_t order = 0;    // scheduling order, breaks ties between equal due times
        std::int64_t interval = 0;  // 0 for single-shot
        std::shared_ptr<TimerCallback> callback;
    };

    std::int64_t now = 0;
    std::int64_t start = 0;
    std::int64_t wallOffset = 0;  // the wall clock set away from the monotonic one
    std::uint64_t nextId = 1;
    std::uint64_t nextOrder = 1;
    std::vector<Entry> timers;

    const Entry* earliestDueBy(std::int64_t limit) const {
        const Entry* best = nullptr;
        for (const Entry& entry : timers) {
            if (entry.due <= limit && (best == nullptr || entry.due < best->due ||
                                       (entry.due == best->due && entry.order < best->order))) {
                best = &entry;
            }
        }
        return best;
    }

    void remove(std::uint64_t id) {
        std::erase_if(timers, [id](const Entry& entry) { return entry.id == id; });
    }

    bool contains(std::uint64_t id) const {
        return std::any_of(timers.begin(), timers.end(),
                           [id](const Entry& entry) { return entry.id == id; });
    }
};

namespace {

class FakeTimerImpl final : public Timer::Impl {
  public:
    FakeTimerImpl(std::weak_ptr<FakeClock::State> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    void cancel() override {
        if (const auto state = state_.lock()) {
            state->remove(id_);
        }
        state_.reset();
    }
    bool isActive() const override {
        const auto state = state_.lock();
        return state && state->contains(id_);
    }

  private:
    std::weak_ptr<FakeClock::State> state_;
    std::uint64_t id_;
};

}  // namespace

FakeClock::FakeClock(std::int64_t startMilliseconds) : state_(std::make_shared<State>()) {
    state_->now = startMilliseconds;
    state_->start = startMilliseconds;
}

FakeClock::~FakeClock() = default;

std::int64_t FakeClock::nowMilliseconds() const {
    return state_->now + state_->wallOffset;
}

void FakeClock::shiftWallClock(std::chrono::milliseconds delta) {
    state_->wallOffset += delta.count();
}

std::chrono::milliseconds FakeClock::monotonic() const {
    return std::chrono::milliseconds(state_->now - state_->start);
}

Timer FakeClock::singleShot(std::chrono::milliseconds delay, TimerCallback callback) {
    const std::uint64_t id = state_->nextId++;
    state_->timers.push_back({id, state_->now + std::max<std::int64_t>(delay.count(), 0),
                              state_->nextOrder++, 0,
                              std::make_shared<TimerCallback>(std::move(callback))});
    return Timer(std::make_unique<FakeTimerImpl>(state_, id));
}

Timer FakeClock::periodic(std::chrono::milliseconds interval, TimerCallback callback) {
    const std::int64_t step = std::max<std::int64_t>(interval.count(), 1);
    const std::uint64_t id = state_->nextId++;
    state_->timers.push_back({id, state_->now + step, state_->nextOrder++, step,
                              std::make_shared<TimerCallback>(std::move(callback))});
    return Timer(std::make_unique<FakeTimerImpl>(state_, id));
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    const std::shared_ptr<State> state = state_;
    const std::int64_t target = state->now + std::max<std::int64_t>(duration.count(), 0);
    runPostedWork();
    while (const State::Entry* next = state->earliestDueBy(target)) {
        State::Entry entry = *next;
        state->now = std::max(state->now, entry.due);
        if (entry.interval > 0) {
            for (State::Entry& stored : state->timers) {
                if (stored.id == entry.id) {
                    stored.due += entry.interval;
                    stored.order = state->nextOrder++;
                }
            }
        } else {
            state->remove(entry.id);
        }
        fireGuarded(entry.callback);
        runPostedWork();
    }
    state->now = target;
    runPostedWork();
}

int FakeClock::pendingTimerCount() const {
    return static_cast<int>(state_->timers.size());
}

}  // namespace pm::core
