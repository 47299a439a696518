#include "chart/renderer/column_fill.h"

#include <gtest/gtest.h>

#include "coverage_reference.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QPainterPath>

namespace column_fill_test {

using pm::chart::exactCoverage;
using pm::chart::fillExactCoverage;
using pm::chart::test::channelDiff;
using pm::chart::test::over;

constexpr QSize kSize(160, 90);
const QRectF kClip(4, 3, 150, 80);

// Volume-like columns: one per bar at 0.92 px, 0.7 of a bar wide but at least 1 px (so
// neighbours overlap), standing on a common floor; then histogram bars above and below a zero
// line, wider and at fractional tops.
std::vector<QRectF> scene() {
    std::vector<QRectF> rects;
    for (int i = 0; i < 150; ++i) {
        const double x = 6 + i * 0.92;
        const double top = 40 + 25 * std::sin(i * 0.37) + (i % 7) * 0.31;
        rects.emplace_back(x - 0.5, top, 1.0, 78 - top);
    }
    for (int i = 0; i < 40; ++i) {
        const double x = 10 + i * 3.45;
        const double v = 12 * std::cos(i * 0.5) + 0.27 * i;
        rects.emplace_back(x - 1.2, std::min(20.0, 20 - v), 2.4, std::max(1.0, std::fabs(v)));
    }
    // One reaching out of the clip on the left and one at the bottom right.
    rects.emplace_back(1.3, 10, 5.2, 4.6);
    rects.emplace_back(150.2, 70.4, 9, 20);
    return rects;
}

QImage canvasImage(double ratio, QRgb background) {
    QImage image(static_cast<int>(std::ceil(kSize.width() * ratio)),
                 static_cast<int>(std::ceil(kSize.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgba(background));
    return image;
}

struct Case {
    double ratio;
    QRgb background;
    QRgb color;
};

// The light and dark chart backgrounds with the translucent volume colours and an opaque
// histogram colour, at ratios 1, 1.5 and 2.
const Case kCases[] = {
    {1, 0xFFFFFFFF, 0x662E7D32}, {1.5, 0xFFFFFFFF, 0x66C62828}, {2, 0xFFFFFFFF, 0xFF26A69A},
    {1, 0xFF131722, 0x6626A69A}, {1.5, 0xFF131722, 0xFFEF5350}, {2, 0xFF131722, 0x66EF5350},
};

// Fills the rectangles in the case's colour over its background, clipped to kClip, and gives the
// largest channel difference of any device pixel from the union's exact coverage.
int worstDiffFromExactCoverage(const std::vector<QRectF>& rects, const Case& c) {
    QImage image = canvasImage(c.ratio, c.background);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(kClip);
        if (!fillExactCoverage(painter, rects, QColor::fromRgba(c.color), c.ratio)) {
            ADD_FAILURE() << "the rectangles were not filled by their coverage";
            return 255;
        }
    }
    const QRectF clip(
        QPointF(std::round(kClip.left() * c.ratio), std::round(kClip.top() * c.ratio)),
        QPointF(std::round(kClip.right() * c.ratio), std::round(kClip.bottom() * c.ratio)));
    std::vector<QRectF> device;
    for (const QRectF& r : rects) {
        device.push_back(
            QRectF(r.x() * c.ratio, r.y() * c.ratio, r.width() * c.ratio, r.height() * c.ratio) &
            clip);
    }
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = over(c.background, c.color, exactCoverage(device, x, y));
            worst = std::max(worst, channelDiff(image.pixel(x, y), expected));
        }
    }
    return worst;
}

TEST(ColumnFill, EachDevicePixelGetsTheColourAtTheUnionsExactCoverage) {
    const std::vector<QRectF> rects = scene();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " background " << std::hex
                                        << c.background << " colour " << c.color);
        EXPECT_LE(worstDiffFromExactCoverage(rects, c), 2);
    }
}

