// The layer cache paints every layer straight into the frame, keeping the pixels under the
// objects and the interaction layer so that they can be lifted off again: after any change the
// frame must be the very picture a new renderer paints from scratch, and a layer is painted
// again exactly when it is stale or what lies beneath it was painted again, the grid and the
// series together (they are one picture).

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "chart/renderer/chart_renderer.h"
#include "render_support.h"

using namespace pm::chart;
using pm::chart::test::render;

namespace layer_cache_test {

namespace {

const QSize kSize(640, 420);

// A band across the plot at its price, darker while hovered.
class Band : public ChartObject {
  public:
    Band(QString id, double price) : ChartObject(std::move(id)), price_(price) {}
    void paint(const ChartPaintContext& ctx) override {
        const double y = ctx.mainPane.valueToY(price_);
        const bool hovered = ctx.hover && ctx.hover->id == id();
        ctx.canvas->fillRect(QRectF(0, y - 3, ctx.mainPane.rect.width(), 6),
                             QColor::fromRgba(hovered ? 0xC01565C0 : 0x601565C0));
    }
    void registerHit(ChartHitRegistrar& registrar, const ChartPaintContext&) override {
        registrar.addHLine(false, 0, price_);
    }

  private:
    double price_;
};

using Layers = std::array<bool, 4>;  // grid, series, objects, interaction

Layers recordedSince(const ChartRenderer& r, const std::array<std::int64_t, 4>& before) {
    Layers out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = r.recordCount(static_cast<ChartLayer>(i)) > before[i];
    }
    return out;
}

std::array<std::int64_t, 4> counts(const ChartRenderer& r) {
    std::array<std::int64_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = r.recordCount(static_cast<ChartLayer>(i));
    }
    return out;
}

}  // namespace

TEST(LayerCache, EveryFrameIsThePictureOfAFreshRenderer) {
    struct Step {
        const char* name;
        std::function<void(ChartController&, ChartRenderer&)> change;
        Layers recorded;
    };
    const std::vector<Step> steps{
        {"nothing", [](ChartController&, ChartRenderer&) {}, {false, false, false, false}},
        {"crosshair",
         [](ChartController& c, ChartRenderer&) { c.setCrosshair(QPointF(200, 150)); },
         {false, false, false, true}},
        {"object hover",
         [](ChartController& c, ChartRenderer&) {
             c.setObjectHover(HitTarget{.id = QStringLiteral("band")});
         },
         {false, false, true, true}},
        {"countdown tick",
         [](ChartController&, ChartRenderer& r) { r.invalidate(ChartLayer::objects); },
         {false, false, true, true}},
        {"series invalidated",
         [](ChartController&, ChartRenderer& r) { r.invalidate(ChartLayer::series); },
         {true, true, true, true}},
        {"display time",
         [](ChartController& c, ChartRenderer&) { c.setDisplayTime(ChartDisplayTime::utc()); },
         {true, true, true, true}},
        {"price tick",
         [](ChartController& c, ChartRenderer&) {
             c.foldLastMark(c.series()->close(c.series()->length() - 1) + 0.3);
         },
         {true, true, true, true}},
        {"crosshair gone",
         [](ChartController& c, ChartRenderer&) { c.setCrosshair(std::nullopt); },
         {false, false, false, true}},
    };
    for (const double ratio : {1.0, 1.5, 2.0}) {
        pm::chart::test::TestChart chart;
        ChartController& c = chart.controller;
        const auto& bars = *c.series();
        c.addObject(
            std::make_shared<Band>(QStringLiteral("band"), (bars.high(150) + bars.low(150)) / 2));
        ChartRenderer r(c);
        render(r, kSize, ratio);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << step.name << " at ratio " << ratio);
            const auto before = counts(r);
            step.change(c, r);
            const QImage frame = render(r, kSize, ratio);
            EXPECT_EQ(recordedSince(r, before), step.recorded);
            EXPECT_EQ(r.lastBlits(), 1);
            ChartRenderer fresh(c);
            EXPECT_TRUE(render(fresh, kSize, ratio) == frame) << "the frame of a new renderer";
        }
    }
}

}  // namespace layer_cache_test
