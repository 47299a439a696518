/*
 * Checks the start-up table and its runner without running the real steps. Each test takes the
 * program's own table, so names, order and waited flags are the real ones, and most swap the calls
 * for fakes that write to a shared Recorder. The recorded events are then compared with a list
 * derived from kOrder and kNotWaited. Two further tests cover the update gate's condition and what
 * is stopped at quit.
 */
#include "app/app_start.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <set>

#include "api/server_address.h"
#include "app/mac/view_registry.h"
#include "core/errors.h"
#include "core/failures.h"
#include "core/shared_task.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_test_http.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace pm::app {
namespace {

using test::runTask;

// The expected events are built from this list, so a new step has to be added here at its place,
// in kNotWaited too if it is not waited for, and in the count of duration lines below.
const QStringList kOrder{
    "bindings",       "CrashReports.load",   "initializeClient",   "UpdateGate.start",
    "followAuth",     "Appearance.load",     "Language.load",      "ContractCatalog.restore",
    "Emails.start",   "loadSavedFont",       "Voice.load",         "Push.start",
    "Analytics.load", "SymbolWindows.start", "StatusBridge.start", "attachRootView",
};
const std::set<QString> kNotWaited{"UpdateGate.start", "followAuth", "Emails.start",
                                   "StatusBridge.start"};

// What the fakes did, in order: "<step> begins", "<step> ends".
struct Recorder {
    QStringList events;
    // Names of steps whose fake throws. Such a step records that it begins but not that it ends.
    std::set<QString> failing;
    core::Completer<void> never;  // the not-waited fakes wait for it; it never completes
};

// A waited step's fake: it really suspends, then ends or fails.
QCoro::Task<void> waitedFake(Recorder* recorder, QString name) {
    recorder->events << name + " begins";
    // Without a real suspension the fake would finish inside the call, and a runner that forgot to
    // wait would still record the right order.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (recorder->failing.contains(name)) {
        throw core::StateError(("broken " + name).toStdString());
    }
    recorder->events << name + " ends";
}

// A not-waited step's fake: begins and never ends, or fails at once.
QCoro::Task<void> endlessFake(Recorder* recorder, QString name) {
    recorder->events << name + " begins";
    if (recorder->failing.contains(name)) {
        throw core::StateError(("broken " + name).toStdString());
    }
    // Passed only when the fixture's destructor completes the future, so during a test no "ends"
    // is recorded for these steps.
    co_await recorder->never.future();
    recorder->events << name + " ends";
}

class StartSequence : public ::testing::Test {
  protected:
    // The waiting coroutines hold a raw pointer to recorder and append to it when they resume.
    // They have to run out here, while the members still exist.
    ~StartSequence() override {
        // The not-waited fakes end, so that no coroutine is left waiting.
        recorder.never.complete();
        test::drainEvents();
    }

    // The program's table with every call swapped for a recording fake.
    app::StartSteps fakes() {
        app::StartSteps table = startSteps({.messenger = messenger, .registry = registry});
        for (StartStep& step : table) {
            const QString name = step.name;
            // The name is captured by value because the lambda outlives this loop. Both branches
            // are wrapped in std::function since two lambdas have different types and the
            // conditional operator needs a common one.
            step.call = step.waited
                            ? std::function([this, name] { return waitedFake(&recorder, name); })
                            : std::function([this, name] { return endlessFake(&recorder, name); });
        }
        return table;
    }

    // Each waited step begins and ends before the next begins; the others only begin.
    static QStringList everyStepInOrder() {
        // With 16 names, 4 of them not waited for, this gives 16 + 12 = 28 events.
        // "UpdateGate.start begins" is followed directly by "followAuth begins" and then
        // "Appearance.load begins".
        QStringList events;
        for (const QString& name : kOrder) {
            events << name + " begins";
            if (!kNotWaited.contains(name)) {
                events << name + " ends";
            }
        }
        return events;
    }

    platform::Messenger messenger;
    mac::ViewRegistry registry;
    Recorder recorder;
};

