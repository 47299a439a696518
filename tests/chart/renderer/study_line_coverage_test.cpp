// Study lines wider than a device pixel and up to three are written by their exact coverage. Two
// things are checked: the coverage is the exact area of the stroke's shape in every pixel, at
// joins of every angle too (against each pixel clipped out of the pieces by hand); and a study
// line drawn that way shows the picture Qt's stroker gave it (stroked in column strips, as the
// study painter did), within a small tolerance, at ratios 1, 1.5 and 2 on the light and the dark
// background.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "chart/indicators_plugin.h"
#include "chart/renderer/line_coverage.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/render_frame.h"
#include "chart/renderer/study_frame_painter.h"
#include "chart/renderer/study_painter.h"
#include "render_support.h"

using namespace pm::chart;

namespace study_line_coverage_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- The exact reference: each pixel cut out of every convex piece of the stroke ---

using Polygon = std::vector<QPointF>;

// The part of a convex polygon on the inner side of the line a + t·(b − a) (left of a→b).
Polygon clipHalf(const Polygon& poly, QPointF a, QPointF b) {
    Polygon out;
    const auto side = [&](QPointF p) {
        return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
    };
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const QPointF p = poly[i];
        const QPointF q = poly[(i + 1) % poly.size()];
        const double sp = side(p);
        const double sq = side(q);
        if (sp >= 0) {
            out.push_back(p);
        }
        if ((sp >= 0) != (sq >= 0)) {
            out.push_back(p + (q - p) * (sp / (sp - sq)));
        }
    }
    return out;
}

// Counter-clockwise in y-down coordinates read as y-up: the winding clipHalf keeps inside.
Polygon oriented(Polygon poly) {
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const QPointF p = poly[i];
        const QPointF q = poly[(i + 1) % poly.size()];
        area += p.x() * q.y() - q.x() * p.y();
    }
    if (area < 0) {
        std::reverse(poly.begin(), poly.end());
    }
    return poly;
}

Polygon intersect(Polygon a, const Polygon& b) {
    const Polygon clip = oriented(b);
    for (std::size_t i = 0; i < clip.size() && !a.empty(); ++i) {
        a = clipHalf(a, clip[i], clip[(i + 1) % clip.size()]);
    }
    return a;
}

double areaOf(const Polygon& poly) {
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const QPointF p = poly[i];
        const QPointF q = poly[(i + 1) % poly.size()];
        area += p.x() * q.y() - q.x() * p.y();
    }
    return std::abs(area) / 2;
}

// The stroke's pieces: each segment's rectangle and, where the run turns, the sector on the
// outer side between the two segments' ends, as a fine fan (so the reference's arc is within
// 1e-3 px of the circle).
std::vector<Polygon> strokePieces(const std::vector<QPointF>& run, double width) {
    const double h = width / 2;
    std::vector<Polygon> pieces;
    std::optional<QPointF> previousDir;
    for (std::size_t i = 1; i < run.size(); ++i) {
        const QPointF d = run[i] - run[i - 1];
        const double length = std::hypot(d.x(), d.y());
        const QPointF dir = d / length;
        const QPointF n(-dir.y() * h, dir.x() * h);
        pieces.push_back(oriented({run[i - 1] + n, run[i] + n, run[i] - n, run[i - 1] - n}));
        if (previousDir) {
            const QPointF in = *previousDir;
            const double cross = in.x() * dir.y() - in.y() * dir.x();
            const double dot = in.x() * dir.x() + in.y() * dir.y();
            const double turn = cross > 0 ? 1 : -1;
            const double angle = turn * std::acos(std::clamp(dot, -1.0, 1.0));
            const double start = std::atan2(-turn * in.x(), -turn * -in.y());
            Polygon fan{run[i - 1]};
            constexpr int kSteps = 48;
            for (int k = 0; k <= kSteps; ++k) {
                const double a = start + angle * k / kSteps;
                fan.push_back(run[i - 1] + QPointF(std::cos(a), std::sin(a)) * h);
            }
            pieces.push_back(oriented(fan));
        }
        previousDir = dir;
    }
    return pieces;
}

