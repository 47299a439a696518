// The shape family: studies that draw shapes rather than one value per bar (zig-zag, fractals,
// the 52-week range, pivots and volume profiles), and the studies that need data from outside
// the chart's own series, which compute only placeholders.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "market/studies/extra_study_parts.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace builders;

using ta::kNaN;
constexpr std::int64_t kFiftyTwoWeeksMs = 52LL * 7 * 86'400'000;

// --- Windows of the fractals -----------------------------------------------------------------

// The larger (High) or smaller of two values, a gap winning over any value: a comparison with the
// extreme of a window then fails whenever one comparison with a value of the window would.
template <bool High>
inline double gapExtreme(double a, double b) {
    return (High ? a > b : a < b) || a != a ? a : b;
}

// out[m] = the gapExtreme of v[m - n + 1 .. m] for m >= n - 1 (the first n - 1 are left as they
// are): on short windows straight from their values, on long ones from the extremes of blocks of
// n taken from both ends (van Herk and Gil-Werman), which cost the same for every length.
template <bool High>
PM_STUDIES_KERNEL ta::Series fractalWindowExtremesBody(std::span<const double> v, std::size_t n) {
    const std::size_t size = v.size();
    ta::Series out = ta::blankColumn(size);
    if (n == 0 || size < n) {
        return out;
    }
    if (n <= 8) {
        // By blocks of bars, one shift at a time, so that the loops run on whole vectors.
        constexpr std::size_t kBlock = 512;
        for (std::size_t from = n - 1; from < size; from += kBlock) {
            const std::size_t to = std::min(size, from + kBlock);
            for (std::size_t m = from; m < to; ++m) {
                out[m] = v[m];
            }
            for (std::size_t k = 1; k < n; ++k) {
                for (std::size_t m = from; m < to; ++m) {
                    out[m] = gapExtreme<High>(out[m], v[m - k]);
                }
            }
        }
        return out;
    }
    ta::Scratch suffix(ta::blankColumn(size));
    for (std::size_t k = size; k-- > 0;) {
        suffix[k] = k % n == n - 1 || k == size - 1 ? v[k] : gapExtreme<High>(v[k], suffix[k + 1]);
    }
    double prefix = v[0];
    for (std::size_t m = 0; m < size; ++m) {
        prefix = m % n == 0 ? v[m] : gapExtreme<High>(prefix, v[m]);
        if (m + 1 >= n) {
            out[m] = gapExtreme<High>(suffix[m + 1 - n], prefix);
        }
    }
    return out;
}
template <bool High>
PM_STUDIES_WIDE_FORMS(fractalWindowExtremes, compute, fractalWindowExtremesBody<High>);

// --- Zig Zag ---------------------------------------------------------------------------------

struct Pivot {
    std::size_t bar;
    double price;
    bool high;
};

// Offers one pivot to the list: a reversal counts only past the deviation, a pivot of the same
// kind replaces the last one only when it goes further.
void offerPivot(std::vector<Pivot>& pivots, const Pivot& found, double deviation) {
    if (pivots.empty()) {
        pivots.push_back(found);
        return;
    }
    Pivot& last = pivots.back();
    if (last.high != found.high) {
        const double change = (found.price - last.price) * 100 / std::abs(last.price);
        if (found.high ? change >= deviation : change <= -deviation) {
            pivots.push_back(found);
        }
        return;
    }
    if (found.high ? found.price > last.price : found.price < last.price) {
        last = found;
    }
}

