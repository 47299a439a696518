// Layer recording off the UI thread: the work runs on a free thread of Qt's global pool while
// the caller waits, here when none is free or the caller is one, and its failure reaches the
// caller.

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <stdexcept>

#include "chart/renderer/pool_thread.h"

using pm::chart::runOnPoolThread;

namespace {

// Where a call ran: on which thread, and whether that thread belongs to the global pool.
struct Ran {
    QThread* thread = nullptr;
    bool inPool = false;
};

Ran runAndSee() {
    Ran ran;
    runOnPoolThread([&] {
        ran.thread = QThread::currentThread();
        ran.inPool = QThreadPool::globalInstance()->contains(ran.thread);
    });
    return ran;
}

}  // namespace

TEST(PoolThread, RunsOnAPoolThreadWhileTheCallerWaits) {
    const Ran ran = runAndSee();
    EXPECT_TRUE(ran.inPool);
    EXPECT_NE(ran.thread, QThread::currentThread());
}

TEST(PoolThread, RunsInPlaceOnAPoolThread) {
    Ran outer;
    Ran inner;
    runOnPoolThread([&] {
        outer.thread = QThread::currentThread();
        inner = runAndSee();
    });
    EXPECT_EQ(inner.thread, outer.thread);
}

TEST(PoolThread, RunsHereWhenThePoolIsBusy) {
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

TEST(PoolThread, AFailureReachesTheCaller) {
    EXPECT_THROW(runOnPoolThread([] { throw std::runtime_error("painter failed"); }),
                 std::runtime_error);
    // The pool is free again afterwards.
    EXPECT_TRUE(runAndSee().inPool);
}
