// The floor's draws give the standard library's values, draw for draw, and leave the engine where
// the library's leave it: every seed walks the prices, histories and prints it always walked.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "floor_server/floor_random.h"

namespace floor_random_test {
namespace {

namespace draws = pm::floor::draws;

constexpr int kDraws = 4000;
constexpr std::uint64_t kSeeds[] = {0, 1, 42, 0x5eedULL, 0xffffffffffffffffULL};

TEST(FloorDraws, CanonicalAndGaussianGiveTheLibrarysValuesFromTheSameDraws) {
    for (const std::uint64_t seed : kSeeds) {
        std::mt19937_64 ours(seed);
        std::mt19937_64 theirs(seed);
        for (int i = 0; i < kDraws; ++i) {
            ASSERT_EQ(draws::canonical(ours), (std::generate_canonical<double, 53>(theirs)))
                << "seed " << seed << ", draw " << i;
        }
        // A distribution kept across draws (a history's walk) and one made for each draw (a
        // step of the live market), in turn from the same engines.
        draws::Gaussian kept;
        std::normal_distribution<double> library(0.0, 1.0);
        for (int i = 0; i < kDraws; ++i) {
            ASSERT_EQ(kept(ours), library(theirs)) << "seed " << seed << ", kept draw " << i;
            ASSERT_EQ(draws::gaussian(ours), std::normal_distribution<double>(0.0, 1.0)(theirs))
                << "seed " << seed << ", fresh draw " << i;
        }
        EXPECT_EQ(ours, theirs) << "seed " << seed;
    }
}

TEST(FloorDraws, PoissonCountsOfEveryMeanTheFloorAsksForAreTheLibrarys) {
    // A quarter-second step's prints (a quiet to a busy contract) and a made minute's trades.
    for (const double mean : {0.0, 0.25, 0.75, 3.0, 11.99, 12.0, 120.0, 360.0}) {
        for (const std::uint64_t seed : kSeeds) {
            std::mt19937_64 ours(seed);
            std::mt19937_64 theirs(seed);
            for (int i = 0; i < kDraws / 4; ++i) {
                ASSERT_EQ(draws::poisson<std::int64_t>(ours, mean),
                          std::poisson_distribution<std::int64_t>(mean)(theirs))
                    << "mean " << mean << ", seed " << seed << ", draw " << i;
            }
            EXPECT_EQ(ours, theirs) << "mean " << mean << ", seed " << seed;
        }
    }
}

}  // namespace
}  // namespace floor_random_test
