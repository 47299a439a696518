// The test main: one Qt application on the offscreen platform for every test, so tests of
// timers, sockets and views run without a display. Tests of views get a QApplication; tests of
// the layers below them a QGuiApplication, as those layers have no widgets.
#include <gtest/gtest.h>
#if PM_TEST_VIEWS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <execinfo.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "core/log.h"
#include "support/run_task.h"
#include "support/test_parts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PM_TEST_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(PM_TEST_ASAN)
#define PM_TEST_PRINT_CRASHES 1
#endif

#if PM_TEST_PRINT_CRASHES
namespace {

// A crash prints the running test and the stack before the process dies, so a failure seen
// only on another machine can still be read from its output.
void printCrash(int signal) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(
        stderr, "\n*** signal %d %s %s.%s\n", signal, test != nullptr ? "in" : "outside any test",
        test != nullptr ? test->test_suite_name() : "", test != nullptr ? test->name() : "");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Log lines would drown the test output; PLOVERMINT_TEST_LOG=1 shows them.
    if (qEnvironmentVariableIsEmpty("PLOVERMINT_TEST_LOG")) {
        pm::core::setLogSink([](const QString&) {});
    }
#if PM_TEST_PRINT_CRASHES
    // A sanitizer build keeps its own, better report.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        std::signal(signal, printCrash);
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (!pm::test::selectTestPart(argc, argv)) {
        return 1;
    }
    TestApplication application(argc, argv);
    const int failed = RUN_ALL_TESTS();
    // What the last test left to the event loop (a call whose reply went with its client ends
    // from there) runs before the application goes, or its coroutines are lost with it.
    pm::test::drainEvents();
    return failed;
}
