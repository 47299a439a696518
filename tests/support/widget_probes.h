#pragma once

// Small probes that tests of views share.

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <optional>

namespace pm::test {

// The widget and its children as a trader would see them, on a transparent ground.
inline QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The middle height of what `mark` paints (its ink), in `in`'s coordinates; none where it paints
// nothing. A dot or a bullet drawn anywhere in its widget is found where it is drawn.
inline std::optional<double> inkMiddle(QWidget& mark, const QWidget& in) {
    const QImage image = rendered(mark);
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double alpha = qAlpha(image.pixel(x, y)) / 255.0;
            sum += alpha * (y + 0.5);
            weight += alpha;
        }
    }
    if (weight == 0) {
        return std::nullopt;
    }
    return mark.mapTo(&in, QPointF(0, sum / weight)).y();
}

// Runs what is queued, deferred deletes included, a few rounds deep.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace pm::test