// Whether no bar from `from` to `half` bars away on either side keeps bar c from a pivot.
bool isPivotBeyond(std::span<const double> column, std::size_t c, std::size_t from,
                   std::size_t half, bool high) {
    const double v = column[c];
    for (std::size_t k = from; k <= half; ++k) {
        const double before = column[c - k];
        const double after = column[c + k];
        if (high ? !(v > before && v >= after) : !(v < before && v <= after)) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t kZigZagBlock = 256;
constexpr std::size_t kZigZagNear = 4;

// pass[k] = whether centre from + k of `v` is a pivot against its `near` closest bars on each
// side: one loop per distance without branches, on whole vectors. A gap fails every comparison.
template <bool High>
PM_STUDIES_KERNEL void zigZagNearPassBody(const double* v, std::size_t from, std::size_t count,
                                          std::size_t near, unsigned char* pass) {
    const double* at = v + from;
    for (std::size_t k = 0; k < count; ++k) {
        pass[k] = 1;
    }
    for (std::size_t d = 1; d <= near; ++d) {
        const double* before = at - d;
        const double* after = at + d;
        for (std::size_t k = 0; k < count; ++k) {
            const double x = at[k];
            pass[k] &= High ? (x > before[k]) & (x >= after[k]) : (x < before[k]) & (x <= after[k]);
        }
    }
}
template <bool High>
PM_STUDIES_WIDE_FORMS(zigZagNearPass, compute, zigZagNearPassBody<High>);

// Most bars fail on their nearest neighbours, and which do is random: the nearest four on each
// side are compared for a block of bars at once, and only the few bars left are scanned further,
// in bar order (highs before lows), so that the pivots are offered as a scan of every bar would.
StudyOutput zigZag(const BarColumns& bars, const StudyArgs& args) {
    const int depth = args.integer("depth");
    const std::size_t half = static_cast<std::size_t>(std::max(depth / 2, 2));
    const double deviation = args.decimal("deviation");
    const std::size_t n = bars.size();
    const std::size_t near = std::min(half, kZigZagNear);
    std::vector<Pivot> pivots;
    unsigned char highs[kZigZagBlock];
    unsigned char lows[kZigZagBlock];
    std::uint16_t left[kZigZagBlock];
    for (std::size_t from = half; from + half < n; from += kZigZagBlock) {
        const std::size_t count = std::min(kZigZagBlock, n - half - from);
        zigZagNearPass<true>(bars.high.data(), from, count, near, highs);
        zigZagNearPass<false>(bars.low.data(), from, count, near, lows);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < count; ++k) {
            left[kept] = static_cast<std::uint16_t>(k);
            kept += highs[k] | lows[k];
        }
        for (std::size_t j = 0; j < kept; ++j) {
            const std::size_t k = left[j];
            const std::size_t c = from + k;
            if (highs[k] && isPivotBeyond(bars.high, c, near + 1, half, true)) {
                offerPivot(pivots, {c, bars.high[c], true}, deviation);
            }
            if (lows[k] && isPivotBeyond(bars.low, c, near + 1, half, false)) {
                offerPivot(pivots, {c, bars.low[c], false}, deviation);
            }
        }
    }
    StudyOutput out;
    for (std::size_t k = 1; k < pivots.size(); ++k) {
        out.segments.push_back({.fromIndex = double(pivots[k - 1].bar),
                                .fromValue = pivots[k - 1].price,
                                .toIndex = double(pivots[k].bar),
                                .toValue = pivots[k].price,
                                .color = kBlue});
    }
    if (args.boolean("extend") && !pivots.empty() && pivots.back().bar < n - 1) {
        const Pivot& last = pivots.back();
        out.segments.push_back({.fromIndex = double(last.bar),
                                .fromValue = last.price,
                                .toIndex = double(n - 1),
                                .toValue = last.high ? bars.low[n - 1] : bars.high[n - 1],
                                .color = kBlue});
    }
    return out;
}

// --- Williams Fractals -----------------------------------------------------------------------

// Bar i of `v` is an up (High) fractal when the `n` bars on its right are all strictly lower,
// and on its left, after j of up to four bars level with it or lower, the next `n` are strictly
// lower; a down fractal the other way round. `beyond[m]` is the extreme of the n bars ending at
// m, so each candidate j costs one comparison; the five are tried without branches.
template <class T, bool High>
inline bool fractalPastOf(T other, T x) {
    return High ? other < x : other > x;
}

template <class T, bool High>
inline bool fractalLevelOf(T other, T x) {
    return High ? other <= x : other >= x;
}

template <bool High, class T>
inline bool fractalPast(T other, T x) {
    return fractalPastOf<T, High>(other, x);
}

template <bool High, class T>
inline bool fractalLevel(T other, T x) {
    return fractalLevelOf<T, High>(other, x);
}

// A key of x that compares with the others as x does, on integers (where a comparison does not
// keep a loop scalar, as one of doubles does): the bits ordered from minus to plus infinity, -0
// taken as +0 (x + 0.0), and a gap a key that none of the comparisons of its line holds for
// (above every other for an up fractal's `other < x` and `other <= x`, below them for a down
// one's). A bar that is itself a gap has no fractal, whatever its comparisons.
inline bool fractalGap(double x) {
    return (std::bit_cast<std::int64_t>(x) & std::numeric_limits<std::int64_t>::max()) >
           0x7FF0'0000'0000'0000;
}

template <bool High>
inline std::int64_t fractalKey(double x) {
    constexpr std::int64_t kGapKey =
        High ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    const std::int64_t bits = std::bit_cast<std::int64_t>(x + 0.0);
    const std::int64_t key = bits ^ ((bits >> 63) & std::numeric_limits<std::int64_t>::max());
    // All ones for a gap: the selection by masks keeps the loop free of branches.
    const std::int64_t gap = -static_cast<std::int64_t>(fractalGap(x));
    return (key & ~gap) | (kGapKey & gap);
}

template <bool High>
PM_STUDIES_KERNEL ta::Series fractalLineBody(std::span<const double> v, std::size_t n) {
    const std::size_t count = v.size();
    ta::Series line = ta::column(count);
    if (count < 2 * n + 1) {
        return line;
    }
    const ta::Scratch beyond(fractalWindowExtremes<High>(v, n));
    const auto at = [&](std::size_t i, std::size_t lefts) {
        const double x = v[i];
        bool left = false;
        bool level = true;
        for (std::size_t j = 0; j < lefts; ++j) {
            left |= level & fractalPast<High>(beyond[i - j - 1], x);
            level &= fractalLevel<High>(v[i - j - 1], x);
        }
        return left & fractalPast<High>(beyond[i + n], x) ? x : kNaN;
    };
    std::size_t i = n;
    for (; i + n < count && i < n + 4; ++i) {
        line[i] = at(i, i - n + 1);
    }
    // Every bar from here has all five candidates: one loop without branches, by blocks whose
    // comparisons are made on keys, so that it runs on whole vectors.
    constexpr std::size_t kBlock = 256;
    std::int64_t valueKeys[kBlock + 5];
    std::int64_t behindKeys[kBlock + 5];
    std::int64_t aheadKeys[kBlock];
    const double* values = v.data();
    const double* ends = beyond.data();
    double* into = line.data();
    for (std::size_t from = i; from + n < count; from += kBlock) {
        const std::size_t todo = std::min(kBlock, count - n - from);
        for (std::size_t k = 0; k < todo + 5; ++k) {
            valueKeys[k] = fractalKey<High>(values[from - 5 + k]);
            behindKeys[k] = fractalKey<High>(ends[from - 5 + k]);
        }
        for (std::size_t k = 0; k < todo; ++k) {
            aheadKeys[k] = fractalKey<High>(ends[from + n + k]);
        }
        const std::int64_t* vk = valueKeys + 5;
        const std::int64_t* bk = behindKeys + 5;
        for (std::size_t at = 0; at < todo; ++at) {
            // Signed, as the keys behind it are read at k - 1 .. k - 5.
            const auto k = static_cast<std::ptrdiff_t>(at);
            const std::int64_t x = vk[k];
            const bool left =
                fractalPast<High>(bk[k - 1], x) |
                (fractalLevel<High>(vk[k - 1], x) &
                 (fractalPast<High>(bk[k - 2], x) |
                  (fractalLevel<High>(vk[k - 2], x) &
                   (fractalPast<High>(bk[k - 3], x) |
                    (fractalLevel<High>(vk[k - 3], x) &
                     (fractalPast<High>(bk[k - 4], x) |
                      (fractalLevel<High>(vk[k - 4], x) & fractalPast<High>(bk[k - 5], x))))))));
            into[from + at] =
                left & fractalPast<High>(aheadKeys[at], x) & !fractalGap(values[from + at])
                    ? values[from + at]
                    : kNaN;
        }
    }
    return line;
}
template <bool High>
PM_STUDIES_WIDE_FORMS(fractalLine, compute, fractalLineBody<High>);

StudyOutput fractals(const BarColumns& bars, const StudyArgs& args) {
    const std::size_t n = static_cast<std::size_t>(std::max(args.integer("periods"), 1));
    StudyOutput out;
    out.values["up"] = fractalLine<true>(bars.high, n);
    out.values["down"] = fractalLine<false>(bars.low, n);
    return out;
}

// --- 52 Week High/Low --------------------------------------------------------------------------

// The bars of the last 52 weeks whose high (High) or low no later bar of them beats, oldest
// first: a monotonic queue on one array, since every bar enters it once.
template <bool High>
class YearExtremes {
  public:
    explicit YearExtremes(std::size_t bars) : bars_(bars) {}

    // Takes bar m in and drops the bars at or before `cutoff`; returns the extreme.
    double step(std::span<const double> v, std::size_t m, std::int64_t time, std::int64_t cutoff) {
        const double x = v[m];
        while (tail_ > head_ &&
               (High ? v[bars_[tail_ - 1].bar] <= x : v[bars_[tail_ - 1].bar] >= x)) {
            --tail_;
        }
        bars_[tail_++] = {m, time};
        while (bars_[head_].time <= cutoff) {
            ++head_;
        }
        return v[bars_[head_].bar];
    }

  private:
    struct Entry {
        std::size_t bar;
        std::int64_t time;
    };
    std::vector<Entry> bars_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// The queue's extremes where it can be told without it: with no gap among the values and the
// times in order, a window is the bars from its first one not yet a year old to the newest,
// and its extreme is that of the bars taken in since the front was last rebuilt (one running
// extreme) and of the rest (extremes towards the end of the front, rebuilt from the window's
// bars whenever the window has passed them all): each bar is read once more at most, without the
// queue's data-dependent branches. Ties go to the newest bar, as in the queue.
template <bool High>
inline double yearLater(double newer, double older) {
    return (High ? newer >= older : newer <= older) ? newer : older;
}

void yearRangeInOrder(const BarColumns& bars, std::span<const std::int64_t> times,
                      ta::Series& highs, ta::Series& lows) {
    const std::size_t n = times.size();
    ta::Scratch frontHigh(ta::blankColumn(n));
    ta::Scratch frontLow(ta::blankColumn(n));
    std::size_t first = 0;    // the window's first bar
    std::size_t rebuilt = 0;  // the front holds the bars before this one
    double backHigh = 0;
    double backLow = 0;
    for (std::size_t m = 0; m < n; ++m) {
        const std::int64_t cutoff = times[m] - kFiftyTwoWeeksMs;
        while (times[first] <= cutoff) {
            ++first;
        }
        if (first >= rebuilt) {
            frontHigh[m] = bars.high[m];
            frontLow[m] = bars.low[m];
            for (std::size_t k = m; k-- > first;) {
                frontHigh[k] = yearLater<true>(frontHigh[k + 1], bars.high[k]);
                frontLow[k] = yearLater<false>(frontLow[k + 1], bars.low[k]);
            }
            rebuilt = m + 1;
            highs[m] = frontHigh[first];
            lows[m] = frontLow[first];
            continue;
        }
        const bool backEmpty = m == rebuilt;
        backHigh = backEmpty ? bars.high[m] : yearLater<true>(bars.high[m], backHigh);
        backLow = backEmpty ? bars.low[m] : yearLater<false>(bars.low[m], backLow);
        highs[m] = yearLater<true>(backHigh, frontHigh[first]);
        lows[m] = yearLater<false>(backLow, frontLow[first]);
    }
}

bool holdsGap(std::span<const double> v) {
    bool gap = false;
    for (const double x : v) {
        gap |= x != x;
    }
    return gap;
}

StudyOutput high52(const BarColumns& bars, const StudyArgs&) {
    const std::size_t n = bars.size();
    ta::Series highs = ta::blankColumn(n);
    ta::Series lows = ta::blankColumn(n);
    std::vector<std::int64_t> times(n);
    bool inOrder = true;
    for (std::size_t m = 0; m < n; ++m) {
        times[m] = bars.timeMs(m);
        inOrder &= m == 0 || times[m] >= times[m - 1];
    }
    if (inOrder && !holdsGap(bars.high) && !holdsGap(bars.low)) {
        yearRangeInOrder(bars, times, highs, lows);
    } else {
        YearExtremes<true> highQueue(n);
        YearExtremes<false> lowQueue(n);
        for (std::size_t m = 0; m < n; ++m) {
            const std::int64_t cutoff = times[m] - kFiftyTwoWeeksMs;
            highs[m] = highQueue.step(bars.high, m, times[m], cutoff);
            lows[m] = lowQueue.step(bars.low, m, times[m], cutoff);
        }
    }
    StudyOutput out;
    out.values["high"] = std::move(highs);
    out.values["low"] = std::move(lows);
    return out;
}

// --- Studies that need outside data ------------------------------------------------------------

// A second symbol or market breadth is not part of the chart's series: these give one column of
// NaN and are never offered by the picker; they come only from saved layouts.
StudyPtr placeholderStudy(StudyMeta meta) {
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs&) {
        return std::vector<double>(bars.size(), kNaN);
    });
}

