#include "chart/renderer/line_coverage.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

StrokeBuffers& threadBuffers() {
    thread_local StrokeBuffers buffers;
    return buffers;
}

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

// The runs in device pixels into `buffers`, as runsOf() reads them from their path.
void runsOf(const LineRuns& line, double ratio, StrokeBuffers& buffers) {
    const std::vector<QPointF>& points = line.points();
    const std::vector<std::size_t>& starts = line.starts();
    auto& runs = buffers.runs;
    if (runs.size() < starts.size()) {
        runs.resize(starts.size());
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : points.size();
        std::vector<Point>& run = runs[k];
        run.clear();
        for (std::size_t i = starts[k]; i < end; ++i) {
            run.push_back({points[i].x() * ratio, points[i].y() * ratio});
        }
    }
    buffers.count = starts.size();
}

// Blends the pen's colour into the image at each pixel's coverage.
class BlendColumns : public line_coverage::ColumnSink {
  public:
    BlendColumns(QImage& image, const QColor& color)
        : bits_(reinterpret_cast<std::uint32_t*>(image.bits())),
          stride_(image.bytesPerLine() / 4),
          color_(qPremultiply(color.rgba())),
          blend_(color_) {}

    void column(int x, int firstRow, const double* coverage, int rows) override {
        std::uint32_t* pixel = bits_ + firstRow * stride_ + x;
        int k = 0;
#if defined(__SSE2__)
        // Two rows at a time, each at its own coverage, with the byte multiplies of Blend in
        // 16-bit lanes. A pixel at coverage 0 gets its own value back (scaling by 255 is exact).
        const __m128i zero = _mm_setzero_si128();
        const __m128i color = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color_)), zero);
        const __m128i full = _mm_set1_epi16(255);
        for (; k + 1 < rows; k += 2, pixel += 2 * stride_) {
            std::uint32_t* const next = pixel + stride_;
            const auto c0 = static_cast<short>(coverage::coverageByte(coverage[k]));
            const auto c1 = static_cast<short>(coverage::coverageByte(coverage[k + 1]));
            const __m128i src = scale(color, _mm_set_epi16(c1, c1, c1, c1, c0, c0, c0, c0));
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
            const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*pixel)),
                                                    _mm_cvtsi32_si128(static_cast<int>(*next)));
            const __m128i under = scale(_mm_unpacklo_epi8(pair, zero), _mm_sub_epi16(full, alpha));
            const __m128i out = _mm_packus_epi16(_mm_add_epi16(src, under), zero);
            *pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(out));
            *next = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
        }
#endif
        for (; k < rows; ++k, pixel += stride_) {
            blend_.blend(pixel, 1, stride_, coverage[k]);
        }
    }

  private:
#if defined(__SSE2__)
    // Each 16-bit channel times its factor, rounded as coverage::byteMul rounds.
    static __m128i scale(__m128i channels, __m128i factors) {
        const __m128i t = _mm_mullo_epi16(channels, factors);
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    }
#endif

    std::uint32_t* bits_;
    qsizetype stride_;
    std::uint32_t color_;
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

namespace {

bool near(const QPointF& p) {
    return std::abs(p.x()) < 1e6 && std::abs(p.y()) < 1e6;
}

// Whether a path keeps p after q: it drops a point QPointF calls equal to the one before, and
// near points it calls equal lie within 1e-6 of each other in both coordinates.
bool apart(const QPointF& p, const QPointF& q) {
    return std::abs(p.x() - q.x()) > 1e-6 || std::abs(p.y() - q.y()) > 1e-6 || !(p == q);
}

}  // namespace

bool LineRuns::plain() const {
    if (points_.empty()) {
        return true;
    }
    if (starts_.empty() || starts_.front() != 0) {
        return false;
    }
    for (std::size_t k = 0; k < starts_.size(); ++k) {
        const std::size_t begin = starts_[k];
        const std::size_t end = k + 1 < starts_.size() ? starts_[k + 1] : points_.size();
        if (end - begin < 2 || !near(points_[begin])) {
            return false;
        }
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (!near(points_[i]) || !apart(points_[i], points_[i - 1])) {
                return false;
            }
        }
    }
    return true;
}

QPainterPath LineRuns::path() const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    std::size_t run = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (run < starts_.size() && starts_[run] == i) {
            path.moveTo(points_[i]);
            ++run;
        } else {
            path.lineTo(points_[i]);
        }
    }
    return path;
}

namespace {

// Whether the coverage path takes the pen, `width` device pixels wide.
bool coveragePen(const QPen& pen, double width) {
    return pen.style() == Qt::SolidLine && pen.capStyle() == Qt::FlatCap &&
           pen.joinStyle() == Qt::RoundJoin && !pen.isCosmetic() &&
           pen.brush().style() == Qt::SolidPattern && width > 0 && width <= kCoverageStrokeMaxWidth;
}

// Sweeps the first `buffers.count` runs into the target.
bool strokeRuns(const coverage::Target& target, StrokeBuffers& buffers, const QPen& pen,
                double width) {
    line_coverage::StrokeSweep& stroke = buffers.sweep;
    stroke.reset(width, target.area);
    for (std::size_t i = 0; i < buffers.count; ++i) {
        if (!stroke.addRun(buffers.runs[i])) {
            return false;
        }
    }
    if (stroke.densest() > line_coverage::StrokeSweep::kMostPiecesPerColumn) {
        return false;
    }
    BlendColumns blend(*target.image, pen.color());
    stroke.sweep(blend);
    return true;
}

// Strokes the runs `readRuns` puts into this thread's buffers, when the pen and the canvas
// take the coverage path; `readRuns` returns false for runs it cannot take.
template <typename ReadRuns>
bool strokeThroughBuffers(QPainter& canvas, const QPen& pen, double ratio,
                          const ReadRuns& readRuns) {
    const double width = pen.widthF() * ratio;
    if (!coveragePen(pen, width)) {
        return false;
    }
    const std::optional<coverage::Target> target = coverage::targetOf(canvas, ratio);
    if (!target) {
        return false;
    }
    StrokeBuffers& buffers = threadBuffers();
    return readRuns(buffers) && strokeRuns(*target, buffers, pen, width);
}

}  // namespace

bool strokeExactCoverage(QPainter& canvas, const QPainterPath& path, const QPen& pen,
                         double ratio) {
    return strokeThroughBuffers(
        canvas, pen, ratio, [&](StrokeBuffers& buffers) { return runsOf(path, ratio, buffers); });
}

bool strokeExactCoverage(QPainter& canvas, const LineRuns& runs, const QPen& pen, double ratio) {
    return strokeThroughBuffers(canvas, pen, ratio, [&](StrokeBuffers& buffers) {
        runsOf(runs, ratio, buffers);
        return true;
    });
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
