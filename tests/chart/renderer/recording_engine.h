/*
 * Turns a QPainter session into a list of plain records that can be read after the painter has
 * ended. A QPainter opened on the device draws through the engine that device owns. Qt passes pen
 * and brush changes to updateState, and the draw overrides that follow append a Call stamped with
 * the remembered state. Tests then read the engine's calls in paint order, often narrowed by
 * ofKind.
 */
#pragma once

// A paint engine that records each call with the pen, brush, clip and fill rule in force, for
// tests that look at what the painters asked for rather than at pixels.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"

namespace pm::chart::test {

struct Call {
    enum Kind { lines, path, text, rects, other } kind;
    QPen pen;
    QBrush brush;
    bool clipped;
    // Empty when clipped is false; otherwise only the bounding box of the clip, in the painter's
    // logical coordinates.
    QRectF clip;
    int count = 0;  // lines in a drawLines call, rectangles in a drawRects call
    QPainterPath shape;
    std::vector<QLineF> segments;  // of a drawLines call
    QString string;                // of a text call
    QPointF origin;                // of a text call: the baseline start
    bool bold = false;             // of a text call
};

class RecordingEngine : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only the flagged parts are read. An unflagged pen or brush keeps its value from an earlier
    // update, so calls after an unrelated change are still stamped correctly.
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
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Call& call = record(Call::text);
        call.string = item.text();
        // Mapped through the painter's transform, unlike segments and shape, which keep the
        // coordinates the engine was handed.
        call.origin = painter()->transform().map(p);
        call.bold = item.font().bold() || item.font().weight() >= QFont::DemiBold;
    }
    void drawLines(const QLineF* l, int n) override {
        Call& call = record(Call::lines);
        call.count = n;
        call.segments.assign(l, l + n);
    }
    void drawPath(const QPainterPath& path) override { record(Call::path).shape = path; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { record(Call::other); }
    void drawRects(const QRectF* r, int n) override {
        Call& call = record(Call::rects);
        call.count = n;
        // A rectangle adds five path elements, a move and four lines, so two rectangles give ten.
        for (int i = 0; i < n; ++i) {
            call.shape.addRect(r[i]);
        }
    }

    std::vector<Call> calls;

  private:
    QPen pen_;
    QBrush brush_;
    // Needs an active painter, as the clip is read from it. The returned reference holds only
    // until the next push_back, so callers fill in their details at once; fields after clip start
    // at their defaults.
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
    // Mutable because paintEngine() is const but must hand out a writable engine.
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

// The pointers lead into calls, in paint order, so that vector must outlive them and stay
// unchanged while they are used.
inline std::vector<const Call*> ofKind(const std::vector<Call>& calls, Call::Kind kind,
                                       bool cosmeticOnly = false) {
    std::vector<const Call*> found;
    for (const Call& call : calls) {
        if (call.kind == kind && (!cosmeticOnly || call.pen.isCosmetic())) {
            found.push_back(&call);
        }
    }
    return found;
}

}  // namespace pm::chart::test
