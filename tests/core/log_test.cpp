#include <gtest/gtest.h>

#include "core/log.h"
#include "support/log_capture.h"

TEST(Log, LinesReachTheInstalledSink) {
    pm::test::LogCapture capture;
    pm::core::logDebug(QStringLiteral("push: registering failed: x"));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().front(), QStringLiteral("push: registering failed: x"));
}
