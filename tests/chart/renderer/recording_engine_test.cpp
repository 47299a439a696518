// The series painters seen through a paint engine that records each call with the pen, brush,
// clip and fill rule in force.

#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>

#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;

namespace {

struct Call {
    enum Kind { lines, path, other } kind;
    QPen pen;
    QBrush brush;
    bool clipped;
    QRectF clip;
    int count = 0;  // lines in a drawLines call
    QPainterPath shape;
};

class RecordingEngine : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyPen) {
            pen_ = state.pen();
        }
        if (state.state() & QPaintEngine::DirtyBrush) {
            brush_ = state.brush();
        }
    }
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { record(Call::other); }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        record(Call::other);
    }
    void drawTextItem(const QPointF&, const QTextItem&) override { record(Call::other); }
    void drawLines(const QLineF* l, int n) override {
        record(Call::lines).count = n;
        (void)l;
    }
    void drawPath(const QPainterPath& path) override { record(Call::path).shape = path; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { record(Call::other); }
    void drawRects(const QRectF*, int) override { record(Call::other); }

    std::vector<Call> calls;

  private:
    QPen pen_;
    QBrush brush_;
    Call& record(Call::Kind kind) {
        QPainter* p = painter();
        calls.push_back({kind, pen_, brush_, p->hasClipping(),
                         p->hasClipping() ? p->clipBoundingRect() : QRectF()});
        return calls.back();
    }
};

class RecordingDevice : public QPaintDevice {
  public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
            case PdmWidthMM:
                return 800;
            case PdmHeight:
            case PdmHeightMM:
                return 500;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            case PdmDepth:
                return 32;
            default:
                return QPaintDevice::metric(m);
        }
    }
};

std::vector<Call> recordSeries(ChartController& c) {
    ChartRenderer r(c);
    render(r, QSize(800, 500));  // fits the range
    RecordingDevice device;
    {
        QPainter painter(&device);
        r.recordLayer(ChartLayer::series, painter, QSizeF(800, 500), 1);
    }
    return device.engine.calls;
}

std::vector<const Call*> ofKind(const std::vector<Call>& calls, Call::Kind kind,
                                bool cosmeticOnly = false) {
    std::vector<const Call*> found;
    for (const Call& call : calls) {
        if (call.kind == kind && (!cosmeticOnly || call.pen.isCosmetic())) {
            found.push_back(&call);
        }
    }
    return found;
}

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
    const QRgb expected[] = {0xFF000011, 0xFF000022, c.theme()->upBody, c.theme()->downBody};
    const PlotGeometry geometry(QSizeF(800, 500), *c.theme());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i]->brush.color().rgba(), expected[i]) << i;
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
    EXPECT_EQ(hollowPaths[0]->shape.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(hollowPaths[0]->brush.color().rgba(), 0xFF000011u);
}

TEST(SeriesPainting, ThinBarsAtTwoPixelsAndBodiesAboveIt) {
    TestChart chart(60);
    ChartController& c = chart.controller;
    c.setStyle(borderedStyle());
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

    c.zoomAt(0, 0, 2.01 / 2);
    ASSERT_NEAR(c.viewport().barWidth, 2.01, 1e-12);
    calls = recordSeries(c);
    const auto paths = ofKind(calls, Call::path);
    ASSERT_GE(paths.size(), 1u);
    const QPainterPath& border = paths[0]->shape;
    ASSERT_GE(border.elementCount(), 3);
    EXPECT_NEAR(border.elementAt(1).x - border.elementAt(0).x, 1.407, 1e-9);
}

TEST(SeriesPainting, DecimatedColumnsAreOneStrokePerDirection) {
    TestChart chart(3000);
    ChartController& c = chart.controller;
    c.zoomAt(0, 0, 0.05);  // 0.4 px per bar
    const auto calls = recordSeries(c);
    std::vector<const Call*> strokes;
    for (const Call* call : ofKind(calls, Call::lines)) {
        if (call->clipped) {
            strokes.push_back(call);
        }
    }
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0]->pen.color().rgba(), c.theme()->up);
    EXPECT_EQ(strokes[1]->pen.color().rgba(), c.theme()->down);
    EXPECT_EQ(strokes[0]->pen.capStyle(), Qt::FlatCap);
    EXPECT_TRUE(ofKind(calls, Call::path).size() <= 2u) << "no candle bodies";
}
