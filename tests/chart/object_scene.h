#pragma once

// A chart object on its own: a paint context over an image, a label cache, bars and a hit
// tester, without a controller or a renderer.

#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>

#include "chart/axis_pills.h"
#include "chart/chart_object.h"
#include "chart/label_cache.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"
#include "market/display_series.h"

namespace pm::chart::test {

inline constexpr std::int64_t kSceneStart = 1'700'000'000'000;
inline constexpr std::int64_t kSceneMinute = 60'000;

// 800 x 400 view: main pane (0, 40) to (724, 378), prices 90 at the bottom to 110 at the top,
// 8 px bars with bar 99 at the pane's right edge. 100 bars around 100, the last price 100 with
// its pill on the axis.
struct ObjectScene {
    explicit ObjectScene(QRectF pane = QRectF(QPointF(0, 40), QPointF(724, 378))) {
        theme = ChartTheme::defaults()->withFonts(QStringLiteral("DejaVu Sans"), std::nullopt);
        bars = std::make_shared<market::BarSeries>();
        for (int i = 0; i < 100; ++i) {
            bars->append(kSceneStart + i * kSceneMinute,
                         {.open = 100, .high = 101, .low = 99, .close = 100, .volume = 1});
        }
        display = std::make_shared<market::DisplaySeries>(market::DisplaySeries::plain(*bars));
        ctx.theme = theme;
        ctx.labels = &labels;
        ctx.viewport.barWidth = 8;
        ctx.viewport.rightEdge = 99;
        ctx.viewport.priceLow = 90;
        ctx.viewport.priceHigh = 110;
        ctx.mainPane = PaneGeometry{pane, 90, 110};
        ctx.firstVisible = 99 - pane.width() / 8;
        ctx.lastVisible = 99;
        ctx.lastPrice = 100;
        ctx.tickSize = 0.25;
        ctx.bars = bars.get();
        ctx.display = display;
        ctx.sourceBars = bars.get();
        // The last price's pill on the axis, as the renderer reports it under the objects.
        const ChartLabel& last = labels.get(theme->format->number(2, 100), *theme, {});
        ctx.lastPricePills = scalePillRect(axisBoundsOf(ctx), last.height() + 2, y(100));
        clear();
    }

    // A fresh white image and a painter on it.
    void clear() {
        painter.reset();
        image = QImage(800, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        ctx.canvas = painter.get();
    }
    // Ends painting so the image can be read.
    const QImage& done() {
        painter.reset();
        ctx.canvas = nullptr;
        return image;
    }

    // The object, and its pills on the axis as the chart lays them out beside the last price's.
    void paint(ChartObject& object) {
        object.paint(ctx);
        const QRectF area = pillAreaOf(ctx);
        const std::vector<AxisSpan> held{{.top = ctx.lastPricePills->top(),
                                          .bottom = ctx.lastPricePills->bottom(),
                                          .at = y(100)}};
        for (const PlacedAxisPill& placed : placeAxisPills(object.axisPills(ctx), area, held)) {
            paintAxisPill(*ctx.canvas, labels, *theme, area, placed.pill, placed.rect.center().y());
        }
        done();
    }
    void registerHits(ChartObject& object) {
        tester.clear();
        ChartHitRegistrar registrar(tester, object.id(), ctx);
        object.registerHit(registrar, ctx);
    }
    // The target under a point, mouse input.
    std::optional<HitTarget> hitAt(QPointF p, double minTarget = 0) const {
        const auto hit =
            tester.hit(ctx.viewport, minTarget, ctx.mainPane.rect.height(),
                       ctx.mainPane.rect.right(), ctx.mainPane.rect.top(), p.x(), p.y());
        if (!hit) {
            return std::nullopt;
        }
        return hit->target;
    }
    double y(double price) const { return ctx.mainPane.valueToY(price); }
    QRgb pixel(double x, double y) const {
        return image.pixel(static_cast<int>(x), static_cast<int>(y));
    }
    bool anyPixel(const QRectF& rect, std::uint32_t color) const {
        for (int py = static_cast<int>(rect.top()); py < static_cast<int>(rect.bottom()); ++py) {
            for (int px = static_cast<int>(rect.left()); px < static_cast<int>(rect.right());
                 ++px) {
                if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
                    image.pixel(px, py) == color) {
                    return true;
                }
            }
        }
        return false;
    }
    bool blank() const {
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        return image == white;
    }

    ChartThemePtr theme;
    LabelCache labels;
    std::shared_ptr<market::BarSeries> bars;
    std::shared_ptr<market::DisplaySeries> display;
    ChartPaintContext ctx;
    ChartHitTester tester;
    QImage image;
    std::unique_ptr<QPainter> painter;
};

}  // namespace pm::chart::test
