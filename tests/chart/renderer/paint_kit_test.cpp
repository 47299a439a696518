// The shared drawing helpers: a shape kind drawn in pieces must put down exactly the pixels of
// the single path, translucent and antialiased, at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <vector>

#include "chart/renderer/paint_kit.h"

using pm::chart::paint::PathPieces;

namespace {

// The size is in device pixels while draw works in logical ones, so at ratio 1.25 the image is
// 1500 by 150 and the drawing space stays 1200 by 120. Both renderings in a comparison start from
// the same opaque white.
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
    // Half transparency exposes a pixel painted twice: over white the red channel goes from 255 to
    // about 150 after one coat and to about 98 after two.
    const QColor translucent = QColor::fromRgba(0x802E7D32);
    // Items less than a pixel apart: some gaps hold a pixel boundary and may start a piece,
    // others do not.
    for (const double ratio : {1.0, 2.0, 1.25}) {
        for (const bool strokes : {false, true}) {
            // Pieces and single path need the same fill rule, or they would differ for reasons
            // that have nothing to do with the cutting.
            PathPieces pieces(4, ratio, strokes ? Qt::WindingFill : Qt::OddEvenFill);
            QPainterPath single;
            single.setFillRule(strokes ? Qt::WindingFill : Qt::OddEvenFill);
            const QPen pen(translucent, 1.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            for (int i = 0; i < 240; ++i) {
                const double x = 3.1 + i * (strokes ? 4.93 : 2.37);
                const double y = 20 + (i % 3) * 3;  // neighbours share rows
                // Each item goes into both paths by the same code. The null entry stands for the
                // piece, so next() is called once per item, with the item's horizontal extent.
                for (QPainterPath* path : {&single, static_cast<QPainterPath*>(nullptr)}) {
                    // For strokes the reach is 2.1, more than the 0.8 radius plus half the pen,
                    // 1.45. The gap between extents is then 4.93 - 4.2 = 0.73, and for fills 2.37
                    // - 1.8 = 0.57. At ratio 2 these become 1.46 and 1.14 device pixels, so there
                    // every gap holds a pixel boundary.
                    const double reach = strokes ? 0.8 + 1.3 : 0.9;
                    QPainterPath& target = path ? *path : pieces.next(x - reach, x + reach);
                    if (strokes) {
                        target.addEllipse(QPointF(x, y), 0.8, 0.8);
                    } else {
                        target.addRect(QRectF(x - 0.9, y, 1.8, 9));
                        // It lies inside the first rectangle, so the odd-even rule counts it twice
                        // and leaves it empty. Under the winding rule it would be filled, as both
                        // rectangles run the same way round.
                        target.addRect(QRectF(x - 0.5, y + 2, 1, 3));  // a hole
                    }
                }
            }
            // With one piece the comparison below would hold without testing any cut.
            ASSERT_GT(pieces.pieces().size(), 10u) << ratio << " " << strokes;
            const QImage whole = render(ratio, [&](QPainter& p) {
                strokes ? p.strokePath(single, pen) : p.fillPath(single, translucent);
            });
            const QImage cut = render(ratio, [&](QPainter& p) {
                strokes ? pieces.stroke(p, pen) : pieces.fill(p, translucent);
            });
            // QImage equality has no tolerance: one channel off by one in a single pixel fails.
            EXPECT_EQ(whole, cut) << "ratio " << ratio << (strokes ? " strokes" : " fills");
        }
    }
}

TEST(PaintKit, ColumnStripsPutDownThePixelsOfTheSinglePath) {
    const QColor translucent = QColor::fromRgba(0x802E7D32);
    for (const double ratio : {1.0, 2.0, 1.25}) {
        for (const double step : {0.93, 4.3}) {
            // A zigzag with a step, a break and a run that starts where another colour left
            // off; points closer than a pixel at the small step.
            QPainterPath line;
            struct Quad {
                QPointF a, b, c, d;
            };
            std::vector<Quad> quads;
            for (int i = 0; i * step < 1150; ++i) {
                const double x = 5.3 + i * step;
                const double y = 40 + 25 * std::sin(i * 0.7) + (i % 5 == 0 ? 8 : 0);
                // The break is reached only at step 0.93, which gives 1237 points; step 4.3 ends
                // after 268. Two moves in a row leave point 300 without a segment on either side.
                if (i == 0 || i == 300 || i == 301) {
                    line.moveTo(x, y);
                } else {
                    if (i % 9 == 0) {
                        // Going level to the new x first makes the following line vertical, which
                        // gives a segment without horizontal extent.
                        line.lineTo(x, line.currentPosition().y());
                    }
                    line.lineTo(x, y);
                }
                const double next = x + step;
                // The right edge leaves out the lift of 8 that every fifth point gets, so
                // neighbouring quads meet at the same x but not always at the same height.
                const double ny = 40 + 25 * std::sin((i + 1) * 0.7);
                quads.push_back({QPointF(x, y - 10), QPointF(next, ny - 10), QPointF(next, ny + 12),
                                 QPointF(x, y + 12)});
            }
            for (const double width : {1.0, 3.0}) {
                const QPen pen(translucent, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
                const QImage whole = render(ratio, [&](QPainter& p) { p.strokePath(line, pen); });
                const QImage cut = render(ratio, [&](QPainter& p) {
                    pm::chart::paint::strokeInStrips(p, line, pen, ratio, 16);
                });
                EXPECT_EQ(whole, cut)
                    << "ratio " << ratio << " step " << step << " width " << width;
            }
            QPainterPath single;
            // All quads run the same way round, so the winding rule paints their union, and a
            // sliver of overlap from rounding x leaves no hole.
            single.setFillRule(Qt::WindingFill);
            for (const Quad& q : quads) {
                single.moveTo(q.a);
                single.lineTo(q.b);
                single.lineTo(q.c);
                single.lineTo(q.d);
                single.closeSubpath();
            }
            int strips = 0;
            const QImage whole =
                render(ratio, [&](QPainter& p) { p.fillPath(single, translucent); });
            const QImage cut = render(ratio, [&](QPainter& p) {
                // Corners a and d share the left x, b and c the right one, so these two values
                // bound the whole quad.
                const auto extent = [&](int i) {
                    return std::pair(quads[i].a.x(), quads[i].b.x());
                };
                pm::chart::paint::inColumnStrips(
                    p, static_cast<int>(quads.size()), ratio, 1, 16, extent,
                    [&](int first, int last) {
                        QPainterPath piece;
                        piece.setFillRule(Qt::WindingFill);
                        for (int i = first; i < last; ++i) {
                            // addPolygon leaves its outline open; closing it gives the piece the
                            // same subpaths as the single path.
                            piece.addPolygon(
                                QPolygonF({quads[i].a, quads[i].b, quads[i].c, quads[i].d}));
                            piece.closeSubpath();
                        }
                        // Each strip is a fill of its own, so a pixel column touched by two strips
                        // would be blended twice and show up in the comparison.
                        p.fillPath(piece, translucent);
                        ++strips;
                    });
            });
            EXPECT_GT(strips, 10) << ratio << " " << step;
            EXPECT_EQ(whole, cut) << "fills at ratio " << ratio << " step " << step;
        }
    }
}

TEST(PaintKit, RectStripsPutDownThePixelsOfTheSinglePath) {
    // Bars closer than, as wide as and wider than a pixel, overlapping their neighbours, on
    // pixel boundaries and off them, over an uneven ground, with and without a clip off the
    // pixel grid; each is cut to its strips instead of clipped.
    const QColor translucent = QColor::fromRgba(0x9A26A680);
    for (const double ratio : {1.0, 2.0, 1.5, 1.25}) {
        for (const double step : {0.5, 0.93, 1.0, 4.3}) {
            for (const double width : {1.0, 1.7, 3.0}) {
                // Runs of bars three pixels apart share no pixel, so each run's own path
                // stands for the single path and the reference stays quick to draw.
                std::vector<QRectF> bars;
                std::vector<QPainterPath> runs;
                double x = 5;
                for (int i = 0; x < 600; ++i) {
                    if (i % 24 == 0) {
                        // The first bar opens the first run, so runs.back() below is always valid.
                        // The winding rule makes overlapping bars within a run count once.
                        runs.emplace_back().setFillRule(Qt::WindingFill);
                        x += 3 + width;
                    }
                    x += step;
                    // Here x is the bar's centre, and rounding moves it by at most 0.5, the
                    // smallest step, so left edges never run backwards but may coincide. At step
                    // 0.5 and width 1, the first centre 9.5 rounds to 10 and the second is 10, so
                    // both bars start at 9.5: mid-pixel at ratio 1, on a boundary at ratio 2.
                    const double left = (i % 7 == 0 ? std::round(x) : x) - width / 2;
                    // Heights run from 10.17 to about 100.33 and jump between neighbours: 10.17,
                    // 47.65, 85.13, 31.44. Overlapping bars therefore have tops at different rows.
                    const double height = 10.17 + (i * 37 % 90) * 1.013;
                    bars.emplace_back(left, 110 - height, width, height);
                    runs.back().addRect(bars.back());
                }
                for (const bool clipped : {false, true}) {
                    const auto draw = [&](bool inStrips) {
                        return render(ratio, [&](QPainter& p) {
                            // The stripes are painted before the clip is set, so they cover the
                            // full height in both cases.
                            for (int y = 0; y < 120; y += 3) {
                                p.fillRect(QRectF(0, y, 1200, 1.5), QColor::fromRgba(0x40FF9800));
                            }
                            if (clipped) {
                                // The lower edge at 101.05 cuts the foot of the bars, which all
                                // stand on 110, and the upper edge at 20.6 cuts the tallest ones.
                                p.setClipRect(QRectF(10.3, 20.6, 1000.2, 80.45));
                            }
                            if (inStrips) {
                                pm::chart::paint::fillRectsInStrips(p, bars, translucent, ratio, 8);
                            } else {
                                for (const QPainterPath& run : runs) {
                                    p.fillPath(run, translucent);
                                }
                            }
                        });
                    };
                    EXPECT_EQ(draw(false), draw(true))
                        << "ratio " << ratio << " step " << step << " width " << width
                        << " clipped " << clipped;
                }
            }
        }
    }
}

TEST(PaintKit, AxisLinesPutDownThePixelsOfTheLine) {
    // Lines on pixel centres (odd ratios) and pixel edges (even ratios), crossing each other,
    // over a translucent and uneven ground, with and without a clip off the pixel grid.
    for (const double ratio : {1.0, 2.0, 3.0, 1.5}) {
        // The pen is a whole number of device pixels wide, at least one: ratio 1.5 rounds to 2
        // pixels, or 1.33 logical units.
        const double width = std::max(std::round(ratio), 1.0) / ratio;
        // Takes 28.3 to 28.5 at ratio 1 (a pixel centre) and at ratio 2 (device edge 57). Ratio
        // 1.5 also gets the half: 42.45 becomes 42.5, so the 2 pixel pen covers 41.5 to 43.5 and
        // both its borders are half-covered pixels.
        const auto crisp = [ratio](double v) {
            const double d = std::round(v * ratio);
            return static_cast<int>(std::round(ratio)) % 2 == 1 || ratio < 2 ? (d + 0.5) / ratio
                                                                             : d / ratio;
        };
        for (const QRgb color : {0xFF2A2E39u, 0x80EF5350u, 0x1F787B86u}) {
            for (const bool clipped : {false, true}) {
                const auto draw = [&](bool asAxisLines) {
                    QImage image(static_cast<int>(600 * ratio), static_cast<int>(200 * ratio),
                                 QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    // The loops run over device pixels and write every one, so the image needs no
                    // fill first.
                    for (int y = 0; y < image.height(); ++y) {
                        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                        for (int x = 0; x < image.width(); ++x) {
                            // The format stores colours multiplied by alpha, so the plain values
                            // must be converted. Alpha varies from 0 to 255, which also tests how
                            // the result's own alpha is blended.
                            row[x] = qPremultiply(
                                qRgba(x * 7 % 256, y * 13 % 256, (x + y) % 256, (x * y) % 256));
                        }
                    }
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    if (clipped) {
                        // The lines at i = 0, near x 3 and y 5, lie wholly outside this clip and
                        // must leave no mark; the others lose both ends.
                        p.setClipRect(QRectF(10.3, 20.6, 500.2, 150.45));
                    }
                    // The helper is handed only the painter and two points, so colour and width
                    // reach it through this pen.
                    p.setPen(QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::FlatCap,
                                  Qt::MiterJoin));
                    for (int i = 0; i < 8; ++i) {
                        const double y = crisp(5 + i * 23.3);
                        const double x = crisp(3 + i * 71.7);
                        const QLineF across(0, y, 560, y);
                        const QLineF down(x, 0, x, 190);
                        // Lines are drawn one by one, so a crossing is blended twice in both
                        // renderings; the order has to be the same for them to match.
                        for (const QLineF& line : {across, down}) {
                            asAxisLines ? pm::chart::paint::drawAxisLine(p, line.p1(), line.p2())
                                        : p.drawLine(line);
                        }
                    }
                    return image;
                };
                EXPECT_EQ(draw(false), draw(true)) << "ratio " << ratio << " colour " << std::hex
                                                   << color << " clipped " << clipped;
            }
        }
    }
}
