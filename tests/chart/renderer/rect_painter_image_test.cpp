// Candle bodies, hollow frames and wicks, volume candles, OHLC bars, high-low boxes, decimated
// columns and the column chart against the exact-coverage picture of the shapes the painters ask
// for, at ratios 1, 1.5 and 2 in a light and a dark theme. The shapes come from the same frame seen
// through the recording engine (a canvas that takes paths), the pixels from the series layer
// painted into an image.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>

#include "coverage_reference.h"
#include "type_frame.h"

namespace rect_painter_image_test {

using namespace pm::chart;
using namespace pm::chart::test;
namespace market = pm::market;
namespace core = pm::core;

ChartThemePtr darkTheme() {
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    theme->background = 0xFF131722;
    theme->up = 0xFF26A69A;
    theme->down = 0xFFEF5350;
    // Translucent bodies inside opaque borders.
    theme->upBody = 0x9926A69A;
    theme->downBody = 0x99EF5350;
    return theme;
}

// Small, so that the reference, worked out pixel by pixel, stays quick.
const QSize kImageSize(320, 180);

// Bars of uneven size, direction and volume, so bodies sit at fractional tops and widths.
std::shared_ptr<market::BarSeries> unevenBars(int count) {
    auto s = std::make_shared<market::BarSeries>();
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = open + 1.7 * std::sin(i * 0.73) + 0.3 * std::cos(i * 2.1);
        const double high = std::max(open, close) + 0.4 + (i % 3) * 0.21;
        const double low = std::min(open, close) - 0.3 - (i % 4) * 0.17;
        s->append(kStart + i * kMinute, {.open = open,
                                         .high = high,
                                         .low = low,
                                         .close = close,
                                         .volume = 5 + 40 * std::fabs(std::sin(i * 0.41))});
    }
    return s;
}