// The union's area in one pixel, by inclusion and exclusion over the pieces that reach it.
double unionArea(const std::vector<Polygon>& pieces, int x, int y) {
    const Polygon pixel{QPointF(x, y), QPointF(x + 1, y), QPointF(x + 1, y + 1), QPointF(x, y + 1)};
    std::vector<Polygon> here;
    for (const Polygon& p : pieces) {
        Polygon cut = intersect(pixel, p);
        if (cut.size() >= 3 && areaOf(cut) > 0) {
            here.push_back(std::move(cut));
        }
    }
    double total = 0;
    const std::size_t n = here.size();
    for (std::size_t mask = 1; mask < (std::size_t{1} << n); ++mask) {
        Polygon common;
        int count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (mask & (std::size_t{1} << i)) {
                common = count == 0 ? here[i] : intersect(common, here[i]);
                ++count;
            }
        }
        const double area = common.size() >= 3 ? areaOf(common) : 0;
        total += (count % 2 == 1 ? 1 : -1) * area;
    }
    return total;
}

// --- The picture against Qt's stroke ---

const QSize kView(700, 260);
const PaneGeometry kPane{QRectF(0, 20, 620, 200), 0, 100};

using pm::chart::test::darkStudyTheme;

QImage blank(double ratio) {
    return pm::chart::test::blankImage(kView, ratio);
}

struct Scene {
    const char* name;
    ChartViewport viewport;
    LinePlot plot;
    // Its strokes never fold back over each other, so Qt's picture is exact away from joins.
    bool exactInQt = false;
};

double barX(const ChartViewport& v, int i) {
    return kPane.rect.right() - (v.rightEdge - i) * v.barWidth;
}

// The plot's lines grouped by colour as the study painter groups them, each colour stroked in
// column strips: the study line's picture before the coverage fill.
QImage throughQt(const ChartTheme& theme, const Scene& scene, double ratio) {
    const LinePlot& plot = scene.plot;
    const auto [first, last] = StudyPainting::screenBars(kPane, scene.viewport);
    std::vector<std::pair<Argb, QPainterPath>> paths;
    const auto pathOf = [&paths](Argb color) -> QPainterPath& {
        for (auto& [c, path] : paths) {
            if (c == color) {
                return path;
            }
        }
        return paths.emplace_back(color, QPainterPath()).second;
    };
    std::optional<QPointF> previous;
    std::optional<Argb> runColor;
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            previous.reset();
            runColor.reset();
            continue;
        }
        const QPointF p(barX(scene.viewport, i), kPane.valueToY(v));
        const std::optional<Argb> color = plot.colorAt(i - plot.offset, theme);
        if (previous && color) {
            QPainterPath& path = pathOf(*color);
            if (runColor != color) {
                path.moveTo(*previous);
            }
            if (plot.style == pm::market::PlotStyle::stepLine) {
                path.lineTo(p.x(), previous->y());
            }
            path.lineTo(p);
            runColor = color;
        } else {
            runColor.reset();
        }
        previous = p;
    }
    QImage image = blank(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(kPane.rect);
    for (const auto& [color, path] : paths) {
        const QPen pen(paint::colorOf(color), plot.width, Qt::SolidLine, Qt::FlatCap,
                       Qt::RoundJoin);
        paint::strokeInStrips(painter, path, pen, ratio, 16);
    }
    return image;
}

QImage painted(const ChartThemePtr& theme, const Scene& scene, double ratio) {
    LabelCache labels;
    QImage image = blank(ratio);
    const RenderFrame frame{.ratio = ratio,
                            .theme = theme,
                            .geometry = PlotGeometry(QSizeF(kView), *theme),
                            .viewport = scene.viewport,
                            .labels = &labels};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIndicatorFrame(painter, frame, *theme, kPane, IndicatorFrame{.plots = {scene.plot}});
    return image;
}

QImage over(const QImage& layer, std::uint32_t background) {
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(layer.devicePixelRatio());
    out.fill(QColor::fromRgba(background));
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), layer);
    return out;
}

