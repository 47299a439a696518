#include "platform/animation_setting.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QVariant>

using pm::platform::PortalAnimationSetting;

TEST(AnimationSetting, PortalValuesReadAsFlags) {
    EXPECT_EQ(PortalAnimationSetting::fromPortalValue(QVariant(false)), false);
    EXPECT_EQ(PortalAnimationSetting::fromPortalValue(QVariant::fromValue(QDBusVariant(true))),
              true);
    EXPECT_EQ(PortalAnimationSetting::fromPortalValue(
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))))),
              false);
    EXPECT_FALSE(PortalAnimationSetting::fromPortalValue(QVariant(1)));
    EXPECT_FALSE(PortalAnimationSetting::fromPortalValue(QVariant()));
}
