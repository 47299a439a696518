// The trend family: fourteen studies of a trend's direction and strength, and trailing stops.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "market/studies/parabolic_sar.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_blocks.h"
#include "market/studies/ta_moments.h"
#include "market/studies/vortex_lines.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

using Index = std::ptrdiff_t;

// Running window sums start afresh from their window this often, which keeps their drift far
// below the rounding of the values made from them.
constexpr Index kFreshSums = 512;

StudyBand zeroBand() {
    return band("zero", "Zero Line", 0.0);
}

// A sum of two inputs that saturates instead of overflowing.
int addSaturated(int a, int b) {
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

Series hl2Of(const BarColumns& bars) {
    return sourceValues(StudySource::hl2, bars);
}

// --- ADX and DMI -------------------------------------------------------------------------------

// The directional lines a block of bars at a time, each step over a block in a loop of its
// own: the moves and true ranges on whole vectors; their three Wilder averages (the averages
// `rma` runs) stepping together, three independent chains whose latencies overlap; the indices
// and DX on whole vectors again; then the ADX's average. Once an average is seeded it steps
// unchecked through blocks whose values are all usable.
constexpr Index kDirectionalBlock = 256;

struct DirectionalBlock {
    double plus[kDirectionalBlock];
    double minus[kDirectionalBlock];
    double range[kDirectionalBlock];
};

// The directional moves and true ranges of `count` bars from `from` (at least 1), and how many
// of the bars have an unusable one.
PM_STUDIES_KERNEL
std::uint64_t movesIntoBody(const BarColumns& bars, Index from, Index count,
                            double* __restrict plusDms, double* __restrict minusDms,
                            double* __restrict ranges) {
    const double* high = bars.high.data() + from;
    const double* low = bars.low.data() + from;
    const double* previousClose = bars.close.data() + from - 1;
    std::uint64_t bad = 0;
    for (Index k = 0; k < count; ++k) {
        const double up = high[k] - high[k - 1];
        const double down = -(low[k] - low[k - 1]);
        // Every comparison runs and a NaN move stands for itself, so the loop needs no
        // branches and runs on whole vectors.
        const double upWins = (up > down) & (up > 0) ? up : 0.0;
        const double downWins = (down > up) & (down > 0) ? down : 0.0;
        const double plusDm = std::isnan(up) ? up : upWins;
        const double minusDm = std::isnan(down) ? down : downWins;
        const double range = trueRangeOf(high[k], low[k], previousClose[k]);
        plusDms[k] = plusDm;
        minusDms[k] = minusDm;
        ranges[k] = range;
        bad += unusableBit(plusDm) | unusableBit(minusDm) | unusableBit(range);
    }
    return bad;
}
PM_STUDIES_FORMS(movesInto, compute, movesIntoBody);

// 100 times each smoothed move over the smoothed range, both divisions guarded, in place; and
// whether an index has no value somewhere in the block.
PM_STUDIES_KERNEL
bool indicesInPlaceBody(DirectionalBlock& block, Index count) {
    std::uint64_t none = 0;
    for (Index k = 0; k < count; ++k) {
        const double p = guardedDiv(100 * block.plus[k], block.range[k]);
        const double m = guardedDiv(100 * block.minus[k], block.range[k]);
        block.plus[k] = p;
        block.minus[k] = m;
        none += std::isnan(p) | std::isnan(m);
    }
    return none != 0;
}
PM_STUDIES_FORMS(indicesInPlace, compute, indicesInPlaceBody);

// DX of each bar's indices, and how many of them are unusable.
PM_STUDIES_KERNEL
std::uint64_t dxIntoBody(const DirectionalBlock& block, Index count, double* __restrict dx) {
    std::uint64_t bad = 0;
    for (Index k = 0; k < count; ++k) {
        const double p = block.plus[k];
        const double m = block.minus[k];
        // |p - m| / (sum == 0 ? 1 : sum), the divisor chosen on its bits: the compiler would
        // otherwise branch around the division by 1.
        const std::uint64_t sum = std::bit_cast<std::uint64_t>(p + m);
        const std::uint64_t zero = (sum << 1) == 0 ? ~std::uint64_t{0} : 0;
        const std::uint64_t one = std::bit_cast<std::uint64_t>(1.0);
        dx[k] = std::fabs(p - m) / std::bit_cast<double>((sum & ~zero) | (one & zero));
        bad += unusableBit(dx[k]);
    }
    return bad;
}
PM_STUDIES_FORMS(dxInto, compute, dxIntoBody);

// The ADX's average runs a block behind the others, in the same loop as theirs over the next
// block: four independent chains instead of three and then one.
class DirectionalLines {
  public:
    DirectionalLines(int diLen, int adxLen)
        : range_(SeededAverage::rma(diLen)),
          plus_(SeededAverage::rma(diLen)),
          minus_(SeededAverage::rma(diLen)),
          adx_(SeededAverage::rma(adxLen)) {}

    // The ADX of every bar, and with `plus` and `minus` both indices.
    Series run(const BarColumns& bars, Series* plus, Series* minus) {
        const Index size = std::ssize(bars.close);
        Series adx = blankColumn(bars.size());
        DirectionalBlock block;
        Pending pending;
        for (Index from = 0; from < size; from += kDirectionalBlock) {
            const Index count = std::min(kDirectionalBlock, size - from);
            // The first bar has no moves, nor a true range: it has no previous close.
            const Index first = from == 0 ? 1 : 0;
            block.plus[0] = block.minus[0] = block.range[0] = kNaN;
            const std::uint64_t bad =
                first + movesInto(bars, from + first, count - first, block.plus + first,
                                  block.minus + first, block.range + first);
            smoothBoth(block, count, bad == 0, pending);
            if (indicesInPlace(block, count)) {
                fillGaps(block, count);
            }
            lastPlus_ = block.plus[count - 1];
            lastMinus_ = block.minus[count - 1];
            if (plus) {
                std::copy_n(block.plus, count, plus->data() + from);
                std::copy_n(block.minus, count, minus->data() + from);
            }
            pending.clean = dxInto(block, count, pending.dx) == 0;
            pending.out = adx.data() + from;
            pending.count = count;
        }
        smoothAdx(pending.dx, pending.out, pending.count, pending.clean);
        return adx;
    }

  private:
    // A block's DX waiting for its average.
    struct Pending {
        double dx[kDirectionalBlock];
        double* out = nullptr;
        Index count = 0;
        bool clean = true;
    };

    // The three averages over the block and the ADX's over the pending DX. The averages step as
    // locals, which stay in registers (as members they would go through memory at every step:
    // the block's stores might alias them).
    void smoothBoth(DirectionalBlock& block, Index count, bool clean, const Pending& pending) {
        const bool fast = clean && pending.clean && range_.seeded() && plus_.seeded() &&
                          minus_.seeded() && adx_.seeded();
        if (!fast) {
            smoothMoves(block, count, clean);
            smoothAdx(pending.dx, pending.out, pending.count, pending.clean);
            return;
        }
        SeededAverage range = range_;
        SeededAverage plus = plus_;
        SeededAverage minus = minus_;
        SeededAverage adx = adx_;
        const Index both = std::min(count, pending.count);
        for (Index k = 0; k < both; ++k) {
            block.range[k] = range.stepUsable(block.range[k]);
            block.plus[k] = plus.stepUsable(block.plus[k]);
            block.minus[k] = minus.stepUsable(block.minus[k]);
            pending.out[k] = 100 * adx.stepUsable(pending.dx[k]);
        }
        for (Index k = both; k < count; ++k) {
            block.range[k] = range.stepUsable(block.range[k]);
            block.plus[k] = plus.stepUsable(block.plus[k]);
            block.minus[k] = minus.stepUsable(block.minus[k]);
        }
        for (Index k = both; k < pending.count; ++k) {
            pending.out[k] = 100 * adx.stepUsable(pending.dx[k]);
        }
        range_ = range;
        plus_ = plus;
        minus_ = minus;
        adx_ = adx;
    }

    void smoothMoves(DirectionalBlock& block, Index count, bool clean) {
        SeededAverage range = range_;
        SeededAverage plus = plus_;
        SeededAverage minus = minus_;
        if (clean && range.seeded() && plus.seeded() && minus.seeded()) {
            for (Index k = 0; k < count; ++k) {
                block.range[k] = range.stepUsable(block.range[k]);
                block.plus[k] = plus.stepUsable(block.plus[k]);
                block.minus[k] = minus.stepUsable(block.minus[k]);
            }
        } else {
            for (Index k = 0; k < count; ++k) {
                block.range[k] = range.step(block.range[k]);
                block.plus[k] = plus.step(block.plus[k]);
                block.minus[k] = minus.step(block.minus[k]);
            }
        }
        range_ = range;
        plus_ = plus;
        minus_ = minus;
    }

    void smoothAdx(const double* dx, double* out, Index count, bool clean) {
        SeededAverage adx = adx_;
        if (clean && adx.seeded()) {
            for (Index k = 0; k < count; ++k) {
                out[k] = 100 * adx.stepUsable(dx[k]);
            }
        } else {
            for (Index k = 0; k < count; ++k) {
                out[k] = 100 * adx.step(dx[k]);
            }
        }
        adx_ = adx;
    }

    // Each index keeps its last value over bars without one.
    void fillGaps(DirectionalBlock& block, Index count) {
        double plus = lastPlus_;
        double minus = lastMinus_;
        for (Index k = 0; k < count; ++k) {
            plus = block.plus[k] = std::isnan(block.plus[k]) ? plus : block.plus[k];
            minus = block.minus[k] = std::isnan(block.minus[k]) ? minus : block.minus[k];
        }
    }

    SeededAverage range_;
    SeededAverage plus_;
    SeededAverage minus_;
    SeededAverage adx_;
    double lastPlus_ = kNaN;
    double lastMinus_ = kNaN;
};

StudyPtr adxStudy() {
    return lineStudy({.id = "adx",
                      .name = "Average Directional Index",
                      .shortName = "ADX",
                      .inputs = {integerInput("adxLen", "ADX Smoothing", 14),
                                 integerInput("diLen", "DI Length", 14)},
                      .plots = {line("adx", "ADX", 0xFFF50057)},
                      .precision = 2},
                     [](const BarColumns& bars, const StudyArgs& args) {
                         DirectionalLines lines(args.integer("diLen"), args.integer("adxLen"));
                         return lines.run(bars, nullptr, nullptr);
                     });
}

StudyPtr dmiStudy() {
    return fnStudy({.id = "dmi",
                    .name = "Directional Movement",
                    .shortName = "DMI",
                    .inputs = {integerInput("adxLen", "ADX Smoothing", 14, 1, 50),
                               integerInput("diLen", "DI Length", 14)},
                    .plots = {line("adx", "ADX", 0xFFF50057), line("plus", "+DI", kBlue),
                              line("minus", "-DI", kOrange)},
                    .precision = 4},
                   [](const BarColumns& bars, const StudyArgs& args) {
                       DirectionalLines lines(args.integer("diLen"), args.integer("adxLen"));
                       Series plus = blankColumn(bars.size());
                       Series minus = blankColumn(bars.size());
                       StudyOutput out;
                       out.values["adx"] = lines.run(bars, &plus, &minus);
                       out.values["plus"] = std::move(plus);
                       out.values["minus"] = std::move(minus);
                       return out;
                   });
}

// --- Aroon, Vortex, Chop Zone, Choppiness ------------------------------------------------------

StudyPtr aroonStudy() {
    return fnStudy(
        {.id = "aroon",
         .name = "Aroon",
         .shortName = "Aroon",
         .inputs = {integerInput("length", "Length", 14)},
         .plots = {line("up", "Aroon Up", 0xFFFB8C00), line("down", "Aroon Down", kBlue)},
         .precision = 2},
        [](const BarColumns& bars, const StudyArgs& args) {
            const int length = args.integer("length");
            StudyOutput out;
            out.values["up"] = aroonLine(bars.high, length, true);
            out.values["down"] = aroonLine(bars.low, length, false);
            return out;
        });
}

StudyPtr vortexStudy() {
    return fnStudy({.id = "vortex",
                    .name = "Vortex Indicator",
                    .shortName = "VI",
                    .inputs = {integerInput("length", "Length", 14, 2)},
                    .plots = {line("plus", "VI +", kBlue), line("minus", "VI -", 0xFFE91E63)},
                    .precision = 4},
                   [](const BarColumns& bars, const StudyArgs& args) {
                       return vortexLines(bars, args.integer("length"));
                   });
}

// The palette index of a slope angle in degrees (NaN: none).
std::uint8_t chopColor(double angle) {
    if (angle >= 5)
        return 0;
    if (angle >= 3.57)
        return 1;
    if (angle >= 2.14)
        return 2;
    if (angle >= 0.71)
        return 3;
    if (angle <= -5)
        return 4;
    if (angle <= -3.57)
        return 5;
    if (angle <= -2.14)
        return 6;
    if (angle <= -0.71)
        return 7;
    return 8;  // flat, and no angle
}

// The angle of a slope y as the zone reads it: the degrees of atan |y|, rounded, negative for a
// rising y.
double chopAngle(double y) {
    double angle = std::round(std::acos(1 / std::sqrt(y * y + 1)) * 180 / std::numbers::pi);
    return y > 0 ? -angle : angle;
}

// The palette index of a slope without its trigonometry where it is clear: the rounded angle
// reaches 1, 3, 4 and 5 degrees exactly where |y| passes the tangents of 0.5, 2.5, 3.5 and 4.5
// degrees, so only slopes within a hair of one of those take the exact formula.
struct ChopZoneEdges {
    double tangents[4] = {
        std::tan(0.5 * std::numbers::pi / 180), std::tan(2.5 * std::numbers::pi / 180),
        std::tan(3.5 * std::numbers::pi / 180), std::tan(4.5 * std::numbers::pi / 180)};
    double hairs[4] = {1e-9 * tangents[0], 1e-9 * tangents[1], 1e-9 * tangents[2],
                       1e-9 * tangents[3]};
};

constexpr Index kZoneBlock = 256;

// The zones of a block of slopes, each given as numerator over denominator (a NaN numerator:
// none), on whole vectors: how many tangents |y| passes picks the zone, 3, 2, 1, 0 falling and
// 7, 6, 5, 4 rising from flat (8). The few slopes within a hair of a tangent then take the exact
// formula.
PM_STUDIES_KERNEL
void zonesOfBody(const ChopZoneEdges& edges, const double* numerator, const double* denominator,
                 Index count, std::uint8_t* __restrict colors) {
    const double t0 = edges.tangents[0];
    const double t1 = edges.tangents[1];
    const double t2 = edges.tangents[2];
    const double t3 = edges.tangents[3];
    std::int64_t zone[kZoneBlock];
    std::int64_t near[kZoneBlock];
    for (Index k = 0; k < count; ++k) {
        const double y = numerator[k] / denominator[k];
        const double size = std::fabs(y);
        const std::int64_t passed = std::int64_t{size > t0} + std::int64_t{size > t1} +
                                    std::int64_t{size > t2} + std::int64_t{size > t3};
        near[k] = std::int64_t{std::fabs(size - t0) <= edges.hairs[0]} |
                  std::int64_t{std::fabs(size - t1) <= edges.hairs[1]} |
                  std::int64_t{std::fabs(size - t2) <= edges.hairs[2]} |
                  std::int64_t{std::fabs(size - t3) <= edges.hairs[3]};
        const std::int64_t top = y > 0 ? 8 : 4;
        zone[k] = passed == 0 ? 8 : top - passed;
    }
    std::int64_t nearCount = 0;
    for (Index k = 0; k < count; ++k) {
        colors[k] = static_cast<std::uint8_t>(zone[k]);
        nearCount += near[k];
    }
    for (Index k = 0; nearCount > 0 && k < count; ++k) {
        if (near[k]) {
            colors[k] = chopColor(chopAngle(numerator[k] / denominator[k]));
            --nearCount;
        }
    }
}
PM_STUDIES_FORMS(zonesOf, compute, zonesOfBody);

// The zones of the bars a block at a time: the walk over the blocks of the 30-bar range leaves
// each bar's range (0 where its window holds an unusable high or low: no range, no zone) and
// lowest low in the block; the 34-bar average of the close then steps through the block in a
// loop of its own, where it stays in a register, and leaves each slope as numerator and
// denominator for the zones (zonesOf).
class ChopZoneBlocks {
  public:
    static constexpr int kRange = 30;

    ChopZoneBlocks(const BarColumns& bars, std::uint8_t* colors) : bars_(bars), colors_(colors) {
        for (Index j = 0; j < std::min<Index>(kRange - 1, std::ssize(bars.close)); ++j) {
            previous_ = average_.step(bars.close[j]);
        }
    }

    void add(Index i, double range, double lowest) {
        const Index k = i - from_;
        range_[k] = range;
        lowest_[k] = lowest;
        if (k == kZoneBlock - 1) {
            finish();
        }
    }

    // The zones of the bars added since the last block.
    void finish() {
        const Index count = std::min(kZoneBlock, std::ssize(bars_.close) - from_);
        if (count <= 0) {
            return;
        }
        SeededAverage average = average_;
        double previous = previous_;
        const double* high = bars_.high.data() + from_;
        const double* low = bars_.low.data() + from_;
        const double* close = bars_.close.data() + from_;
        for (Index k = 0; k < count; ++k) {
            const double e = average.step(close[k]);
            // (e[i - 1] - e[i]) / typical price * 25 / range * lowest, with one division: the
            // slope only picks a zone, and a zone's edges are read exactly.
            const double range = range_[k];
            numerator_[k] = range != 0 ? (previous - e) * (75 * lowest_[k]) : kNaN;
            denominator_[k] = (high[k] + low[k] + close[k]) * range;
            previous = e;
        }
        average_ = average;
        previous_ = previous;
        zonesOf(edges_, numerator_, denominator_, count, colors_ + from_);
        from_ += count;
    }

  private:
    const BarColumns& bars_;
    std::uint8_t* colors_;
    const ChopZoneEdges edges_;
    SeededAverage average_ = SeededAverage::ema(34);
    double previous_ = kNaN;
    Index from_ = kRange - 1;
    double range_[kZoneBlock];
    double lowest_[kZoneBlock];
    double numerator_[kZoneBlock];
    double denominator_[kZoneBlock];
};

std::vector<std::uint8_t> chopZoneColors(const BarColumns& bars) {
    constexpr int n = ChopZoneBlocks::kRange;
    std::vector<std::uint8_t> colors(bars.size(), 8);
    blocks::GapCount gaps(bars.high, bars.low, n);
    ChopZoneBlocks zones(bars, colors.data());
    blocks::forEachRange(bars.high.data(), bars.low.data(), std::ssize(bars.close), n,
                         [&](Index i, double highest, double lowest) PM_ALWAYS_INLINE {
                             gaps.add(i);
                             zones.add(i, gaps.none() ? highest - lowest : 0.0, lowest);
                         });
    zones.finish();
    return colors;
}

StudyPtr chopZoneStudy() {
    return fnStudy(
        {.id = "chopzone",
         .name = "Chop Zone",
         .shortName = "Chop Zone",
         .plots = {{.key = "zone",
                    .label = "Plot",
                    .color = 0xFFFDD835,
                    .style = PlotStyle::columns,
                    .palette = {0xFF26C6DA, 0xFF43A047, 0xFFA5D6A7, 0xFF009688, 0xFFD50000,
                                0xFFE91E63, 0xFFFF6D00, 0xFFFFB74D, 0xFFFDD835}}},
         .precision = 0},
        [](const BarColumns& bars, const StudyArgs&) {
            StudyOutput out;
            out.values["zone"] = column(bars.size(), 1.0);
            out.colors["zone"] = chopZoneColors(bars);
            return out;
        });
}

// The choppiness index in one walk over the blocks of the range: each bar's true range goes
// into the window's running sum as the window's extremes come out. 100 log10(sum / range) /
// log10(n) is taken as ln(sum / range) times 100 / ln(n) (equal to rounding), the logarithms
// over the whole column after the walk, on whole vectors. An unusable true range counts as a
// gap and adds 0; it also stands for the bar's high and low, whose own gaps make it unusable. The
// sum starts afresh from its window every 512 bars.
Series choppiness(const BarColumns& bars, int n) {
    const Index size = std::ssize(bars.close);
    Series out = column(bars.size(), kNaN);
    // A length of 1 has log10(1) = 0 below the line: no value rather than an infinity.
    if (n < 2 || n > size) {
        return out;
    }
    const double scale = 100 / std::log(static_cast<double>(n));
    const Scratch tr = trueRange(bars);
    // Without an unusable true range (the usual case) nothing needs checking per bar.
    const bool gaps = holdsUnusable(tr);
    const auto value = [&](Index j) { return gaps && !usable(tr[j]) ? 0.0 : tr[j]; };
    const auto gap = [&](Index j) { return Index{gaps && !usable(tr[j])}; };
    double sum = 0;
    Index bad = 0;
    // The window ending at `last`; before the first bar with a whole window, its bars so far.
    const auto fresh = [&](Index last) {
        sum = 0;
        bad = 0;
        for (Index j = std::max<Index>(0, last - n + 1); j <= last; ++j) {
            sum += value(j);
            bad += gap(j);
        }
    };
    fresh(n - 2);
    Index untilFresh = kFreshSums;
    blocks::forEachRange(bars.high.data(), bars.low.data(), size, n,
                         [&](Index i, double highest, double lowest) PM_ALWAYS_INLINE {
                             if (i >= n) {
                                 // The bar in less the bar out: one addition on the sum's chain.
                                 sum += value(i) - value(i - n);
                                 bad += gap(i) - gap(i - n);
                             } else {
                                 sum += value(i);
                                 bad += gap(i);
                             }
                             if (--untilFresh == 0) {
                                 untilFresh = kFreshSums;
                                 fresh(i);
                             }
                             const double range = highest - lowest;
                             out[i] = bad == 0 && range != 0 ? sum / range : kNaN;
                         });
    scaledLogs(out, scale);
    return out;
}

StudyPtr chopStudy() {
    return fnStudy(
        {.id = "chop",
         .name = "Choppiness Index",
         .shortName = "CHOP",
         .inputs = {integerInput("length", "Length", 14), offsetInput("offset", "Offset", 0)},
         .plots = {line("chop", "CHOP", kBlue)},
         .bands = {{.key = "upper", .label = "Upper Band", .value = 61.8, .color = kGray},
                   {.key = "middle", .label = "Middle Band", .value = 50.0, .color = 0x80787B86},
                   {.key = "lower", .label = "Lower Band", .value = 38.2, .color = kGray}},
         .fills = {{.from = "upper", .to = "lower", .color = withAlpha(0xFF2196F3, 0.1)}},
         .precision = 2},
        [](const BarColumns& bars, const StudyArgs& args) {
            StudyOutput out;
            out.values["chop"] = choppiness(bars, args.integer("length"));
            out.offsets["chop"] = args.integer("offset");
            return out;
        });
}

// --- Trend strength, slope, mass index -----------------------------------------------------------

StudyPtr trendStrengthStudy() {
    return lineStudy({.id = "trendstrength",
                      .name = "Trend Strength Index",
                      .shortName = "TSI",
                      .inputs = {integerInput("length", "Length", 14, 2)},
                      .plots = {line("tsi", "Trend Strength Index", kBlue)},
                      .bands = {zeroBand()},
                      .precision = 3},
                     [](const BarColumns& bars, const StudyArgs& args) {
                         return trendCorrelation(bars.close, args.integer("length"));
                     });
}

StudyPtr lrSlopeStudy() {
    return lineStudy(
        {.id = "lrslope",
         .name = "Linear Regression Slope",
         .shortName = "LRS",
         .inputs = {integerInput("length", "Length", 14), StudyInput::source("source", "Source")},
         .plots = {line("slope", "Slope", kBlue)},
         .bands = {zeroBand()}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            return linregSlope(sourceOf(args.source("source"), bars, storage),
                               args.integer("length"));
        });
}

// The mass index's ratio of the 9-bar EMA of the range to its own 9-bar EMA. The two averages
// step together bar by bar, so that the second's chain of operations overlaps the first's
// instead of waiting for a whole column of it. Once both are seeded, blocks of bars step them
// without the per-bar tests, the first average's values summed beside: a block whose sum is not
// finite (an unusable range, or an overflow) is stepped again from its start with the tests.
Series rangeRatio(const BarColumns& bars) {
    constexpr std::size_t kBlock = 512;
    SeededAverage single = SeededAverage::ema(9);
    SeededAverage twice = SeededAverage::ema(9);
    const std::size_t size = bars.size();
    const double* high = bars.high.data();
    const double* low = bars.low.data();
    Series ratio = blankColumn(size);
    std::size_t i = 0;
    for (; i < size && !(single.seeded() && twice.seeded()); ++i) {
        const double e1 = single.step(high[i] - low[i]);
        ratio[i] = guardedDiv(e1, twice.step(e1));
    }
    for (; i < size; i += kBlock) {
        const std::size_t end = std::min(size, i + kBlock);
        const SeededAverage singleBefore = single;
        const SeededAverage twiceBefore = twice;
        double fed = 0;
        for (std::size_t k = i; k < end; ++k) {
            const double e1 = single.stepUsable(high[k] - low[k]);
            fed += e1;
            ratio[k] = guardedDiv(e1, twice.stepUsable(e1));
        }
        if (!usable(fed)) [[unlikely]] {
            single = singleBefore;
            twice = twiceBefore;
            for (std::size_t k = i; k < end; ++k) {
                const double e1 = single.stepSeeded(high[k] - low[k]);
                ratio[k] = guardedDiv(e1, twice.stepSeeded(e1));
            }
        }
    }
    return ratio;
}

StudyPtr massIndexStudy() {
    return lineStudy({.id = "massindex",
                      .name = "Mass Index",
                      .shortName = "Mass Index",
                      .inputs = {integerInput("length", "Length", 10)},
                      .plots = {line("mi", "Mass Index", kBlue)},
                      .precision = 2},
                     [](const BarColumns& bars, const StudyArgs& args) {
                         return msum(rangeRatio(bars), args.integer("length"));
                     });
}

// --- Supertrend and Parabolic SAR ----------------------------------------------------------------

StudyOutput supertrend(const BarColumns& bars, int atrPeriod, double factor) {
    const std::size_t size = bars.size();
    const Scratch a = atr(bars, atrPeriod);
    const Scratch hl2 = hl2Of(bars);
    const auto orZero = [](double x) { return std::isnan(x) ? 0.0 : x; };
    double finalLower = kNaN;
    double finalUpper = kNaN;
    double previousLine = kNaN;
    Series up = column(size, kNaN);
    Series down = column(size, kNaN);
    Series body = column(size, kNaN);
    for (std::size_t i = 0; i < size; ++i) {
        const double c1 = i > 0 ? bars.close[i - 1] : kNaN;
        const double l = orZero(finalLower);
        const double u = orZero(finalUpper);
        double lower = hl2[i] - factor * a[i];
        if (!(lower > l || c1 < l)) {
            lower = l;
        }
        double upper = hl2[i] + factor * a[i];
        if (!(upper < u || c1 > u)) {
            upper = u;
        }
        int direction = 1;
        if (i > 0 && !std::isnan(a[i - 1])) {
            if (previousLine == u) {
                direction = bars.close[i] > upper ? -1 : 1;
            } else {
                direction = bars.close[i] < lower ? 1 : -1;
            }
        }
        const double lineValue = direction == -1 ? lower : upper;
        finalLower = lower;
        finalUpper = upper;
        previousLine = lineValue;
        if (i == 0) {
            continue;
        }
        (direction == -1 ? up : down)[i] = lineValue;
        body[i] = (bars.open[i] + bars.close[i]) / 2;
    }
    StudyOutput out;
    out.values["up"] = std::move(up);
    out.values["down"] = std::move(down);
    out.values["body"] = std::move(body);
    return out;
}

StudyPtr supertrendStudy() {
    return fnStudy(
        {.id = "supertrend",
         .name = "Supertrend",
         .shortName = "Supertrend",
         .overlay = true,
         .inputs = {integerInput("atrPeriod", "ATR Length", 10),
                    StudyInput::decimal("factor", "Factor", 3.0, 0.01, 1000000000)},
         .plots = {line("up", "Up Trend", 0xFF4CAF50),
                   line("down", "Down Trend", 0xFFFF5252),
                   {.key = "body", .label = "Body Middle", .color = 0x00000000, .width = 0.0}},
         .fills = {{.from = "body", .to = "up", .color = withAlpha(0xFF4CAF50, 0.1)},
                   {.from = "body", .to = "down", .color = withAlpha(0xFFFF5252, 0.1)}}},
        [](const BarColumns& bars, const StudyArgs& args) {
            return supertrend(bars, args.integer("atrPeriod"), args.decimal("factor"));
        });
}

StudyPtr psarStudy() {
    return lineStudy({.id = "psar",
                      .name = "Parabolic SAR",
                      .shortName = "SAR",
                      .overlay = true,
                      .inputs = {StudyInput::decimal("start", "Start", 0.02, 0, 1000000000),
                                 StudyInput::decimal("increment", "Increment", 0.02, 0, 1000000000),
                                 StudyInput::decimal("maximum", "Max Value", 0.2, 0, 1000000000)},
                      .plots = {line("sar", "ParabolicSAR", kBlue, PlotStyle::cross)}},
                     [](const BarColumns& bars, const StudyArgs& args) {
                         return parabolicSar(bars, args.decimal("start"), args.decimal("increment"),
                                             args.decimal("maximum"));
                     });
}

// --- Ichimoku, Alligator, Chande Kroll Stop ------------------------------------------------------

// The midpoint of the lowest low and the highest high of each window, in one walk.
Series donchianMid(const BarColumns& bars, int n) {
    // Every window from bar n - 1 on is written below.
    Series out = columnFrom(bars.size(), n >= 1 ? std::size_t(n - 1) : bars.size());
    blocks::GapCount gaps(bars.high, bars.low, n);
    blocks::forEachRange(bars.high.data(), bars.low.data(), std::ssize(bars.close), n,
                         [&](Index i, double h, double l) PM_ALWAYS_INLINE {
                             gaps.add(i);
                             out[i] = gaps.none() ? (l + h) / 2 : kNaN;
                         });
    return out;
}

StudyPtr ichimokuStudy() {
    return fnStudy(
        {.id = "ichimoku",
         .name = "Ichimoku Cloud",
         .shortName = "Ichimoku",
         .overlay = true,
         .inputs = {integerInput("conversion", "Conversion Line Length", 9),
                    integerInput("base", "Base Line Length", 26),
                    integerInput("spanB", "Leading Span B Length", 52),
                    integerInput("displacement", "Lagging Span", 26)},
         .plots = {line("conversion", "Conversion Line", kBlue),
                   line("base", "Base Line", 0xFFB71C1C),
                   line("lagging", "Lagging Span", 0xFF43A047),
                   line("leadA", "Leading Span A", 0xFFA5D6A7),
                   line("leadB", "Leading Span B", 0xFFEF9A9A)},
         .fills = {{.from = "leadA",
                    .to = "leadB",
                    .color = withAlpha(0xFF43A047, 0.1),
                    .palette = {withAlpha(0xFF43A047, 0.1), withAlpha(0xFFF44336, 0.1)}}}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series conversion = donchianMid(bars, args.integer("conversion"));
            Series base = donchianMid(bars, args.integer("base"));
            Series leadA = zip(conversion, base, [](double c, double b) { return (c + b) / 2; });
            Series leadB = donchianMid(bars, args.integer("spanB"));
            std::vector<std::uint8_t> cloud(bars.size());
            for (std::size_t i = 0; i < cloud.size(); ++i) {
                cloud[i] = leadA[i] > leadB[i] ? 0 : 1;
            }
            const int displacement = args.integer("displacement");
            StudyOutput out;
            out.offsets["lagging"] = addSaturated(1, -std::max(displacement, INT_MIN + 1));
            out.offsets["leadA"] = addSaturated(displacement, -1);
            out.offsets["leadB"] = out.offsets["leadA"];
            out.fillColors["leadA|leadB"] = std::move(cloud);
            out.values["conversion"] = std::move(conversion);
            out.values["base"] = std::move(base);
            out.values["lagging"] = closes(bars);
            out.values["leadA"] = std::move(leadA);
            out.values["leadB"] = std::move(leadB);
            return out;
        });
}

StudyPtr alligatorStudy() {
    return fnStudy({.id = "alligator",
                    .name = "Williams Alligator",
                    .shortName = "Alligator",
                    .overlay = true,
                    .inputs = {integerInput("jawLength", "Jaw Length", 13),
                               integerInput("teethLength", "Teeth Length", 8),
                               integerInput("lipsLength", "Lips Length", 5),
                               offsetInput("jawOffset", "Jaw Offset", 8),
                               offsetInput("teethOffset", "Teeth Offset", 5),
                               offsetInput("lipsOffset", "Lips Offset", 3)},
                    .plots = {line("jaw", "Jaw", kBlue), line("teeth", "Teeth", 0xFFE91E63),
                              line("lips", "Lips", 0xFF66BB6A)}},
                   [](const BarColumns& bars, const StudyArgs& args) {
                       const Scratch hl2 = hl2Of(bars);
                       StudyOutput out;
                       for (const char* part : {"jaw", "teeth", "lips"}) {
                           const std::string key = part;
                           out.values[key] = rma(hl2, args.integer(key + "Length"));
                           out.offsets[key] = args.integer(key + "Offset");
                       }
                       return out;
                   });
}

// The stops from the range and the average true range in one walk (the average stepping
// along from the first bar), then their extremes.
StudyOutput chandeKroll(const BarColumns& bars, int p, double x, int q) {
    Scratch highStop = column(bars.size(), kNaN);
    Scratch lowStop = column(bars.size(), kNaN);
    SeededAverage atr = SeededAverage::rma(p);
    for (Index j = 0; j < std::min<Index>(p - 1, std::ssize(bars.close)); ++j) {
        atr.step(trueRangeAt(bars, j));
    }
    blocks::GapCount highGaps(bars.high, bars.high, p);
    blocks::GapCount lowGaps(bars.low, bars.low, p);
    blocks::forEachRange(bars.high.data(), bars.low.data(), std::ssize(bars.close), p,
                         [&](Index i, double h, double l) PM_ALWAYS_INLINE {
                             const double a = atr.step(trueRangeAt(bars, i));
                             highGaps.add(i);
                             lowGaps.add(i);
                             highStop[i] = highGaps.none() ? h - x * a : kNaN;
                             lowStop[i] = lowGaps.none() ? l + x * a : kNaN;
                         });
    Range stops = highestAndLowest(highStop, lowStop, q);
    StudyOutput out;
    out.values["short"] = stops.highest.release();
    out.values["long"] = stops.lowest.release();
    return out;
}

StudyPtr chandeKrollStudy() {
    return fnStudy(
        {.id = "cks",
         .name = "Chande Kroll Stop",
         .shortName = "Chande Kroll Stop",
         .overlay = true,
         .inputs = {integerInput("p", "p", 10), integerInput("x", "x", 1),
                    integerInput("q", "q", 9)},
         .plots = {line("short", "Stop Short", kBlue), line("long", "Stop Long", kOrange)}},
        [](const BarColumns& bars, const StudyArgs& args) {
            return chandeKroll(bars, args.integer("p"), args.integer("x"), args.integer("q"));
        });
}

}  // namespace

const StudyList& trendStudies() {
    static const StudyList list = {
        adxStudy(),  dmiStudy(),           aroonStudy(),     vortexStudy(),      chopZoneStudy(),
        chopStudy(), trendStrengthStudy(), lrSlopeStudy(),   massIndexStudy(),   supertrendStudy(),
        psarStudy(), ichimokuStudy(),      alligatorStudy(), chandeKrollStudy(),
    };
    return list;
}

}  // namespace pm::market