struct Difference {
    int largest = 0;        // per channel, over the background
    int awayFromJoins = 0;  // the same, more than a pen and a half from every point of the line
    int darker = 0;         // how much more ink (alpha) a pixel has than in the reference
    long onlyInOne = 0;  // pixels inked (alpha above 24) in one picture and untouched in the other
    long inked = 0;      // pixels inked in the reference
    double inkReference = 0;
    double inkNew = 0;
};

// The line's points in device pixels (a step line's corners too), where Qt's joins are.
std::vector<QPointF> joinsOf(const Scene& scene, double ratio) {
    std::vector<QPointF> out;
    const auto [first, last] = StudyPainting::screenBars(kPane, scene.viewport);
    std::optional<double> previousY;
    for (int i = first; i <= last; ++i) {
        const double v = scene.plot.valueAt(i);
        if (std::isnan(v)) {
            previousY.reset();
            continue;
        }
        const double x = barX(scene.viewport, i) * ratio;
        const double y = kPane.valueToY(v) * ratio;
        if (previousY && scene.plot.style == pm::market::PlotStyle::stepLine) {
            out.emplace_back(x, *previousY);
        }
        out.emplace_back(x, y);
        previousY = y;
    }
    return out;
}

Difference compare(const QImage& reference, const QImage& fresh, std::uint32_t background,
                   const std::vector<QPointF>& joins, double reach) {
    Difference d;
    const QImage a = over(reference, background);
    const QImage b = over(fresh, background);
    std::vector<bool> nearJoin(static_cast<std::size_t>(a.width() * a.height()), false);
    for (const QPointF& j : joins) {
        for (int y = static_cast<int>(j.y() - reach); y <= j.y() + reach; ++y) {
            for (int x = static_cast<int>(j.x() - reach); x <= j.x() + reach; ++x) {
                if (x >= 0 && y >= 0 && x < a.width() && y < a.height() &&
                    std::hypot(x + 0.5 - j.x(), y + 0.5 - j.y()) <= reach) {
                    nearJoin[static_cast<std::size_t>(y * a.width() + x)] = true;
                }
            }
        }
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        const auto* ra = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = pm::chart::test::channelDiff(pa[x], pb[x]);
            d.largest = std::max(d.largest, diff);
            if (!nearJoin[static_cast<std::size_t>(y * a.width() + x)]) {
                d.awayFromJoins = std::max(d.awayFromJoins, diff);
            }
            const int ar = qAlpha(ra[x]);
            const int an = qAlpha(rb[x]);
            d.darker = std::max(d.darker, an - ar);
            d.inkReference += ar;
            d.inkNew += an;
            d.inked += ar > 8 ? 1 : 0;
            d.onlyInOne += (ar > 24 && an == 0) || (an > 24 && ar == 0) ? 1 : 0;
        }
    }
    return d;
}

LinePlot linePlot(std::vector<double> values, double width) {
    LinePlot plot;
    plot.values = std::make_shared<std::vector<double>>(std::move(values));
    plot.role = PlotColorRole::rsi;
    plot.width = width;
    return plot;
}

// Steep and shallow stretches, crossing pixel rows at every angle; spikes and a plateau.
std::vector<double> wave(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        double value = 50 + 35 * std::sin(i * 0.37) + 9 * std::sin(i * 2.3);
        if (i % 97 == 40) {
            value += 40;
        }
        if (i % 131 > 120) {
            value = 62.5;
        }
        v.push_back(value);
    }
    return v;
}

// A moving average's gentle bends: turns of a few degrees, no stretch overlapping another.
std::vector<double> gentle(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(50 + 30 * std::sin(i * 0.05) + 4 * std::sin(i * 0.31));
    }
    return v;
}

