#include "chart/renderer/line_coverage.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "chart/renderer/coverage_target.h"
#include "chart/renderer/stroke_sweep.h"

namespace pm::chart {

namespace {

using line_coverage::Point;

// What a thread strokes its lines with, kept for its next line: a frame strokes many lines,
// and growing these again for each one cost more than the sweep of some of them. Per thread,
// since layers are recorded on the pool's threads as well as the GUI thread.
struct StrokeBuffers {
    line_coverage::StrokeSweep sweep{1, QRect()};
    // The path's runs; the first `count` hold this line's.
    std::vector<std::vector<Point>> runs;
    std::size_t count = 0;
};

// The path's runs in device pixels into `buffers`; false when it holds anything but moves and
// lines.
bool runsOf(const QPainterPath& path, double ratio, StrokeBuffers& buffers) {
    auto& runs = buffers.runs;
    std::size_t& count = buffers.count;
    count = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (count == runs.size()) {
                runs.emplace_back();
            }
            runs[count++].clear();
        } else if (!e.isLineTo() || count == 0) {
            return false;
        }
        runs[count - 1].push_back({e.x * ratio, e.y * ratio});
    }
    return true;
}

// Blends the pen's colour into the image at each pixel's coverage.
class BlendColumns : public line_coverage::ColumnSink {
  public:
    BlendColumns(QImage& image, const QColor& color)
        : bits_(reinterpret_cast<std::uint32_t*>(image.bits())),
          stride_(image.bytesPerLine() / 4),
          blend_(qPremultiply(color.rgba())) {}

    void column(int x, int firstRow, const double* coverage, int rows) override {
        std::uint32_t* pixel = bits_ + firstRow * stride_ + x;
        for (int k = 0; k < rows; ++k, pixel += stride_) {
            blend_.blend(pixel, 1, stride_, coverage[k]);
        }
    }

  private:
    std::uint32_t* bits_;
    qsizetype stride_;
    coverage::Blend blend_;
};

class CollectColumns : public line_coverage::ColumnSink {
  public:
    explicit CollectColumns(const QRect& area)
        : area_(area),
          coverage_(static_cast<std::size_t>(std::max(0, area.width() * area.height())), 0.0) {}

    void column(int x, int firstRow, const double* coverage, int rows) override {
        for (int k = 0; k < rows; ++k) {
            const int y = firstRow + k;
            coverage_[static_cast<std::size_t>((y - area_.top()) * area_.width() +
                                               (x - area_.left()))] = coverage[k];
        }
    }

    std::vector<double> take() { return std::move(coverage_); }

  private:
    QRect area_;
    std::vector<double> coverage_;
};

}  // namespace

bool strokeExactCoverage(QPainter& canvas, const QPainterPath& path, const QPen& pen,
                         double ratio) {
    const double width = pen.widthF() * ratio;
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap ||
        pen.joinStyle() != Qt::RoundJoin || pen.isCosmetic() ||
        pen.brush().style() != Qt::SolidPattern || !(width > 0) ||
        width > kCoverageStrokeMaxWidth) {
        return false;
    }
    const std::optional<coverage::Target> target = coverage::targetOf(canvas, ratio);
    if (!target) {
        return false;
    }
    thread_local StrokeBuffers buffers;
    if (!runsOf(path, ratio, buffers)) {
        return false;
    }
    line_coverage::StrokeSweep& stroke = buffers.sweep;
    stroke.reset(width, target->area);
    for (std::size_t i = 0; i < buffers.count; ++i) {
        if (!stroke.addRun(buffers.runs[i])) {
            return false;
        }
    }
    if (stroke.densest() > line_coverage::StrokeSweep::kMostPiecesPerColumn) {
        return false;
    }
    BlendColumns blend(*target->image, pen.color());
    stroke.sweep(blend);
    return true;
}

std::vector<double> strokeCoverage(const std::vector<std::vector<QPointF>>& runs, double width,
                                   const QRect& area) {
    line_coverage::StrokeSweep stroke(width, area);
    for (const auto& run : runs) {
        std::vector<Point> points;
        points.reserve(run.size());
        for (const QPointF& p : run) {
            points.push_back({p.x(), p.y()});
        }
        stroke.addRun(points);
    }
    CollectColumns out(area);
    stroke.sweep(out);
    return out.take();
}

}  // namespace pm::chart
