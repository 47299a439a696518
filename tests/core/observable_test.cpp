#include <gtest/gtest.h>

#include <QSignalSpy>
#include <optional>
#include <stdexcept>

#include "core/observable.h"
#include "support/log_capture.h"

using namespace pm::core;

TEST(ListenerList, ARemovedListenerStillRunsInTheCurrentNotification) {
    ListenerList<int> listeners;
    QStringList calls;
    std::optional<ListenerList<int>::Handle> second;
    auto first = listeners.add([&](int round) {
        calls << QStringLiteral("first:%1").arg(round);
        second.reset();  // removes the next listener mid-notification
    });
    second = listeners.add([&](int round) { calls << QStringLiteral("second:%1").arg(round); });
    std::optional<ListenerList<int>::Handle> added;
    auto third = listeners.add([&](int round) {
        calls << QStringLiteral("third:%1").arg(round);
        if (!added) {
            added = listeners.add([&](int r) { calls << QStringLiteral("added:%1").arg(r); });
        }
    });
    listeners.notify(1);
    listeners.notify(2);
    EXPECT_EQ(calls,
              (QStringList{"first:1", "second:1", "third:1", "first:2", "third:2", "added:2"}));
    third.reset();
    EXPECT_EQ(listeners.size(), 2u);
}

TEST(ListenerList, AFailingListenerIsLoggedAndTheOthersRun) {
    pm::test::LogCapture capture;
    ListenerList<> listeners;
    int ran = 0;
    auto failing = listeners.add([] { throw std::runtime_error("oops"); });
    auto counting = listeners.add([&] { ++ran; });
    listeners.notify();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(capture.lines(), QStringList{"listener failed: oops"});
}

TEST(Observable, NotifiesOnlyOnChange) {
    Observable<QString> name(QStringLiteral("a"));
    QSignalSpy spy(&name, &ChangeNotifier::changed);
    int listened = 0;
    const auto handle = name.addListener([&] { ++listened; });
    EXPECT_FALSE(name.set(QStringLiteral("a")));
    EXPECT_TRUE(name.set(QStringLiteral("b")));
    EXPECT_EQ(name.value(), QStringLiteral("b"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(listened, 1);
}
