#include <gtest/gtest.h>

#include <set>

#include "core/errors.h"
#include "core/random.h"

using pm::core::RandomSource;

TEST(RandomSource, SeededSequencesRepeat) {
    const auto a = RandomSource::seeded(7);
    const auto b = RandomSource::seeded(7);
    const auto c = RandomSource::seeded(8);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const auto value = a->nextUint32();
        EXPECT_EQ(value, b->nextUint32());
        differs = differs || value != c->nextUint32();
    }
    EXPECT_TRUE(differs);
}

TEST(RandomSource, FixedValuesAndRanges) {
    const auto fixed = RandomSource::fixed({5, 0xffffffffu, 12});
    EXPECT_EQ(fixed->nextInt(10), 5u);
    EXPECT_EQ(fixed->nextInt(10), 2u);  // 0xffffffff is in the rejected top block for 10; 12 % 10
    EXPECT_EQ(fixed->nextUint32(), 5u);
    EXPECT_EQ(fixed->nextInt(std::uint64_t{1} << 32), 0xffffffffu);
    EXPECT_THROW(fixed->nextInt(0), pm::core::ArgumentError);
    EXPECT_THROW(fixed->nextInt((std::uint64_t{1} << 32) + 1), pm::core::ArgumentError);
    EXPECT_THROW(RandomSource::fixed({}), pm::core::ArgumentError);

    const auto zeros = RandomSource::fixed({0});
    EXPECT_EQ(zeros->nextDouble(), 0.0);
    const auto ones = RandomSource::fixed({0xffffffffu});
    EXPECT_LT(ones->nextDouble(), 1.0);
    EXPECT_EQ(ones->nextBytes(3), QByteArray("\xff\xff\xff", 3));

    auto& secure = RandomSource::secure();
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 8; ++i) {
        const auto value = secure.nextInt(6);
        EXPECT_LT(value, 6u);
        seen.insert(secure.nextUint32());
    }
    EXPECT_GT(seen.size(), 1u);
}