TEST_F(StartSequence, TheTableNamesTheSixteenStepsInOrderAndWhichAreWaitedFor) {
    const app::StartSteps table = startSteps({.messenger = messenger, .registry = registry});
    QStringList names;
    for (const StartStep& step : table) {
        names << step.name;
        EXPECT_EQ(step.waited, !kNotWaited.contains(step.name)) << step.name.toStdString();
        EXPECT_TRUE(step.call) << step.name.toStdString();
    }
    EXPECT_EQ(names, kOrder);
}

TEST_F(StartSequence, RunInOrderAndStepsNotWaitedForHoldNothingUp) {
    test::LogCapture quiet;
    runTask(runStartSteps(fakes()));
    EXPECT_EQ(recorder.events, everyStepInOrder());
    EXPECT_TRUE(quiet.lines().filter(QStringLiteral("start-up:")).isEmpty())
        << "the timings are off by default";

    // With their category on: one duration line per step.
    recorder.events.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("plovermint.startup.debug=true"));
    test::LogCapture log;
    runTask(runStartSteps(fakes()));
    // Filter rules hold for the whole process, so they are cleared before the next test runs.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(recorder.events, everyStepInOrder());
    EXPECT_EQ(log.lines().filter(QRegularExpression("^start-up: .+ took \\d+ ms$")).size(), 16);
    EXPECT_EQ(log.lines().filter(QStringLiteral("start-up: Language.load took")).size(), 1);
}

TEST_F(StartSequence, AFailingStepIsLoggedAndReportedAndEveryLaterStepStillRuns) {
    recorder.failing = {"Appearance.load", "Language.load", "Analytics.load", "Emails.start"};
    QStringList reported;
    // The observer captures reported by reference, so the previous one is put back before that
    // list goes out of scope.
    const core::FailureObserver previous = core::setFailureObserver(
        [&](const QString& type, const QString& message) { reported << type + " " + message; });
    test::LogCapture log;
    runTask(runStartSteps(fakes()));
    core::setFailureObserver(previous);

    // Only the three waited steps lose an "ends" line, which leaves 28 - 3 = 25 events.
    // Emails.start fails too, but as a step not waited for it has no such line to remove.
    QStringList expected = everyStepInOrder();
    for (const char* name : {"Appearance.load", "Language.load", "Analytics.load"}) {
        expected.removeOne(QString(name) + " ends");
    }
    EXPECT_EQ(recorder.events, expected);
    EXPECT_TRUE(recorder.events.contains("attachRootView ends"))
        << "the root view is always attached";
    for (const char* name :
         {"Appearance.load", "Language.load", "Analytics.load", "Emails.start"}) {
        // For Language.load the log line is "start-up: Language.load failed: broken
        // Language.load", and the observer gets the same text after the type name StateError.
        const QString line = "start-up: " + QString(name) + " failed: broken " + name;
        EXPECT_TRUE(log.lines().contains(line)) << line.toStdString();
        EXPECT_TRUE(reported.contains("StateError " + line)) << line.toStdString();
    }
}

// The other tests call runStartSteps, which can be repeated. This one uses up the process's single
// call of main, so no other test in the same process can expect main to succeed.
TEST_F(StartSequence, MainRunsOncePerProcess) {
    runTask(main(fakes()));
    EXPECT_EQ(recorder.events, everyStepInOrder());
    recorder.events.clear();
    EXPECT_THROW(runTask(main(fakes())), core::StateError);
    EXPECT_TRUE(recorder.events.isEmpty()) << "the second call runs no step";
}

TEST(UpdateGateFlag, OnOnlyAgainstTheProductionServer) {
    EXPECT_TRUE(updateGateEnabledFor(api::productionServerUrl()));
    floor::FloorServer floor(test::floorOptions());
    EXPECT_FALSE(updateGateEnabledFor(floor.url()));
}

TEST(Quit, StopsTheErrorReporter) {
    QTemporaryDir directory;
    platform::ScopedPlatformServices services(
        platform::PlatformServices::createFakes(directory.path()));
    // The cast holds because createFakes supplied the services; the fake's stop counter is not
    // part of the general interface.
    auto& reporter = static_cast<platform::FakeErrorReporter&>(*services.services().errorReporter);
    runTask(reporter.start(QStringLiteral("https://key@errors.example/1"), {}, {}, 0));
    stopServicesAtQuit();
    EXPECT_EQ(reporter.stops, 1);
    EXPECT_FALSE(reporter.running());
}

}  // namespace
}  // namespace pm::app
