#include <gtest/gtest.h>

#include "core/log.h"

TEST(Log, WritesWithoutCrashing) {
    pm::core::logDebug(QStringLiteral("test: a line"));
    SUCCEED();
}
