#include "chart/renderer/coverage_target.h"

#include <QPaintEngine>
#include <QRegion>
#include <QTransform>

namespace pm::chart::coverage {

namespace {

// The device rectangle a fill may touch: the image, cut by the clip when there is one. A rect
// clip lands on whole device pixels, as the raster engine rounds it.
std::optional<QRect> writableArea(const QPainter& canvas, const QImage& image) {
    QRect area = image.rect();
    if (canvas.hasClipping()) {
        const QRegion region = canvas.clipRegion();
        if (region.rectCount() > 1) {
            return std::nullopt;
        }
        const QRectF clip = canvas.deviceTransform().mapRect(canvas.clipBoundingRect());
        const QRect rounded(QPoint(qRound(clip.left()), qRound(clip.top())),
                            QPoint(qRound(clip.right()) - 1, qRound(clip.bottom()) - 1));
        area &= rounded;
    }
    return area;
}

bool plainScale(const QPainter& canvas, double ratio) {
    const QTransform& t = canvas.deviceTransform();
    return t.type() <= QTransform::TxScale && t.m11() == ratio && t.m22() == ratio && t.dx() == 0 &&
           t.dy() == 0;
}

}  // namespace

std::optional<Target> targetOf(QPainter& canvas, double ratio) {
    QPaintDevice* device = canvas.device();
    QPaintEngine* engine = canvas.paintEngine();
    if (device == nullptr || engine == nullptr || device->devType() != QInternal::Image ||
        engine->type() != QPaintEngine::Raster) {
        return std::nullopt;
    }
    auto& image = *static_cast<QImage*>(device);
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached() ||
        !(ratio > 0) || !plainScale(canvas, ratio) || canvas.opacity() != 1 ||
        canvas.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return std::nullopt;
    }
    const std::optional<QRect> area = writableArea(canvas, image);
    if (!area) {
        return std::nullopt;
    }
    return Target{.image = &image, .area = *area};
}

}  // namespace pm::chart::coverage
