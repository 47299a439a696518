#include "chart/renderer/damage_recorder.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pm::chart {

// Keeps the device rectangle of each drawing call. Pen widths, antialiasing and glyphs that
// reach past their advance are all taken wide: a pixel too many is kept and put back for
// nothing, a pixel too few would keep a stale pixel in the frame.
class DamageEngine : public QPaintEngine {
  public:
    explicit DamageEngine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}

    bool begin(QPaintDevice* /*device*/) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& /*state*/) override {}

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            add(rects[i], true);
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            add(QRectF(rects[i]), true);
        }
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true);
        }
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            add(QRectF(QLineF(lines[i]).p1(), QLineF(lines[i]).p2()).normalized(), true);
        }
    }
    void drawEllipse(const QRectF& rect) override { add(rect.normalized(), true); }
    void drawEllipse(const QRect& rect) override { add(QRectF(rect).normalized(), true); }
    void drawPath(const QPainterPath& path) override { add(path.controlPointRect(), true); }
    void drawPoints(const QPointF* points, int count) override { addPoints(points, count); }
    void drawPoints(const QPoint* points, int count) override {
        for (int i = 0; i < count; ++i) {
            add(QRectF(QPointF(points[i]), QSizeF(0, 0)), true);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode /*mode*/) override {
        addPoints(points, count);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode /*mode*/) override {
        for (int i = 0; i < count; ++i) {
            add(QRectF(QPointF(points[i]), QSizeF(0, 0)), true);
        }
    }
    void drawPixmap(const QRectF& rect, const QPixmap& /*pixmap*/,
                    const QRectF& /*source*/) override {
        add(rect, false);
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& /*pixmap*/,
                         const QPointF& /*offset*/) override {
        add(rect, false);
    }
    void drawImage(const QRectF& rect, const QImage& /*image*/, const QRectF& /*source*/,
                   Qt::ImageConversionFlags /*flags*/) override {
        add(rect, false);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        if (item.width() > 0) {
            // Glyphs may reach past their advance and their line: by half the line's height
            // all round.
            const double ascent = item.ascent();
            const double height = ascent + item.descent();
            add(QRectF(p.x() - height / 2, p.y() - ascent - height / 2, item.width() + height,
                       height * 2),
                false);
            return;
        }
        // Qt hands a glyph run over without its metrics, so the glyphs' outlines are taken (the
        // base engine fills them as a path, which lands in drawPath); hinting and the glyph
        // cache may move a glyph's pixels a little off its outline.
        const double padding = padding_;
        padding_ = kGlyphPadding;
        QPaintEngine::drawTextItem(p, item);
        padding_ = padding;
    }

    const std::vector<QRect>& rects() const { return rects_; }

  private:
    // The logical rectangle `r` as device pixels, widened by the pen when the call strokes.
    void add(QRectF r, bool pen) {
        const QPainter* p = painter();
        const QTransform t = p ? p->deviceTransform() : QTransform();
        QRectF device = t.mapRect(r);
        double reach = 1 + padding_;  // antialiasing
        if (pen && p && p->pen().style() != Qt::NoPen) {
            const double width = p->pen().widthF();
            const double scale = std::sqrt(std::abs(t.determinant()));
            reach += p->pen().isCosmetic() || width == 0 ? 1 : width * scale / 2 + 1;
            // Miter joins reach further than half the pen.
            if (p->pen().joinStyle() == Qt::MiterJoin || p->pen().joinStyle() == Qt::SvgMiterJoin) {
                reach += width * scale * std::max(1.0, p->pen().miterLimit());
            }
        }
        device.adjust(-reach, -reach, reach, reach);
        if (!std::isfinite(device.left()) || !std::isfinite(device.top()) ||
            !std::isfinite(device.right()) || !std::isfinite(device.bottom())) {
            device = QRectF(QPointF(0, 0), QSizeF(size_));
        }
        const QRect whole(QPoint(0, 0), size_);
        const QRect cut =
            QRect(QPoint(static_cast<int>(std::floor(std::max(device.left(), -1.0))),
                         static_cast<int>(std::floor(std::max(device.top(), -1.0)))),
                  QPoint(static_cast<int>(
                             std::ceil(std::min(device.right(), double(size_.width()) + 1))),
                         static_cast<int>(
                             std::ceil(std::min(device.bottom(), double(size_.height()) + 1))))) &
            whole;
        if (!cut.isEmpty()) {
            rects_.push_back(cut);
        }
    }
    void addPoints(const QPointF* points, int count) {
        if (count <= 0) {
            return;
        }
        QRectF bounds(points[0], QSizeF(0, 0));
        for (int i = 1; i < count; ++i) {
            bounds.setLeft(std::min(bounds.left(), points[i].x()));
            bounds.setRight(std::max(bounds.right(), points[i].x()));
            bounds.setTop(std::min(bounds.top(), points[i].y()));
            bounds.setBottom(std::max(bounds.bottom(), points[i].y()));
        }
        add(bounds, true);
    }

    static constexpr double kGlyphPadding = 2;

    QSize size_;
    std::vector<QRect> rects_;
    double padding_ = 0;
};

DamageRecorder::DamageRecorder(QSize size, double ratio, const QPaintDevice& like)
    : size_(size),
      ratio_(ratio),
      dpiX_(like.logicalDpiX()),
      dpiY_(like.logicalDpiY()),
      engine_(std::make_unique<DamageEngine>(size)) {}

DamageRecorder::~DamageRecorder() = default;

QPaintEngine* DamageRecorder::paintEngine() const {
    return engine_.get();
}

int DamageRecorder::devType() const {
    return kMeasuringDeviceType;
}

QRegion DamageRecorder::damage() const {
    QRegion region;
    for (const QRect& r : engine_->rects()) {
        region |= r;
    }
    return region;
}

int DamageRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return qRound(size_.width() * 25.4 / dpiX_);
        case PdmHeightMM:
            return qRound(size_.height() * 25.4 / dpiY_);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return dpiX_;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return dpiY_;
        case PdmDevicePixelRatio:
            return static_cast<int>(std::ceil(ratio_));
        case PdmDevicePixelRatioScaled:
            return qRound(ratio_ * devicePixelRatioFScale());
    }
    return 0;
}

}  // namespace pm::chart
