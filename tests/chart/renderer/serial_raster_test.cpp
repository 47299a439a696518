// Layer recording off the UI thread: the work runs on a free thread of Qt's global pool while
// the caller waits, here when none is free or the caller is one, and its failure reaches the
// caller.

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <stdexcept>

#include "chart/renderer/serial_raster.h"

using pm::chart::rasterSerially;

namespace {

// Where a call ran: on which thread, and whether that thread belongs to the global pool.
struct Ran {
    QThread* thread = nullptr;
    bool inPool = false;
};

Ran runAndSee() {
    Ran ran;
    rasterSerially([&] {
        ran.thread = QThread::currentThread();
        ran.inPool = QThreadPool::globalInstance()->contains(ran.thread);
    });
    return ran;
}

}  // namespace

TEST(SerialRaster, RunsOnAPoolThreadWhileTheCallerWaits) {
    const Ran ran = runAndSee();
    EXPECT_TRUE(ran.inPool);
    EXPECT_NE(ran.thread, QThread::currentThread());
}

TEST(SerialRaster, RunsInPlaceOnAPoolThread) {
    Ran outer;
    Ran inner;
    rasterSerially([&] {
        outer.thread = QThread::currentThread();
        inner = runAndSee();
    });
    EXPECT_EQ(inner.thread, outer.thread);
}

TEST(SerialRaster, RunsHereWhenThePoolIsBusy) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int limit = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    pool->start([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    const Ran ran = runAndSee();
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(limit);
    EXPECT_EQ(ran.thread, QThread::currentThread());
    EXPECT_FALSE(ran.inPool);
}

TEST(SerialRaster, AFailureReachesTheCaller) {
    EXPECT_THROW(rasterSerially([] { throw std::runtime_error("painter failed"); }),
                 std::runtime_error);
    // The pool is free again afterwards.
    EXPECT_TRUE(runAndSee().inPool);
}
