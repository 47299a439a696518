#pragma once

// The chart-type painters' calls of one frame, with the geometry they were drawn in.

#include <initializer_list>
#include <memory>
#include <vector>

#include "recording_engine.h"
#include "render_support.h"

namespace pm::chart::test {

inline const QSize kTypeSize(800, 500);

// The series layer's calls at `size` (800 x 500 unless given) after one frame that fits the
// price range; `ratio` is the device pixel ratio the painters snap to.
inline std::vector<Call> recordSeriesAt(ChartController& c, double ratio, QSize size = kTypeSize) {
    ChartRenderer r(c);
    render(r, size, ratio);
    RecordingDevice device;
    {
        QPainter painter(&device);
        r.recordLayer(ChartLayer::series, painter, QSizeF(size), ratio);
    }
    return device.engine.calls;
}

// One-minute bars with the given prices, from kStart.
inline std::shared_ptr<market::BarSeries> barsOf(std::initializer_list<market::BarValues> values) {
    auto s = std::make_shared<market::BarSeries>();
    std::int64_t t = kStart;
    for (const market::BarValues& v : values) {
        s->append(t, v);
        t += kMinute;
    }
    return s;
}

// A bar whose four prices are all `price`.
inline market::BarValues flat(double price, double volume = 10) {
    return {.open = price, .high = price, .low = price, .close = price, .volume = volume};
}

inline std::shared_ptr<ChartStyle> styleOf(ChartType type) {
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->type = type;
    return style;
}

// Zooms about the plot's right edge, so the newest bars stay where they are.
inline void setBarWidth(ChartController& c, double width) {
    c.zoomAt(0, 0, width / c.viewport().barWidth);
}

struct TypeFrame {
    std::vector<Call> calls;
    PaneGeometry pane;
    ChartViewport viewport;

    double x(double i) const {
        return pane.rect.right() - (viewport.rightEdge - i) * viewport.barWidth;
    }
    double y(double v) const { return pane.valueToY(v); }
    // The calls inside the pane's clip: those of the chart type.
    std::vector<const Call*> inPane(Call::Kind kind) const {
        std::vector<const Call*> found;
        for (const Call& call : calls) {
            if (call.kind == kind && call.clipped) {
                found.push_back(&call);
            }
        }
        return found;
    }
    std::vector<const Call*> texts() const {
        std::vector<const Call*> found;
        for (const Call& call : calls) {
            if (call.kind == Call::text && call.clipped) {
                found.push_back(&call);
            }
        }
        return found;
    }
};

inline TypeFrame recordType(ChartController& c, double ratio = 1) {
    TypeFrame frame;
    frame.calls = recordSeriesAt(c, ratio);
    const PlotGeometry geometry(QSizeF(kTypeSize), *c.theme());
    frame.viewport = c.viewport();
    frame.pane = PaneGeometry{geometry.plot, frame.viewport.priceLow, frame.viewport.priceHigh};
    return frame;
}

// The points of a path, in order: (x, y) of every element.
inline std::vector<QPointF> pointsOf(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int k = 0; k < path.elementCount(); ++k) {
        points.emplace_back(path.elementAt(k).x, path.elementAt(k).y);
    }
    return points;
}

// How many subpaths a path holds (its moveTo elements).
inline int subpaths(const QPainterPath& path) {
    int n = 0;
    for (int k = 0; k < path.elementCount(); ++k) {
        n += path.elementAt(k).isMoveTo() ? 1 : 0;
    }
    return n;
}

}  // namespace pm::chart::test
