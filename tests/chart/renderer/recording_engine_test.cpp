// The series painters seen through the recording paint engine.

#include <gtest/gtest.h>

#include <QPainterPath>

#include "recording_engine.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace recording_engine_test {

namespace {

std::vector<Call> recordSeries(ChartController& c) {
    ChartRenderer r(c);
    render(r, QSize(800, 500));  // fits the range
    RecordingDevice device;
    {
        // The block ends the painter before the calls are read and before the device, with its
        // engine, is destroyed.
        QPainter painter(&device);
        r.recordLayer(ChartLayer::series, painter, QSizeF(800, 500), 1);
    }
    return device.engine.calls;
}

// Works on a copy, so the shared defaults stay as they are. The two border colours differ, which
// lets a test tell the up borders' path from the down borders'.
std::shared_ptr<ChartStyle> borderedStyle() {
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->borderUp = 0xFF000011;
    style->borderDown = 0xFF000022;
    return style;
}

}  // namespace

TEST(SeriesPainting, CandlesAreOneLineCallPerDirectionAndFourPathsInOrder) {
    TestChart chart(60);
    ChartController& c = chart.controller;
    c.setStyle(borderedStyle());
    const auto calls = recordSeries(c);
    const auto wicks = ofKind(calls, Call::lines, true);
    ASSERT_EQ(wicks.size(), 2u);
    EXPECT_EQ(wicks[0]->pen.color().rgba(), c.theme()->up);
    EXPECT_EQ(wicks[1]->pen.color().rgba(), c.theme()->down);
    EXPECT_EQ(wicks[0]->pen.capStyle(), Qt::FlatCap);
    const auto paths = ofKind(calls, Call::path);
    ASSERT_GE(paths.size(), 4u);
    // In paint order: both border paths come first, so the bodies land on top of them, with up
    // before down in each pair.
    const QRgb expected[] = {0xFF000011, 0xFF000022, c.theme()->upBody, c.theme()->downBody};
    const PlotGeometry geometry(QSizeF(800, 500), *c.theme());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i]->brush.color().rgba(), expected[i]) << i;
        // Under winding fill, overlapping rectangles of one path stay solid, where even-odd would
        // cut a hole in the overlap.
        EXPECT_EQ(paths[i]->shape.fillRule(), Qt::WindingFill) << i;
        EXPECT_TRUE(paths[i]->clipped);
        EXPECT_EQ(paths[i]->clip, QRectF(0, 0, geometry.plot.width(), geometry.plot.height()));
    }
    EXPECT_TRUE(wicks[0]->clipped);

    auto hollow = borderedStyle();
    hollow->showBody = false;
    c.setStyle(hollow);
    const auto hollowCalls = recordSeries(c);
    const auto hollowPaths = ofKind(hollowCalls, Call::path);
    ASSERT_GE(hollowPaths.size(), 2u);
    // Without a body the middle has to stay open. Even-odd leaves a point inside both the outer
    // and the inner rectangle unfilled, so a single path gives frames.
    EXPECT_EQ(hollowPaths[0]->shape.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(hollowPaths[0]->brush.color().rgba(), 0xFF000011u);
}

TEST(SeriesPainting, ThinBarsAtTwoPixelsAndBodiesAboveIt) {
    TestChart chart(60);
    ChartController& c = chart.controller;
    c.setStyle(borderedStyle());
    // Zooming multiplies the bar width: 8 px × 0.25 = 2 px, a width still drawn as plain lines in
    // the body colours.
    c.zoomAt(0, 0, 0.25);
    ASSERT_EQ(c.viewport().barWidth, 2);
    auto calls = recordSeries(c);
    const auto thin = ofKind(calls, Call::lines, true);
    ASSERT_EQ(thin.size(), 2u);
    EXPECT_EQ(thin[0]->pen.color().rgba(), c.theme()->upBody);
    EXPECT_EQ(thin[1]->pen.color().rgba(), c.theme()->downBody);
    for (const Call* path : ofKind(calls, Call::path)) {
        EXPECT_FALSE(path->clipped) << "only the price pills are paths";
    }

    // 2 px × 2.01 / 2 = 2.01 px, just wide enough for borders and bodies to come back.
    c.zoomAt(0, 0, 2.01 / 2);
    ASSERT_NEAR(c.viewport().barWidth, 2.01, 1e-12);
    // Reassigning calls invalidates the pointers held in thin, so the paths are gathered afresh
    // from the new recording.
    calls = recordSeries(c);
    const auto paths = ofKind(calls, Call::path);
    ASSERT_GE(paths.size(), 1u);
    const QPainterPath& border = paths[0]->shape;
    ASSERT_GE(border.elementCount(), 3);
    // Elements 0 and 1 are the ends of the first rectangle's top edge, so their distance is its
    // width: 0.7 × 2.01 = 1.407 px.
    EXPECT_NEAR(border.elementAt(1).x - border.elementAt(0).x, 1.407, 1e-9);
}

TEST(SeriesPainting, DecimatedColumnsAreOneStrokePerDirection) {
    TestChart chart(3000);
    ChartController& c = chart.controller;
    // About 2.5 bars then share each pixel column, too dense for separate candles.
    c.zoomAt(0, 0, 0.05);  // 0.4 px per bar
    const auto calls = recordSeries(c);
    std::vector<const Call*> strokes;
    for (const Call* call : ofKind(calls, Call::lines)) {
        // Lines drawn without a clip are not part of the columns and would upset the count of two.
        if (call->clipped) {
            strokes.push_back(call);
        }
    }
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0]->pen.color().rgba(), c.theme()->up);
    EXPECT_EQ(strokes[1]->pen.color().rgba(), c.theme()->down);
    EXPECT_EQ(strokes[0]->pen.capStyle(), Qt::FlatCap);
    // The bound is not zero because paths other than bodies, such as the price pills, may still be
    // drawn.
    EXPECT_TRUE(ofKind(calls, Call::path).size() <= 2u) << "no candle bodies";
}

}  // namespace recording_engine_test
