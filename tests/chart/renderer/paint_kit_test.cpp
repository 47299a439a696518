// The shared drawing helpers: a shape kind drawn in pieces must put down exactly the pixels of
// the single path, translucent and antialiased, at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "chart/renderer/paint_kit.h"

using pm::chart::paint::PathPieces;

namespace {

QImage render(double ratio, const std::function<void(QPainter&)>& draw) {
    QImage image(static_cast<int>(1200 * ratio), static_cast<int>(120 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

}  // namespace

TEST(PaintKit, PathPiecesPutDownThePixelsOfTheSinglePath) {
    const QColor translucent = QColor::fromRgba(0x802E7D32);
    // Items less than a pixel apart: some gaps hold a pixel boundary and may start a piece,
    // others do not.
    for (const double ratio : {1.0, 2.0, 1.25}) {
        for (const bool strokes : {false, true}) {
            PathPieces pieces(4, ratio, strokes ? Qt::WindingFill : Qt::OddEvenFill);
            QPainterPath single;
            single.setFillRule(strokes ? Qt::WindingFill : Qt::OddEvenFill);
            const QPen pen(translucent, 1.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            for (int i = 0; i < 240; ++i) {
                const double x = 3.1 + i * (strokes ? 4.93 : 2.37);
                const double y = 20 + (i % 3) * 3;  // neighbours share rows
                for (QPainterPath* path : {&single, static_cast<QPainterPath*>(nullptr)}) {
                    const double reach = strokes ? 0.8 + 1.3 : 0.9;
                    QPainterPath& target = path ? *path : pieces.next(x - reach, x + reach);
                    if (strokes) {
                        target.addEllipse(QPointF(x, y), 0.8, 0.8);
                    } else {
                        target.addRect(QRectF(x - 0.9, y, 1.8, 9));
                        target.addRect(QRectF(x - 0.5, y + 2, 1, 3));  // a hole
                    }
                }
            }
            ASSERT_GT(pieces.pieces().size(), 10u) << ratio << " " << strokes;
            const QImage whole = render(ratio, [&](QPainter& p) {
                strokes ? p.strokePath(single, pen) : p.fillPath(single, translucent);
            });
            const QImage cut = render(ratio, [&](QPainter& p) {
                strokes ? pieces.stroke(p, pen) : pieces.fill(p, translucent);
            });
            EXPECT_EQ(whole, cut) << "ratio " << ratio << (strokes ? " strokes" : " fills");
        }
    }
}
