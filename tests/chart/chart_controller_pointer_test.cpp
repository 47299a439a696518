/*
 * Exercises ChartController's pointer side: crosshair, object hover, dragging an object to a new
 * price, and zooming time alone. The crosshair and drag tests first empty the dirty layers,
 * because a new controller starts with marks of its own, and then compare layers and epochs after
 * the calls. DraggableLine decides which part may be dragged and records the price handed to it at
 * the end.
 */
#include <gtest/gtest.h>

#include "chart/chart_controller.h"

using namespace pm::chart;

namespace {

// A line that can be dragged by part 0 and reports the price it was dropped at.
class DraggableLine : public ChartObject {
  public:
    using ChartObject::ChartObject;
    void paint(const ChartPaintContext&) override {}
    bool canDrag(int part) const override { return part == 0; }
    std::optional<ChartIntent> commitDrag(int part, double price) override {
        committed = {part, price};
        return ChartIntent(QuickQtyTapped{});
    }
    std::optional<std::pair<int, double>> committed;
};

}  // namespace

TEST(ChartControllerPointer, CrosshairAndHoverMarkTheirLayers) {
    ChartController c;
    c.takeDirtyLayers();
    const auto epoch = c.crosshairEpoch();
    c.setCrosshair(QPointF(10, 20));
    EXPECT_EQ(c.takeDirtyLayers(), std::vector{ChartLayer::interaction});
    EXPECT_EQ(c.crosshairEpoch(), epoch + 1);
    // Repeating the same point must cost nothing: no layer is marked and the epoch stays put.
    c.setCrosshair(QPointF(10, 20));
    EXPECT_TRUE(c.takeDirtyLayers().empty());
    EXPECT_EQ(c.crosshairEpoch(), epoch + 1);
    c.setObjectHover(HitTarget{QStringLiteral("a"), false, 0});
    EXPECT_EQ(c.takeDirtyLayers(), std::vector{ChartLayer::objects});
    ASSERT_TRUE(c.hover());
    EXPECT_EQ(c.hover()->id, QStringLiteral("a"));
    c.setObjectHover(HitTarget{QStringLiteral("a"), false, 0});
    EXPECT_TRUE(c.takeDirtyLayers().empty());
}

TEST(ChartControllerPointer, ObjectDragSnapsAndCommits) {
    ChartController c;
    auto line = std::make_shared<DraggableLine>(QStringLiteral("order:1"));
    c.addObject(line);
    c.setTickSize(0.5);
    // Both refusals leave no drag behind: canDrag() rejects part 2, and no object has the second
    // id.
    EXPECT_FALSE(c.beginObjectDrag({QStringLiteral("order:1"), false, 2}, 10));
    EXPECT_FALSE(c.beginObjectDrag({QStringLiteral("missing"), false, 0}, 10));
    EXPECT_FALSE(c.dragObject());
    c.takeDirtyLayers();
    const auto epoch = c.dragEpoch();
    // Prices snap to the nearest 0.5 tick: 10.26 is 20.52 ticks, so 21 ticks or 10.5; later 11.74
    // is 23.48 ticks, so 11.5.
    ASSERT_TRUE(c.beginObjectDrag({QStringLiteral("order:1"), false, 0}, 10.26));
    EXPECT_EQ(c.dragPrice(), 10.5);
    EXPECT_EQ(c.dragPart(), 0);
    c.updateObjectDrag(11.74);
    EXPECT_EQ(c.dragPrice(), 11.5);
    const auto dirty = c.takeDirtyLayers();
    EXPECT_EQ(dirty, (std::vector{ChartLayer::objects, ChartLayer::interaction}));
    const auto intent = c.endObjectDrag();
    EXPECT_TRUE(intent);
    ASSERT_TRUE(line->committed);
    EXPECT_EQ(line->committed->second, 11.5);
    EXPECT_FALSE(c.dragObject());
    EXPECT_EQ(c.dragPart(), -1);
    // The begin, update and end calls together advance the epoch by three.
    EXPECT_EQ(c.dragEpoch(), epoch + 3);
}

TEST(ChartControllerPointer, ZoomTimeOnlySkipsOneFit) {
    ChartController c;
    c.zoomTimeOnly(100, 500, 2);
    // The skip is a one-shot flag that reading clears.
    EXPECT_TRUE(c.consumeSkipPriceAutoFit());
    EXPECT_FALSE(c.consumeSkipPriceAutoFit());
}
