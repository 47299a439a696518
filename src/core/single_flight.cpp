/*
 * Runs passes one after another in a detached coroutine whose waiters share one completer:
 * trigger() renews it when idle, and otherwise just sets a flag that the loop reads after the
 * current pass.
 */
#include "core/single_flight.h"

#include "core/log.h"

namespace pm::core {

SingleFlight::SingleFlight(Pass pass, ErrorHandler onError)
    : pass_(std::move(pass)), onError_(std::move(onError)) {
    done_.complete();
}

SharedTask<void> SingleFlight::trigger() {
    if (running_) {
        again_ = true;
        return done_.future();
    }
    running_ = true;
    done_ = Completer<void>();
    const SharedTask<void> finished = done_.future();
    // Runs on by itself; loop() catches everything, so nothing is lost by dropping its task.
    loop(done_);
    return finished;
}

SharedTask<void> SingleFlight::current() const {
    return done_.future();
}

QCoro::Task<void> SingleFlight::loop(Completer<void> done) {
    const LifeGuard guard = life_.guard();
    int failuresInARow = 0;
    do {
        // Cleared before the pass, so only triggers during it count: three of them still give one
        // more pass.
        again_ = false;
        std::exception_ptr failure;
        try {
            co_await pass_();
        } catch (...) {
            failure = std::current_exception();
        }
        // The owner died during the pass, so only locals may be touched from here.
        if (!guard) {
            done.tryComplete();
            co_return;
        }
        if (!failure) {
            failuresInARow = 0;
            continue;
        }
        ++failuresInARow;
        try {
            onError_(failure);
        } catch (...) {
            logDebug(QStringLiteral("single flight: the error handler failed"));
        }
        if (failuresInARow >= 2) {
            break;
        }
    } while (again_);
    again_ = false;
    // Idle before completing, so a woken waiter can trigger a new loop.
    running_ = false;
    done.tryComplete();
}

}  // namespace pm::core
