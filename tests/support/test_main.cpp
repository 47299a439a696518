// The test main: one Qt application on the offscreen platform for every test, so tests of
// timers, sockets and views run without a display.
#include <gtest/gtest.h>
#include <QApplication>

#include "core/log.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Log lines would drown the test output; PLOVERMINT_TEST_LOG=1 shows them.
    if (qEnvironmentVariableIsEmpty("PLOVERMINT_TEST_LOG")) {
        pm::core::setLogSink([](const QString&) {});
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
