/*
 * Pins down when a stream delivers, in which order, and what ends a subscription. Most tests
 * attach a Recorder to a controller, push events and compare the recorded strings as one ordered
 * list. Delivery is queued unless the controller is built with sync, so a check made before
 * runPostedWork sees nothing and one made after it sees what was pushed so far. Counters in the
 * onListen and onCancel hooks show when a controller gains and loses its audience.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "core/event_loop.h"
#include "core/stream.h"
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace pm::core;

namespace {

// An exception_ptr can be read only by rethrowing it. The pointer must not be null, and what it
// holds must derive from std::exception, or it leaves this function uncaught.
QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Records what a listener sees as "data:1", "error:x", "done".
struct Recorder {
    QStringList events;
    // The handlers capture this, so the recorder must stay in place and outlive the subscription.
    // The tests declare it first for that reason: locals are destroyed in reverse order.
    StreamHandlers<int> handlers() {
        return {
            .onData = [this](const int& value) { events << QStringLiteral("data:%1").arg(value); },
            .onError =
                [this](std::exception_ptr error) {
                    events << QStringLiteral("error:") + messageOf(error);
                },
            .onDone = [this] { events << QStringLiteral("done"); },
        };
    }
};

}  // namespace

TEST(Stream, DeliveryIsQueuedAfterListenReturns) {
    StreamController<int>* self = nullptr;
    // The hook needs the controller that is still being built here, so it goes through self, which
    // is set before the first listen can run the hook.
    StreamController<int> controller({.onListen = [&] { self->add(1); }});
    self = &controller;
    Recorder recorder;
    const auto subscription = controller.stream().listen(recorder.handlers());
    EXPECT_TRUE(recorder.events.isEmpty())
        << "a frame sent inside listen arrives after listen returns";
    controller.add(2);
    EXPECT_TRUE(recorder.events.isEmpty());
    runPostedWork();
    EXPECT_EQ(recorder.events, (QStringList{"data:1", "data:2"}));
}

TEST(Stream, CancelReleasesWhatListenTook) {
    int taken = 0;
    StreamController<int> controller({.onListen = [&] { ++taken; }, .onCancel = [&] { --taken; }});
    Recorder recorder;
    {
        // The subscription lives only in this block. Its destructor cancels, which runs onCancel
        // and takes the count from 1 back to 0.
        const auto subscription = controller.stream().listen(recorder.handlers());
        EXPECT_EQ(taken, 1);
        EXPECT_TRUE(controller.hasListener());
        controller.add(1);  // queued, then dropped by the cancel below
    }
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(controller.hasListener());
    runPostedWork();
    EXPECT_TRUE(recorder.events.isEmpty()) << "nothing arrives after cancel";
    // Without broadcast a stream takes one listener in its life; a cancel does not free the place
    // for another.
    EXPECT_THROW((void)controller.stream().listen(recorder.handlers()), StateError);
}

TEST(Stream, BuffersBeforeListenThenErrorThenDone) {
    int cancels = 0;
    StreamController<int> controller({.onCancel = [&] { ++cancels; }});
    // With no listener yet the controller keeps what it is given, and the error holds its place
    // between the two values.
    controller.add(1);
    controller.addError(std::runtime_error("lost"));
    controller.add(2);
    controller.close();
    // For the sender close takes effect at once, although the listener has not yet seen done.
    EXPECT_THROW(controller.add(3), StateError);
    Recorder recorder;
    const auto subscription = controller.stream().listen(recorder.handlers());
    EXPECT_TRUE(recorder.events.isEmpty());
    runPostedWork();
    EXPECT_EQ(recorder.events, (QStringList{"data:1", "error:lost", "data:2", "done"}));
    EXPECT_FALSE(subscription.isActive());
    EXPECT_EQ(cancels, 1) << "done ends the subscription and runs onCancel once";
}

TEST(Stream, SyncDeliveryAndCancelInsideAHandler) {
    StreamController<int> controller({.sync = true});
    QStringList seen;
    StreamSubscription subscription;
    // The handler cancels through the variable that this very call assigns. That works because no
    // event is pushed until the assignment is complete.
    subscription = controller.stream().listen([&](const int& value) {
        seen << QString::number(value);
        if (value == 2) {
            subscription.cancel();
        }
    });
    controller.add(1);
    EXPECT_EQ(seen, QStringList{"1"});
    controller.add(2);
    // The handler recorded 2 before it cancelled, so 2 stays in the list and 3 finds nobody.
    controller.add(3);
    EXPECT_EQ(seen, (QStringList{"1", "2"}));
}

TEST(Stream, BroadcastDropsUnheardEventsAndCountsListeners) {
    int listens = 0;
    int cancels = 0;
    StreamController<int> controller(
        {.broadcast = true, .onListen = [&] { ++listens; }, .onCancel = [&] { ++cancels; }});
    controller.add(0);  // nobody listens: dropped
    Recorder first;
    Recorder second;
    auto a = controller.stream().listen(first.handlers());
    auto b = controller.stream().listen(second.handlers());
    // onListen marks the step from no listener to one, so the second listener does not run it
    // again.
    EXPECT_EQ(listens, 1);
    controller.add(1);
    runPostedWork();
    a.cancel();
    // The other listener remains, so onCancel waits; it runs when done ends that last
    // subscription.
    EXPECT_EQ(cancels, 0);
    controller.add(2);
    controller.close();
    runPostedWork();
    EXPECT_EQ(first.events, QStringList{"data:1"});
    EXPECT_EQ(second.events, (QStringList{"data:1", "data:2", "done"}));
    EXPECT_EQ(cancels, 1);

    Recorder late;
    // After close a broadcast stream still accepts a listener but gives it done alone: past values
    // are not kept and onListen stays at 1.
    const auto c = controller.stream().listen(late.handlers());
    runPostedWork();
    EXPECT_EQ(late.events, QStringList{"done"});
    EXPECT_EQ(listens, 1);
}

TEST(Stream, HooksDoNotOutliveTheController) {
    int cancels = 0;
    StreamSubscription subscription;
    {
        StreamController<int> controller({.onCancel = [&] { ++cancels; }});
        subscription = controller.stream().listen([](const int&) {});
    }
    // The subscription outlives its controller here. Cancelling is still allowed, but the hook
    // must not run, since what it captured may be gone by then.
    subscription.cancel();
    EXPECT_EQ(cancels, 0);
}

TEST(Stream, FailuresOfListenersAreLogged) {
    pm::test::LogCapture capture;
    StreamController<int> controller({.sync = true});
    int calls = 0;
    // Only a data handler is given, so the error pushed below has no taker and is logged. An
    // exception from the handler does not reach add and does not end the subscription, which is
    // why calls gets to 2.
    const auto subscription = controller.stream().listen([&](const int&) {
        ++calls;
        throw std::runtime_error("bad listener");
    });
    controller.add(1);
    controller.addError(std::runtime_error("nobody handles me"));
    controller.add(2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(capture.lines(), (QStringList{"stream: listener failed: bad listener",
                                            "stream: unhandled error: nobody handles me",
                                            "stream: listener failed: bad listener"}));
}

TEST(Stream, FirstTakesOneEventAndCancels) {
    int cancels = 0;
    StreamController<int> controller({.onCancel = [&] { ++cancels; }});
    auto first = controller.stream().first();
    controller.add(4);
    controller.add(5);
    // The 4 settles the task and ends the subscription; the 5 is never seen.
    EXPECT_EQ(pm::test::runTask(std::move(first)), 4);
    EXPECT_EQ(cancels, 1);

    StreamController<int> failing;
    failing.addError(std::runtime_error("gone"));
    EXPECT_THROW(pm::test::runTask(failing.stream().first()), std::runtime_error);

    // A stream that ends without an event has no first value to give, and a default-constructed
    // Stream is treated the same way.
    StreamController<int> empty;
    empty.close();
    EXPECT_THROW(pm::test::runTask(empty.stream().first()), StateError);
    EXPECT_THROW(pm::test::runTask(Stream<int>().first()), StateError);
}
