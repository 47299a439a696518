// The chart's frame is copied into an image canvas instead of drawn through Qt: the copy must
// put down what Qt's drawing of the frame (as an opaque image, source mode) puts down, at the
// canvas's shift and within its clip, and leave canvases it cannot copy into to Qt.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "chart/renderer/coverage_target.h"

using pm::chart::coverage::copyOpaque;

namespace frame_copy_test {

namespace {

QImage frameAt(double ratio) {
    QImage frame(static_cast<int>(120 * ratio), static_cast<int>(80 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            frame.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 11) & 0xff, (x + y) & 0xff));
        }
    }
    frame.setDevicePixelRatio(ratio);
    return frame;
}

QImage canvasAt(double ratio, QImage::Format format) {
    QImage canvas(static_cast<int>(200 * ratio), static_cast<int>(150 * ratio), format);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::gray);
    return canvas;
}

// The canvas as a widget's painter sets it up: shifted, and clipped.
void setUp(QPainter& painter, QPointF shift, const QRectF& clip) {
    painter.translate(shift);
    if (!clip.isEmpty()) {
        painter.setClipRect(clip);
    }
}

}  // namespace

TEST(FrameCopy, PutsDownWhatQtDrawsAtTheShiftWithinTheClip) {
    struct Case {
        double ratio;
        QPointF shift;
        QRectF clip;
        QImage::Format format;
    };
    const std::vector<Case> cases{
        {1, QPointF(0, 0), QRectF(), QImage::Format_ARGB32_Premultiplied},
        {1, QPointF(13, 7), QRectF(5, 4, 60, 50), QImage::Format_RGB32},
        {2, QPointF(13, 7.5), QRectF(-4, 10.5, 90, 200), QImage::Format_ARGB32_Premultiplied},
        {2, QPointF(150, 100), QRectF(), QImage::Format_RGB32},  // partly beyond the canvas
        {1.5, QPointF(10, 6), QRectF(), QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ratio " << c.ratio << " shift " << c.shift.x() << "," << c.shift.y());
        const QImage frame = frameAt(c.ratio);
        QImage copied = canvasAt(c.ratio, c.format);
        QImage drawn = canvasAt(c.ratio, c.format);
        {
            QPainter painter(&copied);
            setUp(painter, c.shift, c.clip);
            EXPECT_TRUE(copyOpaque(painter, frame));
        }
        {
            QPainter painter(&drawn);
            setUp(painter, c.shift, c.clip);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPointF(0, 0), frame);
        }
        EXPECT_TRUE(copied == drawn);
    }
}

TEST(FrameCopy, LeavesCanvasesItCannotCopyIntoToQt) {
    const QImage frame = frameAt(2);
    {
        // A shift by half a device pixel.
        QImage canvas = canvasAt(2, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.translate(0.25, 0);
        EXPECT_FALSE(copyOpaque(painter, frame));
    }
    {
        // Another ratio than the frame's.
        QImage canvas = canvasAt(1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        EXPECT_FALSE(copyOpaque(painter, frame));
    }
    {
        // Half transparent.
        QImage canvas = canvasAt(2, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setOpacity(0.5);
        EXPECT_FALSE(copyOpaque(painter, frame));
    }
    {
        // An image format it does not write.
        QImage canvas = canvasAt(2, QImage::Format_RGB16);
        QPainter painter(&canvas);
        EXPECT_FALSE(copyOpaque(painter, frame));
    }
}

}  // namespace frame_copy_test
