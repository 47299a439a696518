#include "app/terminal/ui/sparkline_view.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm::app::terminal {

SparklineLayout layoutSparkline(std::span<const double> closes, QSizeF size, double strokeWidth) {
    std::vector<double> finite;
    finite.reserve(closes.size());
    std::copy_if(closes.begin(), closes.end(), std::back_inserter(finite),
                 [](double v) { return std::isfinite(v); });
    SparklineLayout layout;
    layout.down = finite.size() >= 2 && finite.back() < finite.front();
    const double w = size.width();
    const double h = size.height();
    if (finite.size() < 2 || !(w > 0) || !(h > 0)) {
        return layout;
    }
    const auto [lo, hi] = std::minmax_element(finite.begin(), finite.end());
    const double range = *hi - *lo;
    const double p = SparklineLayout::inset(strokeWidth);
    const double step = w / static_cast<double>(finite.size() - 1);
    layout.points.reserve(finite.size());
    for (std::size_t i = 0; i < finite.size(); ++i) {
        const double y = range > 0 ? (*hi - finite[i]) / range * (h - 2 * p) + p : h / 2;
        layout.points.emplace_back(step * static_cast<double>(i), y);
    }
    return layout;
}

void paintSparkline(QPainter& painter, const SparklineLayout& layout, QSizeF size, QColor color,
                    double strokeWidth) {
    if (layout.points.size() < 2) {
        return;
    }
    QPainterPath line;
    line.moveTo(layout.points.front());
    for (std::size_t i = 1; i < layout.points.size(); ++i) {
        line.lineTo(layout.points[i]);
    }
    QPainterPath area = line;
    area.lineTo(size.width(), size.height());
    area.lineTo(0, size.height());
    area.closeSubpath();

    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    QColor top = color;
    top.setAlphaF(SparklineView::kFillOpacity);
    QColor bottom = color;
    bottom.setAlpha(0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillPath(area, fill);

    QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(line, pen);
}

SparklineView::SparklineView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void SparklineView::setCloses(std::vector<double> closes) {
    // Compared bit for bit so that a NaN close equal to the old one counts as unchanged.
    const bool same =
        closes.size() == closes_.size() &&
        std::equal(closes.begin(), closes.end(), closes_.begin(),
                   [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); });
    if (same) {
        return;
    }
    closes_ = std::move(closes);
    invalidate();
}

void SparklineView::setColors(QColor up, QColor down) {
    if (up == up_ && down == down_) {
        return;
    }
    up_ = up;
    down_ = down;
    invalidate();
}

void SparklineView::setStrokeWidth(double width) {
    if (width == strokeWidth_) {
        return;
    }
    strokeWidth_ = width;
    invalidate();
}

QColor SparklineView::lineColor() const {
    return layoutSparkline(closes_, QSizeF(1, 1), strokeWidth_).down ? down_ : up_;
}

void SparklineView::invalidate() {
    stale_ = true;
    update();
}

void SparklineView::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) {
        return;
    }
    if (stale_ || cache_.size() != pixels || cache_.devicePixelRatio() != dpr) {
        cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        const auto layout = layoutSparkline(closes_, QSizeF(size()), strokeWidth_);
        QPainter layer(&cache_);
        paintSparkline(layer, layout, QSizeF(size()), layout.down ? down_ : up_, strokeWidth_);
        stale_ = false;
        ++renders_;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), cache_);
}

}  // namespace pm::app::terminal
