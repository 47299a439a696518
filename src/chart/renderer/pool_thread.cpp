/*
 * Runs work on a thread of Qt's global pool and blocks until it ends, or runs it directly when the
 * caller is already a pool thread or no thread is free.
 */
#include "chart/renderer/pool_thread.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <mutex>

namespace pm::chart {

namespace {

void applyExpiryOverride(QThreadPool& pool) {
    bool valid = false;
    const int ms = qEnvironmentVariableIntValue("PLOVERMINT_POOL_EXPIRY_MS", &valid);
    if (valid && ms > 0) {
        pool.setExpiryTimeout(ms);
    }
}

}  // namespace

void runOnPoolThread(const std::function<void()>& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    static std::once_flag expiry;
    std::call_once(expiry, [pool] { applyExpiryOverride(*pool); });
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    // tryStart, not start: a busy pool never makes the caller wait for another task.
    const bool started = pool->tryStart([&] {
        try {
            work();
        } catch (...) {
            // Carried to the caller and rethrown there, since an exception must not escape a pool
            // task.
            failure = std::current_exception();
        }
        // Reached after a throw too, or the caller, whose stack holds the captured locals, would
        // wait forever.
        done.release();
    });
    if (!started) {
        work();
        return;
    }
    done.acquire();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace pm::chart
