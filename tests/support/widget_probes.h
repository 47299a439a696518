#pragma once

// Small probes that tests of views share.

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

namespace pm::test {

// The widget and its children as a trader would see them, on a transparent ground.
inline QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Runs what is queued, deferred deletes included, a few rounds deep.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace pm::test
