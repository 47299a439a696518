#include "core/event_loop.h"

#include <QCoreApplication>
#include <deque>
#include <exception>

#include "core/log.h"

namespace pm::core {
namespace {

struct PostedQueue {
    std::deque<std::function<void()>> work;
    bool wakeUpPending = false;  // a Qt event that will call runPostedWork is on its way
};

// Never destroyed: an object that ends with the process's statics (the process-wide client)
// may still post work on its way out, after a queue destroyed in its turn would be gone. Work
// posted then never runs.
PostedQueue& queue() {
    static PostedQueue* const instance = new PostedQueue;
    return *instance;
}

void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("event loop: posted work failed: ") +
                 QString::fromUtf8(error.what()));
    } catch (...) {
        logDebug(QStringLiteral("event loop: posted work failed: unknown error"));
    }
}

}  // namespace

void postToEventLoop(std::function<void()> work) {
    PostedQueue& posted = queue();
    posted.work.push_back(std::move(work));
    if (!posted.wakeUpPending && QCoreApplication::instance() != nullptr) {
        posted.wakeUpPending = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                queue().wakeUpPending = false;
                runPostedWork();
            },
            Qt::QueuedConnection);
    }
}

int runPostedWork() {
    PostedQueue& posted = queue();
    int count = 0;
    while (!posted.work.empty()) {
        const std::function<void()> work = std::move(posted.work.front());
        posted.work.pop_front();
        runGuarded(work);
        ++count;
    }
    return count;
}

}  // namespace pm::core