std::vector<Scene> scenes(double width) {
    std::vector<Scene> out;
    out.push_back(
        {"gentle", {.barWidth = 2.5, .rightEdge = 249}, linePlot(gentle(250), width), true});
    // 200 bars of 3.1 px, and 670 of 0.92 px (the 2,000-bar chart's spacing).
    out.push_back({"wide bars", {.barWidth = 3.1, .rightEdge = 199}, linePlot(wave(200), width)});
    out.push_back({"dense bars", {.barWidth = 0.92, .rightEdge = 669}, linePlot(wave(670), width)});
    Scene step{"step line", {.barWidth = 6.2, .rightEdge = 99}, linePlot(wave(100), width), true};
    step.plot.style = pm::market::PlotStyle::stepLine;
    out.push_back(step);
    // Runs broken by gaps, in three colours that take turns, one of them no colour at all.
    std::vector<double> gapped = wave(300);
    for (int i = 0; i < 300; i += 37) {
        gapped[static_cast<std::size_t>(i)] = kNaN;
    }
    Scene coloured{
        "colours and gaps", {.barWidth = 2.07, .rightEdge = 299}, linePlot(gapped, width)};
    auto colors = std::make_shared<std::vector<Argb>>();
    for (int i = 0; i < 300; ++i) {
        colors->push_back(i % 23 < 9 ? 0xFF26A69A : (i % 23 < 20 ? 0xCCEF5350 : 0));
    }
    coloured.plot.colors = colors;
    out.push_back(coloured);
    return out;
}

}  // namespace

TEST(StudyLineCoverage, CoverageIsTheStrokesExactAreaAtEveryJoin) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> step(-2.5, 2.5);
    for (const double width : {1.4, 2.1, 3.0}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        // A run with turns of every angle, a turn straight back, short segments and steps.
        std::vector<QPointF> run{QPointF(3.3, 10.2)};
        for (int i = 0; i < 28; ++i) {
            const QPointF last = run.back();
            QPointF next = last + QPointF(0.3 + std::abs(step(random)), 3 * step(random));
            if (i == 9) {
                next = last + QPointF(0, 4);  // straight down
            }
            if (i == 10) {
                next = last + QPointF(0, -2.5);  // and straight back up
            }
            if (i == 17) {
                next = last + QPointF(0.2, 0.05);  // shorter than the pen is wide
            }
            run.push_back(next);
        }
        const std::vector<QPointF> second{QPointF(5, 30), QPointF(14, 27), QPointF(22, 33)};
        const QRect area(0, 0, 44, 40);
        const std::vector<double> coverage = strokeCoverage({run, second}, width, area);
        std::vector<Polygon> pieces = strokePieces(run, width);
        const std::vector<Polygon> more = strokePieces(second, width);
        pieces.insert(pieces.end(), more.begin(), more.end());
        double worst = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const double exact = std::min(1.0, unionArea(pieces, x, y));
                const double got = coverage[static_cast<std::size_t>(y * area.width() + x)];
                worst = std::max(worst, std::abs(got - exact));
            }
        }
        // The joins' arcs are cut into chords that stay within 0.02 px of the circle (the
        // reference's within 1e-3): everything else is exact to rounding.
        EXPECT_LT(worst, 2.0 / 255);
    }
}

// Where Qt's stroke is the exact area of the line's shape, that is away from its joins (within a
// pen and a half of a point) on lines that do not fold back over themselves, the pictures agree
// within a few levels. Qt's picture is not exact elsewhere, and the tolerances there say how:
// at a round join its outline goes round the joint and counts the area it overlaps twice (up to
// about 0.4 px² of extra ink in the one or two pixels on the inner side of every turn, a dark
// dot), steep zigzags whose strokes overlap are counted twice too, and it flattens a join's arc
// into coarse chords (so the exact arc has a little more ink at the outer corner of a sharp turn).
// The shape is the same everywhere: no pixel is inked in one picture and blank in the other.
TEST(StudyLineCoverage, StudyLinesShowQtsStrokeWhereItIsExact) {
    for (const ChartThemePtr& theme : {pm::chart::test::testTheme(), darkStudyTheme()}) {
        for (const double ratio : {1.0, 1.5, 2.0}) {
            // The built-in 1.4 px, and lines of 2 and 3 device pixels.
            for (const double width : {1.4, 2.0 / ratio, 3.0 / ratio}) {
                for (const Scene& scene : scenes(width)) {
                    SCOPED_TRACE(testing::Message()
                                 << scene.name << " width " << width << " ratio " << ratio
                                 << " background " << std::hex << theme->background);
                    const QImage fresh = painted(theme, scene, ratio);
                    const QImage reference = throughQt(*theme, scene, ratio);
                    const double reach = width * ratio / 2 + 1.5;
                    const Difference d =
                        compare(reference, fresh, theme->background, joinsOf(scene, ratio), reach);
                    ASSERT_GT(d.inked, 1000) << "the line is drawn";
                    EXPECT_EQ(d.onlyInOne, 0);
                    if (scene.exactInQt) {
                        EXPECT_LE(d.awayFromJoins, 6);
                    }
                    EXPECT_LE(d.darker, 40) << "only the exact arcs add ink";
                    EXPECT_LE(d.inkNew, d.inkReference * 1.001);
                    EXPECT_GE(d.inkNew, d.inkReference * 0.97);
                }
            }
        }
    }
}