std::vector<StudyInput> pairInputs(bool withLength) {
    std::vector<StudyInput> inputs = {StudyInput::symbol("symbol", "Symbol"),
                                      StudyInput::source("source", "Source")};
    if (withLength) {
        inputs.push_back(StudyInput::integer("length", "Length", 20, 1, 5000));
    }
    return inputs;
}

StudyMeta pairMeta(std::string id, std::string name, std::string shortName, bool withLength,
                   StudyPlot plotOf, std::optional<int> precision) {
    return {.id = std::move(id),
            .name = std::move(name),
            .shortName = std::move(shortName),
            .inputs = pairInputs(withLength),
            .plots = {std::move(plotOf)},
            .precision = precision,
            .needs = StudyNeeds::secondSymbol};
}

}  // namespace

const StudyList& specialStudies() {
    static const StudyList list = {
        makeVolumeProfileFixedStudy(),
        makeVolumeProfileVisibleStudy(),
        makePivotPointsStudy(),
        fnStudy({.id = "zigzag",
                 .name = "Zig Zag",
                 .shortName = "ZigZag",
                 .overlay = true,
                 .inputs = {StudyInput::decimal("deviation", "Price deviation for reversals (%)",
                                                5.0, 0.00001, 100),
                            StudyInput::integer("depth", "Pivot legs", 10, 2, 1000),
                            StudyInput::boolean("extend", "Extend to last bar", true)}},
                zigZag),
        fnStudy({.id = "fractals",
                 .name = "Williams Fractals",
                 .shortName = "Fractals",
                 .overlay = true,
                 .inputs = {StudyInput::integer("periods", "Periods", 2, 2, 5000)},
                 .plots = {line("up", "Up Fractal", 0xFF009688, PlotStyle::cross),
                           line("down", "Down Fractal", 0xFFF44336, PlotStyle::cross)}},
                fractals),
        fnStudy({.id = "hl52",
                 .name = "52 Week High/Low",
                 .shortName = "52W High/Low",
                 .overlay = true,
                 .plots = {line("high", "52W High", 0xFF089981, PlotStyle::stepLine),
                           line("low", "52W Low", 0xFFF23645, PlotStyle::stepLine)}},
                high52),
        placeholderStudy(pairMeta("cc", "Correlation Coefficient", "CC", true,
                                  line("cc", "Correlation", 0xFF2196F3, PlotStyle::area), 2)),
        placeholderStudy(pairMeta("corrlog", "Correlation - Log", "Correlation - Log", true,
                                  line("cc", "Correlation", kBlue, PlotStyle::line), 2)),
        placeholderStudy(pairMeta("ratio", "Ratio", "Ratio", false,
                                  line("ratio", "Ratio", kBlue, PlotStyle::line), std::nullopt)),
        placeholderStudy(pairMeta("spread", "Spread", "Spread", false,
                                  line("spread", "Spread", kBlue, PlotStyle::line), std::nullopt)),
        placeholderStudy({.id = "advdec",
                          .name = "Advance/Decline",
                          .shortName = "AD",
                          .inputs = {StudyInput::integer("length", "Length", 10, 1, 5000)},
                          .plots = {line("ad", "Advance/Decline", kBlue, PlotStyle::line)},
                          .needs = StudyNeeds::breadth}),
    };
    return list;
}

}  // namespace pm::market
