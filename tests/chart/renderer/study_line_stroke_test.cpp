// A study line of one device pixel goes down in one cosmetic stroke: it must put down the pixels
// of the stroke in column strips that it replaces (within 2/255 per channel), at fractional and
// whole ratios, on a light and a dark background. The reference is that old stroke rather than
// the line's exact area: a line this thin was already drawn by Qt's cosmetic stroker, and the
// picture must not change.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>
#include <vector>

#include "chart/indicators_plugin.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/render_frame.h"
#include "chart/renderer/study_frame_painter.h"
#include "chart/renderer/study_painter.h"
#include "render_support.h"

using namespace pm::chart;

namespace study_line_stroke_test {

namespace {

const QSize kView(700, 260);
const PaneGeometry kPane{QRectF(0, 20, 620, 200), 0, 100};
// 200 bars of 3.1 px, the newest at the pane's right edge.
const ChartViewport kViewport{.barWidth = 3.1, .rightEdge = 199};

// Steep and shallow stretches, crossing pixel rows at every angle.
std::vector<double> wave() {
    std::vector<double> v;
    for (int i = 0; i < 200; ++i) {
        v.push_back(50 + 35 * std::sin(i * 0.37) + 9 * std::sin(i * 2.3));
    }
    return v;
}

using pm::chart::test::darkStudyTheme;

QImage blank(double ratio) {
    return pm::chart::test::blankImage(kView, ratio);
}

// The line as the study painter draws it now.
QImage painted(const ChartThemePtr& theme, const LinePlot& plot, double ratio, LabelCache& labels) {
    QImage image = blank(ratio);
    const RenderFrame frame{.ratio = ratio,
                            .theme = theme,
                            .geometry = PlotGeometry(QSizeF(kView), *theme),
                            .viewport = kViewport,
                            .labels = &labels};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIndicatorFrame(painter, frame, *theme, kPane, IndicatorFrame{.plots = {plot}});
    return image;
}

// The same line stroked with a pen of its logical width in column strips, the way every study
// line was drawn before.
QImage inStrips(const ChartTheme& theme, const LinePlot& plot, double ratio) {
    QImage image = blank(ratio);
    const auto [first, last] = StudyPainting::screenBars(kPane, kViewport);
    QPainterPath path;
    for (int i = std::max(first, 0); i <= std::min(last, 199); ++i) {
        const QPointF p(kPane.rect.right() - (kViewport.rightEdge - i) * kViewport.barWidth,
                        kPane.valueToY(plot.valueAt(i)));
        if (path.elementCount() == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(kPane.rect);
    const QPen pen(paint::colorOf(roleColor(plot.role, theme)), plot.width, Qt::SolidLine,
                   Qt::FlatCap, Qt::RoundJoin);
    paint::strokeInStrips(painter, path, pen, ratio, 16);
    return image;
}

QImage over(const QImage& layer, std::uint32_t background) {
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor::fromRgba(background));
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), layer);
    return out;
}

struct Difference {
    int largest = 0;    // per channel, over the background
    int onlyInOne = 0;  // pixels inked (alpha above 8) in one picture and untouched in the other
    long inked = 0;     // pixels inked in the reference
    long inkReference = 0;
    long inkNew = 0;
};

Difference compare(const QImage& reference, const QImage& fresh, std::uint32_t background) {
    Difference d;
    const QImage a = over(reference, background);
    const QImage b = over(fresh, background);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)),
                                  std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            const int ar = qAlpha(reference.pixel(x, y));
            const int an = qAlpha(fresh.pixel(x, y));
            d.inkReference += ar;
            d.inkNew += an;
            d.inked += ar > 8 ? 1 : 0;
            d.onlyInOne += (ar > 8 && an == 0) || (an > 8 && ar == 0) ? 1 : 0;
        }
    }
    return d;
}

}  // namespace

TEST(StudyLineStroke, OneDevicePixelLineCoversTheStripStrokesPixels) {
    for (const ChartThemePtr& theme : {pm::chart::test::testTheme(), darkStudyTheme()}) {
        for (const double ratio : {1.0, 1.5, 2.0}) {
            LinePlot plot;
            plot.values = std::make_shared<std::vector<double>>(wave());
            plot.role = PlotColorRole::rsi;
            plot.width = 1 / ratio;
            LabelCache labels;
            const QImage fresh = painted(theme, plot, ratio, labels);
            const QImage reference = inStrips(*theme, plot, ratio);
            const Difference d = compare(reference, fresh, theme->background);
            SCOPED_TRACE(testing::Message()
                         << "ratio " << ratio << " background " << std::hex << theme->background);
            ASSERT_GT(d.inked, 1000) << "the line is drawn";
            EXPECT_LE(d.largest, 2);
            EXPECT_EQ(d.onlyInOne, 0);
            EXPECT_NEAR(static_cast<double>(d.inkNew), static_cast<double>(d.inkReference),
                        0.005 * static_cast<double>(d.inkReference));
        }
    }
}

}  // namespace study_line_stroke_test
