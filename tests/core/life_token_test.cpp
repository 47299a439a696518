#include <gtest/gtest.h>

#include <memory>

#include "core/life_token.h"

using pm::core::LifeGuard;
using pm::core::LifeToken;

TEST(LifeToken, GuardsReportTheOwnersEnd) {
    auto owner = std::make_unique<LifeToken>();
    const LifeGuard guard = owner->guard();
    EXPECT_TRUE(guard);
    const LifeToken copy = *owner;  // a copy is a life of its own
    owner.reset();
    EXPECT_FALSE(guard);
    EXPECT_TRUE(copy.guard());
    EXPECT_FALSE(LifeGuard());

    LifeToken renewed;
    const LifeGuard before = renewed.guard();
    renewed.renew();
    EXPECT_FALSE(before);
    EXPECT_TRUE(renewed.guard());
}