TEST(StudyLineCoverage, WiderLinesAndOtherCanvasesStayWithQt) {
    const ChartThemePtr theme = pm::chart::test::testTheme();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        // Four device pixels wide.
        const Scene scene = scenes(4 / ratio).front();
        EXPECT_TRUE(painted(theme, scene, ratio) == throughQt(*theme, scene, ratio));
    }
    // A canvas that is not a premultiplied image draws through the painter.
    QImage image(kView, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(10, 10);
        p.lineTo(80, 40);
        return p;
    }();
    const QPen pen(Qt::black, 1.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    EXPECT_FALSE(strokeExactCoverage(painter, path, pen, 1));
}

// A line's runs call themselves plain only where a path of the same moves and lines holds
// exactly their points (a path drops a point equal to the one before and anything not finite),
// and plain runs then stroke as that path does.
TEST(StudyLineCoverage, PlainRunsStrokeAsTheirPath) {
    struct Case {
        const char* name;
        std::vector<std::vector<QPointF>> runs;
        bool plain;
    };
    const std::vector<Case> cases{
        {"two runs", {{{10, 10}, {30, 60}, {50, 20}}, {{60, 40}, {90, 45}, {120, 90}}}, true},
        {"a step back and forth", {{{10, 10}, {30, 60}, {10, 10}, {30, 60.5}}}, true},
        {"a repeated point", {{{10, 10}, {30, 60}, {30, 60}, {50, 20}}}, false},
        {"a point a hair from the one before", {{{10, 10}, {30, 60}, {30 + 1e-12, 60}}}, false},
        {"a move with no line", {{{10, 10}, {30, 60}}, {{40, 40}}}, false},
        {"a point far out", {{{10, 10}, {2e6, 60}}}, false},
        {"a point not finite", {{{10, 10}, {30, std::numeric_limits<double>::infinity()}}}, false},
    };
    const QPen pen(Qt::black, 1.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRuns runs;
        for (const std::vector<QPointF>& run : c.runs) {
            runs.moveTo(run.front());
            for (std::size_t i = 1; i < run.size(); ++i) {
                runs.lineTo(run[i]);
            }
        }
        EXPECT_EQ(runs.plain(), c.plain);
        if (!runs.plain()) {
            continue;
        }
        const QPainterPath path = runs.path();
        ASSERT_EQ(path.elementCount(), std::ssize(runs.points()));
        std::size_t run = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool starts = run < runs.starts().size() && runs.starts()[run] == at;
            run += starts ? 1 : 0;
            EXPECT_EQ(path.elementAt(i).isMoveTo(), starts);
            EXPECT_EQ(path.elementAt(i).x, runs.points()[at].x());
            EXPECT_EQ(path.elementAt(i).y, runs.points()[at].y());
        }
        for (const double ratio : {1.0, 2.0}) {
            QImage fromRuns = blank(ratio);
            QImage fromPath = blank(ratio);
            {
                QPainter painter(&fromRuns);
                EXPECT_TRUE(strokeExactCoverage(painter, runs, pen, ratio));
            }
            {
                QPainter painter(&fromPath);
                EXPECT_TRUE(strokeExactCoverage(painter, path, pen, ratio));
            }
            EXPECT_TRUE(fromRuns == fromPath) << "ratio " << ratio;
        }
    }
}

}  // namespace study_line_coverage_test