// The series layer alone over the theme's background, as the renderer records it.
QImage seriesImage(ChartController& c, double ratio) {
    ChartRenderer r(c);
    render(r, kImageSize, ratio);
    QImage image(static_cast<int>(std::ceil(kImageSize.width() * ratio)),
                 static_cast<int>(std::ceil(kImageSize.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgba(c.theme()->background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    r.recordLayer(ChartLayer::series, painter, QSizeF(kImageSize), ratio);
    return image;
}

// Rectangle k of a path of addRect calls (five elements each).
QRectF rectOf(const QPainterPath& path, int k) {
    const auto a = path.elementAt(5 * k);
    const auto b = path.elementAt(5 * k + 2);
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

// The in-pane fills the painters asked for: paths of rectangles (even-odd ones as frames:
// a rectangle inside the one before is its hole), rectangles, and horizontal and vertical
// lines of a flat pen that is not a hairline.
// Whatever else they drew in the pane (the last-price line) is left out of the comparison.
struct Expected {
    std::vector<CoverageFill> fills;
    std::vector<QRectF> skipped;
};

Expected expectedOf(const std::vector<Call>& calls, double ratio) {
    Expected e;
    for (const Call& call : calls) {
        if ((call.kind == Call::path || call.kind == Call::rects) && call.clipped) {
            CoverageFill fill{.color = call.brush.color().rgba()};
            const QPainterPath& path = call.shape;
            EXPECT_EQ(path.elementCount() % 5, 0) << "rectangles only";
            std::optional<QRectF> previous;
            for (int k = 0; k < path.elementCount() / 5; ++k) {
                const QRectF r = rectOf(path, k);
                const bool hole = call.kind == Call::path && path.fillRule() == Qt::OddEvenFill &&
                                  previous && previous->contains(r);
                (hole ? fill.holes : fill.rects).push_back(toDevice(r, ratio));
                previous = hole ? std::nullopt : std::optional(r);
            }
            e.fills.push_back(fill);
            continue;
        }
        const auto axisAligned = [](const QLineF& s) {
            return s.x1() == s.x2() || s.y1() == s.y2();
        };
        if (call.kind == Call::lines && call.clipped && !call.pen.isCosmetic() &&
            call.pen.capStyle() == Qt::FlatCap &&
            std::all_of(call.segments.begin(), call.segments.end(), axisAligned)) {
            CoverageFill fill{.color = call.pen.color().rgba()};
            const double h = call.pen.widthF() / 2;
            for (const QLineF& s : call.segments) {
                const QRectF line = QRectF(s.p1(), s.p2()).normalized();
                fill.rects.push_back(toDevice(
                    s.x1() == s.x2() ? line.adjusted(-h, 0, h, 0) : line.adjusted(0, -h, 0, h),
                    ratio));
            }
            e.fills.push_back(fill);
            continue;
        }
        if (call.kind == Call::lines) {
            QRectF box;
            for (const QLineF& s : call.segments) {
                box |= QRectF(s.p1(), s.p2()).normalized();
            }
            e.skipped.push_back(box.adjusted(-3, -3, 3, 3));
        }
    }
    return e;
}

struct Case {
    const char* name;
    ChartType type;
    double barWidth;
    std::function<void(ChartStyle&)> adjust;
    // Snapped frames and lines are checked at ratio 3 too, where they sit on whole device
    // pixels again.
    bool snapped = false;
};

const Case kCases[] = {
    {"candles", ChartType::candles, 7.3, [](ChartStyle&) {}},
    {"candle frames", ChartType::candles, 9.35, [](ChartStyle& s) { s.showBody = false; }},
    {"hollow candles", ChartType::hollowCandles, 8.6, [](ChartStyle& s) { s.showWicks = true; },
     true},
    {"volume candles", ChartType::volumeCandles, 6.7, [](ChartStyle& s) { s.showWicks = true; }},
    {"thin OHLC bars", ChartType::bars, 8.3, [](ChartStyle&) {}, true},
    {"OHLC bars", ChartType::bars, 21.4, [](ChartStyle& s) { s.thinBars = false; }},
    {"high-low boxes", ChartType::highLow, 5.45, [](ChartStyle& s) { s.highLowLabels = false; }},
    {"high-low outlines", ChartType::highLow, 11.2,
     [](ChartStyle& s) {
         s.highLowLabels = false;
         s.showBody = false;
     }},
    {"decimated columns", ChartType::candles, 0.43, [](ChartStyle&) {}},
    {"column chart", ChartType::columns, 7.3, [](ChartStyle&) {}},
    {"column chart by pixel", ChartType::columns, 0.43, [](ChartStyle&) {}},
};

TEST(RectPainterImage, FillsMatchTheExactCoverageOfTheirShapes) {
    for (const Case& k : kCases) {
        for (const ChartThemePtr& theme : {testTheme(), darkTheme()}) {
            for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
                if (ratio == 3 && !k.snapped) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << k.name << " at " << ratio << " on " << std::hex
                                                << theme->background);
                core::FakeClock clock{kStart};
                ChartController c{clock};
                c.setTheme(theme);
                c.setSeries(unevenBars(k.barWidth < 1 ? 800 : 60));
                auto style = styleOf(k.type);
                style->showWicks = false;
                k.adjust(*style);
                c.setStyle(style);
                setBarWidth(c, k.barWidth);

                const QImage image = seriesImage(c, ratio);
                const Expected expected = expectedOf(recordSeriesAt(c, ratio, kImageSize), ratio);
                ASSERT_FALSE(expected.fills.empty());
                const PlotGeometry geometry(QSizeF(kImageSize), *theme);
                const QRectF pane = toDevice(geometry.plot, ratio);
                const QRect clip(QPoint(qRound(pane.left()), qRound(pane.top())),
                                 QPoint(qRound(pane.right()) - 1, qRound(pane.bottom()) - 1));
                QImage reference(image.size(), QImage::Format_ARGB32);
                reference.fill(QColor::fromRgba(theme->background));
                blendReference(reference, expected.fills, clip);

                QImage skip(image.size(), QImage::Format_Grayscale8);
                skip.fill(0);
                {
                    QPainter mask(&skip);
                    for (const QRectF& r : expected.skipped) {
                        mask.fillRect(toDevice(r, ratio).toAlignedRect(), Qt::white);
                    }
                }
                int worst = 0;
                int compared = 0;
                for (int y = clip.top(); y <= clip.bottom(); ++y) {
                    const auto* painted = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                    const auto* wanted = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
                    const uchar* skipped = skip.constScanLine(y);
                    for (int x = clip.left(); x <= clip.right(); ++x) {
                        if (skipped[x] == 0) {
                            ++compared;
                            worst = std::max(worst, channelDiff(painted[x], wanted[x]));
                        }
                    }
                }
                EXPECT_GT(compared, clip.width() * clip.height() / 2);
                EXPECT_LE(worst, 2);
            }
        }
    }
}

}  // namespace rect_painter_image_test
