#include "chart/renderer/serial_raster.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <exception>

namespace pm::chart {

void rasterSerially(const std::function<void()>& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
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
            failure = std::current_exception();
        }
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