// Long horizontal lines over whole columns are blended row by row; where a vertical line
// crosses them, a line ends inside a column or two lines share a device row, column by column.
// Either way each pixel gets the union's exact coverage.
TEST(ColumnFill, LongLinesGetTheExactCoverageWhereverTheyMeet) {
    const std::vector<QRectF> rects{
        QRectF(3.3, 10, 147.4, 1), QRectF(3.3, 20.5, 147.4, 1), QRectF(8, 30.25, 120, 2.5),
        QRectF(80.5, 5, 1, 70),    QRectF(20, 40.2, 90, 0.3),   QRectF(30, 40.6, 90.7, 0.3),
        QRectF(0, 50.5, 160, 1),   QRectF(12.6, 60, 0.4, 12),   QRectF(5, 66.5, 100, 1),
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "ratio " << c.ratio << " colour " << std::hex << c.color);
        EXPECT_LE(worstDiffFromExactCoverage(rects, c), 2);
    }
}

// Where no two rectangles share a pixel Qt's antialiasing is the same picture, up to its own
// rounding of fractional edges (up to 5 of 255 at ratios 1.5 and 2 in this scene; the strict
// check is the exact reference above). Where rectangles share a pixel Qt adds their coverages
// (a darker seam), which the exact fill does not.
TEST(ColumnFill, MatchesQtsAntialiasedFillWhereRectanglesDoNotOverlap) {
    std::vector<QRectF> rects;
    for (int i = 0; i < 100; ++i) {
        const double x = 6.3 + i * 1.43;
        const double top = 30 + 20 * std::sin(i * 0.41) + (i % 5) * 0.23;
        rects.emplace_back(x, top, 0.71 + (i % 3) * 0.1, 75.6 - top);
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
        QImage fast = canvasImage(c.ratio, c.background);
        QImage qt = canvasImage(c.ratio, c.background);
        for (QImage* image : {&fast, &qt}) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(kClip);
            if (image == &fast) {
                ASSERT_TRUE(fillExactCoverage(painter, rects, QColor::fromRgba(c.color), c.ratio));
            } else {
                // The union as one antialiased path.
                QPainterPath path;
                path.setFillRule(Qt::WindingFill);
                for (const QRectF& r : rects) {
                    path.addRect(r);
                }
                painter.fillPath(path, QColor::fromRgba(c.color));
            }
        }
        int worst = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                worst = std::max(worst, channelDiff(fast.pixel(x, y), qt.pixel(x, y)));
            }
        }
        EXPECT_LE(worst, 6);
    }
}

TEST(ColumnFill, LeavesOtherCanvasesToThePainter) {
    const std::vector<QRectF> rects{QRectF(2, 2, 10, 10)};
    QImage image = canvasImage(1, 0xFFFFFFFF);
    QPainter painter(&image);
    painter.setOpacity(0.5);
    EXPECT_FALSE(fillExactCoverage(painter, rects, Qt::red, 1));
    painter.setOpacity(1);
    painter.translate(0.25, 0);
    EXPECT_FALSE(fillExactCoverage(painter, rects, Qt::red, 1));
    painter.resetTransform();
    EXPECT_FALSE(fillExactCoverage(painter, rects, Qt::red, 2));  // not the canvas's scale
    painter.end();
    EXPECT_EQ(image.pixel(5, 5), 0xFFFFFFFFu);

    QImage rgb(20, 20, QImage::Format_RGB32);
    QPainter other(&rgb);
    EXPECT_FALSE(fillExactCoverage(other, rects, Qt::red, 1));
}

TEST(ColumnFill, ExactCoverageCountsOverlapsOnce) {
    struct Row {
        std::vector<QRectF> rects;
        double coverage;
    };
    const Row rows[] = {
        {{QRectF(0, 0, 1, 1)}, 1},
        {{QRectF(0.5, 0, 2, 1)}, 0.5},
        {{QRectF(0, 0, 0.5, 1), QRectF(0.25, 0, 0.5, 1)}, 0.75},
        {{QRectF(0, 0, 1, 0.5), QRectF(0, 0, 0.5, 1)}, 0.75},
        {{QRectF(0.2, 0.2, 0.1, 0.1)}, 0.01},
        {{QRectF(1, 0, 1, 1)}, 0},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(exactCoverage(row.rects, 0, 0), row.coverage, 1e-12);
    }
}

}  // namespace column_fill_test
