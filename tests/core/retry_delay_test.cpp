#include "core/retry_delay.h"

#include <gtest/gtest.h>

namespace pm::core {
namespace {

using namespace std::chrono_literals;

TEST(RetryDelay, DoublesWithJitterUpToTheCapAndStartsOver) {
    // 0.5 exactly: no jitter.
    auto middle = RandomSource::fixed({0x80000000u, 0u});
    RetryDelay delay(5s, 60s);
    for (const auto expected : {5s, 10s, 20s, 40s, 60s, 60s}) {
        EXPECT_EQ(delay.next(*middle), expected);
    }
    delay.reset();
    EXPECT_EQ(delay.next(*middle), 5s);

    // The lowest and highest draws stay within ±20 % and the bounds.
    auto low = RandomSource::fixed({0u});
    auto high = RandomSource::fixed({0xffffffffu});
    RetryDelay down(5s, 60s);
    RetryDelay up(5s, 60s);
    down.next(*low);
    up.next(*high);
    EXPECT_EQ(down.next(*low), 8s);
    EXPECT_GT(up.next(*high), 11900ms);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(down.next(*low), 5s);
        EXPECT_LE(up.next(*high), 60s);
    }
}

}  // namespace
}  // namespace pm::core
