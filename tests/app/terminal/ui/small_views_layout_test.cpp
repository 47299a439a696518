#include <gtest/gtest.h>

#include <limits>

#include "app/terminal/ui/shimmer.h"
#include "app/terminal/ui/sparkline_view.h"

namespace pm::app::terminal {
namespace {

TEST(SparklineLayout, PointsAndColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QSizeF box(100, 20);
    struct Case {
        std::vector<double> closes;
        bool down;
        std::vector<QPointF> points;
    };
    const double p = 0.3 + 1.0;  // the inset for a stroke of 1
    for (const auto& c : {
             Case{{}, false, {}},
             Case{{5}, false, {}},
             Case{{5, 4}, true, {{0, p}, {100, 20 - p}}},
             Case{{4, 5}, false, {{0, 20 - p}, {100, p}}},
             Case{{4, 4, 4}, false, {{0, 10}, {50, 10}, {100, 10}}},
             Case{{4, nan, 6, inf, 5}, false, {{0, 20 - p}, {50, p}, {100, 10}}},
             Case{{nan, 3, -inf}, false, {}},
         }) {
        const auto layout = layoutSparkline(c.closes, box, 1.0);
        EXPECT_EQ(layout.down, c.down) << c.closes.size();
        ASSERT_EQ(layout.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(layout.points[i].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(layout.points[i].y(), c.points[i].y(), 1e-9);
        }
    }
    EXPECT_TRUE(layoutSparkline(std::vector<double>{1, 2}, QSizeF(0, 20), 1).points.empty());
    EXPECT_TRUE(layoutSparkline(std::vector<double>{1, 2}, QSizeF(10, 0), 1).points.empty());
    EXPECT_DOUBLE_EQ(SparklineLayout::inset(2), 2.3);
}

TEST(Shimmer, StopsAndColours) {
    struct Case {
        std::optional<double> phase;
        ShimmerStops want;
    };
    for (const auto& c : {Case{0.0, {0, 0, 0}}, Case{0.5, {0.32, 0.5, 0.68}}, Case{1.0, {1, 1, 1}},
                          Case{0.25, {0, 0.05, 0.23}}, Case{std::nullopt, {0, 0, 0}}}) {
        const auto s = shimmerStops(c.phase);
        EXPECT_NEAR(s.first, c.want.first, 1e-9);
        EXPECT_NEAR(s.middle, c.want.middle, 1e-9);
        EXPECT_NEAR(s.last, c.want.last, 1e-9);
    }
    const QColor muted(0x9A, 0x98, 0x98);
    const auto dark = shimmerColors(muted, true);
    EXPECT_EQ(dark.base.alpha(), qRound(0.16 * 255));
    EXPECT_EQ(dark.highlight.alpha(), qRound(0.30 * 255));
    EXPECT_EQ(dark.base.rgb(), muted.rgb());
    const auto light = shimmerColors(muted, false);
    EXPECT_EQ(light.base.alpha(), qRound(0.20 * 255));
    EXPECT_EQ(light.highlight.alpha(), qRound(0.34 * 255));
}

}  // namespace
}  // namespace pm::app::terminal
