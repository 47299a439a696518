#pragma once

// Lines stroked by the exact area their stroke covers in each device pixel, written straight
// into the canvas's image: a study line of a few device pixels goes down in one sweep over its
// columns instead of through Qt's stroker, which builds and rasterises an outline with curved
// joins for every piece of the line.
//
// The stroke of a run of points is the union of each segment's rectangle (the segment widened
// across by the pen, flat at its ends) and, where the run turns, the round join's sector on the
// outer side of the turn: the shape Qt's stroker outlines for a flat-capped, round-joined pen.
// Every pixel gets the share of its area inside that union, once however many of the pieces
// overlap there, so joins are exact.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <cstddef>
#include <vector>

namespace pm::chart {

// Pens up to this many device pixels wide take the coverage path; wider ones go to Qt.
inline constexpr double kCoverageStrokeMaxWidth = 3;

// A line's runs of points in the canvas's logical pixels, as a path of moves and lines would hold
// them, without building the path: a study line strokes straight from these. plain() tells when
// a path of the same moves and lines holds exactly these points (no point repeats the one before,
// every coordinate is near enough, every run has a line); otherwise the line goes through path().
class LineRuns {
  public:
    void moveTo(const QPointF& p) {
        starts_.push_back(points_.size());
        points_.push_back(p);
    }
    void lineTo(const QPointF& p) { points_.push_back(p); }
    // Empties the runs, keeping their storage.
    void clear() {
        points_.clear();
        starts_.clear();
    }
    bool plain() const;
    // The same moves and lines as a path.
    QPainterPath path() const;
    // Run k is points()[starts()[k]] up to the next run's start.
    const std::vector<QPointF>& points() const { return points_; }
    const std::vector<std::size_t>& starts() const { return starts_; }

  private:
    std::vector<QPointF> points_;
    std::vector<std::size_t> starts_;
};

// Strokes the path (moves and lines only, in the canvas's logical pixels) with the pen: a solid
// colour, flat caps, round joins, at most kCoverageStrokeMaxWidth device pixels wide and not
// cosmetic. All of the path's runs are one shape, blended once. Returns true when it drew;
// false, drawing nothing, when the pen, the path or the canvas (see coverage::targetOf) does not
// allow it, and the caller strokes through the painter.
bool strokeExactCoverage(QPainter& canvas, const QPainterPath& path, const QPen& pen, double ratio);
// The same for runs that are plain(): what the stroke of their path() draws.
bool strokeExactCoverage(QPainter& canvas, const LineRuns& runs, const QPen& pen, double ratio);

// The share (0..1) of each device pixel of `area` the stroke of `runs` (in device pixels) with
// a pen `width` device pixels wide covers, row by row: what strokeExactCoverage blends.
std::vector<double> strokeCoverage(const std::vector<std::vector<QPointF>>& runs, double width,
                                   const QRect& area);

}  // namespace pm::chart
