// A renderer's texts per thread: each thread gets its own, a thread's texts go when it ends,
// texts of a renderer that went are dropped by their own thread, and clearing starts every
// thread's texts over at that thread's next use.

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

#include "chart/renderer/thread_texts.h"
#include "render_support.h"

using namespace pm::chart;

namespace thread_texts_test {

namespace {

// A thread with an event loop that runs calls while the caller waits.
class Worker {
  public:
    Worker() {
        thread_.start();
        context_.moveToThread(&thread_);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop(); }

    void run(const std::function<void()>& call) {
        QMetaObject::invokeMethod(&context_, call, Qt::BlockingQueuedConnection);
    }
    void stop() {
        thread_.quit();
        thread_.wait();
    }
    const QThread* thread() const { return &thread_; }

  private:
    QThread thread_;
    QObject context_;
};

const ChartLabel& layOut(ThreadTexts& texts, const QString& text) {
    return texts.here().labels.get(text, *pm::chart::test::testTheme());
}

}  // namespace

TEST(ThreadTexts, EachThreadLaysOutItsOwnTexts) {
    ThreadTexts texts;
    const ChartLabel& mine = layOut(texts, QStringLiteral("101.25"));
    EXPECT_EQ(&layOut(texts, QStringLiteral("101.25")), &mine) << "the same thread hits";
    Worker worker;
    const ChartLabel* theirs = nullptr;
    std::int64_t theirLayouts = 0;
    worker.run([&] {
        theirs = &layOut(texts, QStringLiteral("101.25"));
        theirLayouts = texts.here().labels.layouts();
    });
    EXPECT_NE(theirs, &mine);
    EXPECT_EQ(theirLayouts, 1) << "the other thread laid the text out itself";
    EXPECT_EQ(theirs->width(), mine.width());
    ASSERT_NE(texts.on(worker.thread()), nullptr);
    EXPECT_TRUE(texts.on(worker.thread())->labels.contains(QStringLiteral("101.25")));
}

TEST(ThreadTexts, AThreadsTextsGoWhenItEnds) {
    ThreadTexts texts;
    const int before = ThreadTexts::kept();
    Worker worker;
    worker.run([&] { layOut(texts, QStringLiteral("12:30")); });
    EXPECT_EQ(ThreadTexts::kept(), before + 1);
    worker.stop();
    EXPECT_EQ(ThreadTexts::kept(), before);
    EXPECT_EQ(texts.on(worker.thread()), nullptr);
}

TEST(ThreadTexts, TextsOfARendererThatWentGoOnTheirThread) {
    Worker worker;
    auto gone = std::make_unique<ThreadTexts>();
    layOut(*gone, QStringLiteral("here"));
    worker.run([&] { layOut(*gone, QStringLiteral("there")); });
    const int before = ThreadTexts::kept();
    gone.reset();
    EXPECT_EQ(ThreadTexts::kept(), before - 1) << "this thread's texts went at once";
    // The other thread's stay until that thread asks for texts again.
    ThreadTexts other;
    worker.run([&] { layOut(other, QStringLiteral("there")); });
    EXPECT_EQ(ThreadTexts::kept(), before - 1);
}

TEST(ThreadTexts, ClearStartsEveryThreadOverAtItsNextUse) {
    ThreadTexts texts;
    Worker worker;
    layOut(texts, QStringLiteral("A"));
    worker.run([&] { layOut(texts, QStringLiteral("B")); });
    texts.clear();
    EXPECT_EQ(texts.on(worker.thread()), nullptr) << "cleared texts are none";
    EXPECT_EQ(texts.here().labels.size(), 0);
    int theirs = -1;
    worker.run([&] { theirs = texts.here().labels.size(); });
    EXPECT_EQ(theirs, 0);
    ASSERT_NE(texts.on(worker.thread()), nullptr);
    EXPECT_EQ(texts.on(worker.thread())->labels.size(), 0);
}

}  // namespace thread_texts_test
