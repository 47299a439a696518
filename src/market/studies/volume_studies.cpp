// The volume family: 13 studies built from volume and price, each in a pane of its own.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

StudyBand zeroBand(bool visible) {
    return band("zero", "Zero", 0.0, kGray, visible);
}

// A pane study with one plot and an optional zero band.
StudyMeta volumeMeta(std::string id, std::string name, std::string shortName,
                     std::vector<StudyInput> inputs, StudyPlot plot) {
    return {.id = std::move(id),
            .name = std::move(name),
            .shortName = std::move(shortName),
            .inputs = std::move(inputs),
            .plots = {std::move(plot)}};
}

StudyMeta withZeroBand(StudyMeta meta, bool visible) {
    meta.bands.push_back(zeroBand(visible));
    return meta;
}

StudyMeta withPrecision(StudyMeta meta, int precision) {
    meta.precision = precision;
    return meta;
}

// The bar's share of its volume that closed toward the high: ((C - L) - (H - C)) / (H - L) * V,
// 0 for a bar without range.
inline double moneyFlowAt(const BarColumns& bars, std::size_t i) {
    const double h = bars.high[i];
    const double l = bars.low[i];
    return h != l ? (2 * bars.close[i] - l - h) / (h - l) * bars.volume[i] : 0.0;
}

Series moneyFlowVolume(const BarColumns& bars) {
    Series out = blankColumn(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out[i] = moneyFlowAt(bars, i);
    }
    return out;
}

// The running totals take the money-flow volumes four bars at a time on one vector, each four
// worked out while the total takes the four before (their divisions run beside its additions).
// An unusable one counts as 0 (which adds exactly nothing to a total, as in `cum`). A bar without
// range needs no test of its own: its quotient divides by 0 (or by NaN), so it is unusable too
// and gives the same 0.
using FourFlows = double __attribute__((vector_size(32)));
using FourBits = std::uint64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline FourFlows usableMoneyFlows(const BarColumns& bars, std::size_t from) {
    FourFlows h;
    FourFlows l;
    FourFlows c;
    FourFlows v;
    std::memcpy(&h, bars.high.data() + from, sizeof h);
    std::memcpy(&l, bars.low.data() + from, sizeof l);
    std::memcpy(&c, bars.close.data() + from, sizeof c);
    std::memcpy(&v, bars.volume.data() + from, sizeof v);
    const FourBits flow = std::bit_cast<FourBits>((2 * c - l - h) / (h - l) * v);
    const auto usable = std::bit_cast<FourBits>((flow & kExponentBits) != kExponentBits);
    return std::bit_cast<FourFlows>(flow & usable);
}

inline double usableMoneyFlow(const BarColumns& bars, std::size_t i) {
    const double h = bars.high[i];
    const double l = bars.low[i];
    const double flow = (2 * bars.close[i] - l - h) / (h - l) * bars.volume[i];
    return kept(flow, usableMask(flow));
}

// The money-flow volumes of bars i and i + 1 on one vector, an unusable one as 0.
[[gnu::always_inline]] inline void usableMoneyFlowPair(const BarColumns& bars, std::size_t i,
                                                       double* into) {
    using Two = double __attribute__((vector_size(16)));
    using TwoBits = std::int64_t __attribute__((vector_size(16)));
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr std::int64_t magnitude = 0x7FFF'FFFF'FFFF'FFFF;
    Two h;
    Two l;
    Two c;
    Two v;
    std::memcpy(&h, bars.high.data() + i, sizeof h);
    std::memcpy(&l, bars.low.data() + i, sizeof l);
    std::memcpy(&c, bars.close.data() + i, sizeof c);
    std::memcpy(&v, bars.volume.data() + i, sizeof v);
    const TwoBits flow = reinterpret_cast<TwoBits>((2 * c - l - h) / (h - l) * v);
    // All ones where the flow is usable (NaN compares false).
    const TwoBits usable =
        kernels::maskBits<TwoBits>(reinterpret_cast<Two>(flow & magnitude) <= largest);
    const TwoBits kept = flow & usable;
    std::memcpy(into, &kept, sizeof kept);
}

// Calls f(i, total) for every bar with the running total of the money-flow volume. `Narrow`:
// for the forms of short vectors, which would keep four flows on one vector in memory and test
// their bits lane by lane: the flows of a block of bars go two on one vector into an array, and
// the total takes them from it (the same operations, so the same values). `Ahead`: the next
// block's flows go in while the total takes this block's, which hides their divisions behind a
// light f; a heavier f (averages of the total) runs faster with the flows of each block first,
// in a loop of their own.
template <bool Narrow, bool Ahead, class F>
[[gnu::always_inline]] inline void forEachAccumulation(const BarColumns& bars, F f) {
    const std::size_t n = bars.size();
    double total = 0;
    if constexpr (Narrow) {
        constexpr std::size_t kBlock = 256;
        double flows[2][kBlock];
        // Block `from`'s flows from place `filled` on into `into`.
        const auto fill = [&](std::size_t from, std::size_t filled, double* into) {
            const std::size_t count = std::min(kBlock, n - from);
            for (; filled + 2 <= count; filled += 2) {
                usableMoneyFlowPair(bars, from + filled, into + filled);
            }
            for (; filled < count; ++filled) {
                into[filled] = usableMoneyFlow(bars, from + filled);
            }
        };
        if constexpr (!Ahead) {
            for (std::size_t from = 0; from < n; from += kBlock) {
                fill(from, 0, flows[0]);
                for (std::size_t k = 0; k < std::min(kBlock, n - from); ++k) {
                    total += flows[0][k];
                    f(from + k, total);
                }
            }
            return;
        }
        if (n > 0) {
            fill(0, 0, flows[0]);
        }
        for (std::size_t from = 0, block = 0; from < n; from += kBlock, block ^= 1) {
            const std::size_t count = std::min(kBlock, n - from);
            const double* these = flows[block];
            double* next = flows[block ^ 1];
            const std::size_t nextFrom = from + kBlock;
            const std::size_t nextCount = nextFrom < n ? std::min(kBlock, n - nextFrom) : 0;
            std::size_t k = 0;
            std::size_t filled = 0;
            for (; k + 2 <= count; k += 2) {
                if (filled + 2 <= nextCount) {
                    usableMoneyFlowPair(bars, nextFrom + filled, next + filled);
                    filled += 2;
                }
                total += these[k];
                f(from + k, total);
                total += these[k + 1];
                f(from + k + 1, total);
            }
            for (; k < count; ++k) {
                total += these[k];
                f(from + k, total);
            }
            if (nextCount > 0) {
                fill(nextFrom, filled, next);
            }
        }
        return;
    }
    std::size_t i = 0;
    if (n >= 4) {
        FourFlows next = usableMoneyFlows(bars, 0);
        for (; i + 4 <= n; i += 4) {
            const FourFlows flows = next;
            if (i + 8 <= n) {
                next = usableMoneyFlows(bars, i + 4);
            }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                total += flows[k];
                f(i + k, total);
            }
        }
    }
    for (; i < n; ++i) {
        total += usableMoneyFlow(bars, i);
        f(i, total);
    }
}

template <bool Narrow>
PM_STUDIES_KERNEL Series accumulationDistributionBody(const BarColumns& bars) {
    Series out = blankColumn(bars.size());
    double* into = out.data();
    forEachAccumulation<Narrow, true>(bars,
                                      [into](std::size_t i, double total) { into[i] = total; });
    return out;
}
PM_STUDIES_SPLIT_FORMS(accumulationDistribution, compute, accumulationDistributionBody<true>,
                       accumulationDistributionBody<false>);

double sign(double x) {
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}  // NaN gives 0

Series onBalanceVolume(const BarColumns& bars) {
    const Scratch moves = change(bars.close);
    Series steps = column(bars.size(), 0.0);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        steps[i] = sign(moves[i]) * bars.volume[i];
    }
    return cum(steps);
}

// before > after, told from the bits of after - before so that a loop of them runs on whole
// vectors (a comparison of doubles keeps it scalar): the difference of two doubles is below 0
// exactly when before is the larger, down to minus infinity; -0 (after -0, before +0) and NaN
// are not below 0.
inline bool fallsTo(double before, double after) {
    constexpr std::uint64_t kLeastBelowZero = 0x8000000000000001u;
    constexpr std::uint64_t kMinusInfinity = 0xFFF0000000000000u;
    return bitsOf(after - before) - kLeastBelowZero <= kMinusInfinity - kLeastBelowZero;
}

// into[k] = before[k] > after[k] for `count` bars.
PM_STUDIES_KERNEL void fallingBarsBody(const double* before, const double* after, std::size_t count,
                                       std::uint8_t* __restrict into) {
    for (std::size_t k = 0; k < count; ++k) {
        into[k] = fallsTo(before[k], after[k]);
    }
}
PM_STUDIES_FORMS(fallingBars, compute, fallingBarsBody);

// --- Studies with their own compute ---------------------------------------------------------

StudyPtr volumeStudy() {
    const Argb rising = withAlpha(kUpGreen, 0.5);
    StudyMeta meta{
        .id = "vol",
        .name = "Volume",
        .shortName = "Vol",
        .inputs = {integerInput("maLength", "MA Length", 20),
                   StudyInput::boolean("prevClose", "Color based on previous close", false)},
        .plots = {{.key = "vol",
                   .label = "Volume",
                   .color = rising,
                   .style = PlotStyle::columns,
                   .palette = {rising, withAlpha(kDownRed, 0.5)}},
                  {.key = "ma", .label = "Volume MA", .visible = false, .color = kBlue}}};
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        const bool byPreviousClose = args.boolean("prevClose");
        // One loop per colouring, each on whole vectors.
        std::vector<std::uint8_t> falling(bars.size());
        std::uint8_t* into = falling.data();
        if (byPreviousClose && bars.size() > 1) {
            fallingBars(bars.close.data(), bars.close.data() + 1, bars.size() - 1, into + 1);
        } else if (!byPreviousClose) {
            fallingBars(bars.open.data(), bars.close.data(), bars.size(), into);
        }
        StudyOutput out;
        out.values["vol"] = volumes(bars);
        out.values["ma"] = sma(bars.volume, args.integer("maLength"));
        out.colors["vol"] = std::move(falling);
        return out;
    });
}

StudyPtr obvStudy() {
    StudyMeta meta{
        .id = "obv",
        .name = "On Balance Volume",
        .shortName = "OBV",
        .inputs = {StudyInput::choice("maType", "Smoothing Method", "None",
                                      {"None", "SMA", "SMA + Bollinger Bands", "EMA", "SMMA (RMA)",
                                       "WMA", "VWMA"}),
                   integerInput("maLength", "Smoothing Length", 14, 1, 100),
                   StudyInput::decimal("bbMult", "BB StdDev", 2.0, 0.001, 50)},
        .plots = {{.key = "obv", .label = "OnBalanceVolume", .color = kBlue},
                  {.key = "ma", .label = "Moving Average", .color = 0xFFFFEB3B},
                  {.key = "bbUpper", .label = "Upper Bollinger Band", .color = kUpGreen},
                  {.key = "bbLower", .label = "Lower Bollinger Band", .color = kUpGreen}},
        .fills = {{.from = "bbUpper", .to = "bbLower", .color = withAlpha(kUpGreen, 0.1)}}};
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        const std::size_t n = bars.size();
        const std::string type = args.choice("maType");
        const int length = args.integer("maLength");
        Series obv = onBalanceVolume(bars);
        Series ma = nans(n);
        Series upper = nans(n);
        Series lower = nans(n);
        if (type == "SMA + Bollinger Bands") {
            ma = sma(obv, length);
            const Scratch deviation = stdev(obv, length);
            const double mult = args.decimal("bbMult");
            for (std::size_t i = 0; i < n; ++i) {
                upper[i] = ma[i] + deviation[i] * mult;
                lower[i] = ma[i] - deviation[i] * mult;
            }
        } else if (type != "None") {
            ma = maByName(type, obv, length, bars.volume);
        }
        StudyOutput out;
        out.values["obv"] = std::move(obv);
        out.values["ma"] = std::move(ma);
        out.values["bbUpper"] = std::move(upper);
        out.values["bbLower"] = std::move(lower);
        return out;
    });
}

StudyPtr klingerStudy() {
    StudyMeta meta{.id = "kvo",
                   .name = "Klinger Oscillator",
                   .shortName = "KVO",
                   .plots = {{.key = "kvo", .label = "Klinger Oscillator", .color = kBlue},
                             {.key = "signal", .label = "Signal", .color = kGreen}}};
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs&) {
        SeededAverage fast = SeededAverage::ema(34);
        SeededAverage slow = SeededAverage::ema(55);
        SeededAverage smooth = SeededAverage::ema(13);
        Series kvo = column(bars.size(), 0.0);
        Series signal = column(bars.size(), 0.0);
        double previous = kNaN;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double typical = (bars.high[i] + bars.low[i] + bars.close[i]) / 3;
            // A NaN move (bar 0) counts as a fall.
            const double v = typical - previous >= 0 ? bars.volume[i] : -bars.volume[i];
            previous = typical;
            kvo[i] = fast.step(v) - slow.step(v);
            signal[i] = smooth.step(kvo[i]);
        }
        StudyOutput out;
        out.values["kvo"] = std::move(kvo);
        out.values["signal"] = std::move(signal);
        return out;
    });
}

// The flows (volume times typical price) of the bars whose typical price rose into `up`, of
// those whose fell into `down`; a bar without a move (bar 0 among them) counts on both sides.
// The typical prices of a block of bars come first, each worked out once, and the flows from
// them in a loop that carries no value from one bar to the next, both on whole vectors.
PM_STUDIES_KERNEL void moneyFlowSidesBody(const BarColumns& bars, double* __restrict up,
                                          double* __restrict down) {
    constexpr std::size_t kBlock = 256;
    const std::size_t n = bars.size();
    const double* h = bars.high.data();
    const double* l = bars.low.data();
    const double* c = bars.close.data();
    const double* v = bars.volume.data();
    if (n > 0) {
        up[0] = down[0] = v[0] * ((h[0] + l[0] + c[0]) / 3);
    }
    double typical[kBlock + 1];  // from the bar before the block
    for (std::size_t from = 1; from < n; from += kBlock) {
        const std::size_t count = std::min(kBlock, n - from);
        for (std::size_t k = 0; k <= count; ++k) {
            const std::size_t i = from - 1 + k;
            typical[k] = (h[i] + l[i] + c[i]) / 3;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const double move = typical[k + 1] - typical[k];
            const double flow = v[from + k] * typical[k + 1];
            up[from + k] = (move > 0) | (move != move) ? flow : 0.0;
            down[from + k] = (move < 0) | (move != move) ? flow : 0.0;
        }
    }
}
PM_STUDIES_FORMS(moneyFlowSides, compute, moneyFlowSidesBody);

// The money flow index of each bar from the moving sums of its rising and falling flows. Both
// quotients are taken and one is kept by masks on the bits: a choice between doubles would stay
// a branch around the division, which the compiler may not take early.
PM_STUDIES_KERNEL void flowIndicesBody(const double* up, const double* down, std::size_t count,
                                       double* __restrict out) {
    const auto mask = [](bool b) { return b ? ~std::uint64_t{0} : 0; };
    for (std::size_t i = 0; i < count; ++i) {
        const double u = up[i];
        const double d = down[i];
        const double ratio = 100 - 100 / (u / d + 1);
        const std::uint64_t empty = mask((u == 0) | (u != u));
        const std::uint64_t none = (bitsOf(kNaN) & empty) | (bitsOf(100.0) & ~empty);
        const std::uint64_t flat = mask(d == 0);
        out[i] = std::bit_cast<double>((none & flat) | (bitsOf(ratio) & ~flat));
    }
}
// flowIndices two bars on one vector, for the forms of short vectors: their compiler keeps a loop
// of compares of doubles into masks scalar.
PM_STUDIES_KERNEL void flowIndicesByTwosBody(const double* up, const double* down,
                                             std::size_t count, double* __restrict out) {
    using Two = double __attribute__((vector_size(16)));
    using TwoBits = std::uint64_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Two u;
        Two d;
        std::memcpy(&u, up + i, sizeof u);
        std::memcpy(&d, down + i, sizeof d);
        const Two ratio = 100 - 100 / (u / d + 1);
        // A true compare is all ones.
        const TwoBits empty = kernels::maskBits(reinterpret_cast<TwoBits>(u == 0)) |
                              kernels::maskBits(reinterpret_cast<TwoBits>(u != u));
        const TwoBits none = (bitsOf(kNaN) & empty) | (bitsOf(100.0) & ~empty);
        const TwoBits flat = kernels::maskBits(reinterpret_cast<TwoBits>(d == 0));
        const TwoBits value = (none & flat) | (reinterpret_cast<TwoBits>(ratio) & ~flat);
        std::memcpy(out + i, &value, sizeof value);
    }
    flowIndicesBody(up + i, down + i, count - i, out + i);
}
PM_STUDIES_SPLIT_FORMS(flowIndices, compute, flowIndicesByTwosBody, flowIndicesBody);

StudyPtr moneyFlowIndexStudy() {
    StudyMeta meta{
        .id = "mfi",
        .name = "Money Flow Index",
        .shortName = "MFI",
        .inputs = {integerInput("length", "Length", 14, 1, 2000)},
        .plots = {{.key = "mf", .label = "MF", .color = 0xFF7E57C2}},
        .bands = {{.key = "overbought", .label = "Overbought", .value = 80.0, .color = kGray},
                  {.key = "middle",
                   .label = "Middle Band",
                   .value = 50.0,
                   .color = withAlpha(kGray, 0.5)},
                  {.key = "oversold", .label = "Oversold", .value = 20.0, .color = kGray}},
        .fills = {{.from = "overbought", .to = "oversold", .color = withAlpha(0xFF7E57C2, 0.1)}},
        .range = std::pair{0.0, 100.0},
        .precision = 2};
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        const std::size_t n = bars.size();
        // Both written at every bar, and given back to the pool once summed.
        Scratch positive(blankColumn(n));
        Scratch negative(blankColumn(n));
        moneyFlowSides(bars, positive.data(), negative.data());
        const int length = args.integer("length");
        const Scratch up(msum(positive, length));
        const Scratch down(msum(negative, length));
        Series out = blankColumn(n);
        flowIndices(up.data(), down.data(), n, out.data());
        return out;
    });
}

constexpr std::size_t kSwingBlock = 256;

// What Wilder's swing index of each bar from .. from + count - 1 (from >= 1) against the bar
// before adds to the total: the index, or 0 where it is NaN (r = 0) or not usable. The three
// cases of r are all worked out and one is kept, and r = 0 is told from its bits, so that the
// loop runs on whole vectors.
PM_STUDIES_KERNEL void swingAddendsBody(const BarColumns& bars, std::size_t from, std::size_t count,
                                        double limit, double* __restrict addends) {
    const double* high = bars.high.data() + from;
    const double* low = bars.low.data() + from;
    const double* close = bars.close.data() + from;
    const double* open = bars.open.data() + from;
    // The bar before, by pointers of its own: k is unsigned, so close[k - 1] would wrap at k = 0.
    const double* closeBefore = close - 1;
    const double* openBefore = open - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const double h = high[k];
        const double l = low[k];
        const double c = close[k];
        const double o = open[k];
        const double c1 = closeBefore[k];
        const double o1 = openBefore[k];
        const double d = std::fabs(h - c1);
        const double e = std::fabs(l - c1);
        const double f = std::fabs(c1 - o1);
        const double byD = d - e / 2 + f / 4;
        const double byE = e - d / 2 + f / 4;
        const double byRange = (h - l) + f / 4;
        // The choices on masks: a choice between doubles would leave them behind branches.
        const std::uint64_t dWidest = std::uint64_t{0} - ((d >= e) & (d >= h - l));
        const std::uint64_t eWidest = std::uint64_t{0} - ((e >= d) & (e >= h - l));
        const std::uint64_t rest = (bitsOf(byE) & eWidest) | (bitsOf(byRange) & ~eWidest);
        const double r = std::bit_cast<double>((bitsOf(byD) & dWidest) | (rest & ~dWidest));
        const double k2 = std::max(d, e);
        const double swing = 50 * (c - c1 + (c - o) / 2 + (c1 - o1) / 4) / r * k2 / limit;
        const std::uint64_t rIsZero = (bitsOf(r) << 1) == 0 ? ~std::uint64_t{0} : 0;
        addends[k] = kept(swing, usableMask(swing) & ~rIsZero);
    }
}
PM_STUDIES_FORMS(swingAddends, compute, swingAddendsBody);

// --- Line functions -------------------------------------------------------------------

Series chaikinMoneyFlow(const BarColumns& bars, const StudyArgs& args) {
    const int length = args.integer("length");
    return combineMoving(moneyFlowVolume(bars), bars.volume, length, true,
                         [](double flow, double volume) { return flow / volume; });
}

// The two averages of the accumulation/distribution line in the pass that totals it, so that
// the total's additions and the money flows' divisions overlap the averages' chains.
template <bool Narrow>
PM_STUDIES_KERNEL Series chaikinOscillatorBody(const BarColumns& bars, const StudyArgs& args) {
    SeededAverage fast = SeededAverage::ema(args.integer("fast"));
    SeededAverage slow = SeededAverage::ema(args.integer("slow"));
    Series out = blankColumn(bars.size());
    double* __restrict into = out.data();
    forEachAccumulation<Narrow, false>(
        bars, [&](std::size_t i, double ad) { into[i] = fast.step(ad) - slow.step(ad); });
    return out;
}
PM_STUDIES_SPLIT_FORMS(chaikinOscillator, compute, chaikinOscillatorBody<true>,
                       chaikinOscillatorBody<false>);

Series easeOfMovement(const BarColumns& bars, const StudyArgs& args) {
    const double divisor = args.integer("divisor");
    Series raw = column(bars.size(), kNaN);
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const double move =
            (bars.high[i] + bars.low[i]) / 2 - (bars.high[i - 1] + bars.low[i - 1]) / 2;
        raw[i] = move * divisor * (bars.high[i] - bars.low[i]) / bars.volume[i];
    }
    return sma(raw, args.integer("length"));
}

// The close's change since the previous bar; NaN at bar 0.
double closeMove(const BarColumns& bars, std::size_t i) {
    return i == 0 ? kNaN : bars.close[i] - bars.close[i - 1];
}

Series elderForce(const BarColumns& bars, const StudyArgs& args) {
    SeededAverage average = SeededAverage::ema(args.integer("length"));
    Series out = column(bars.size(), 0.0);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out[i] = average.step(closeMove(bars, i) * bars.volume[i]);
    }
    return out;
}

Series priceVolumeTrend(const BarColumns& bars, const StudyArgs&) {
    Series out = column(bars.size(), 0.0);
    double total = 0;  // bar 0 adds nothing; as in `cum`, an unusable step adds 0
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i > 0) {
            const double step = closeMove(bars, i) / bars.close[i - 1] * bars.volume[i];
            total += usable(step) ? step : 0.0;
        }
        out[i] = total;
    }
    return out;
}

Series netVolume(const BarColumns& bars, const StudyArgs&) {
    Series out = column(bars.size(), 0.0);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double v = bars.volume[i];
        const double move = closeMove(bars, i);
        out[i] = move > 0 ? v : move < 0 ? -v : 0 * v;
    }
    return out;
}

// Once both averages are seeded, each block of bars steps them without the per-bar tests while
// it sums its volumes beside the recursion; a block whose sum is not finite (an unusable volume,
// or an overflow) is stepped again from its start with the tests. The loop is then little more than
// the two recursions, which counts when the core's issue slots are shared (the tested loop took a
// third more instructions per bar).
Series volumeOscillator(const BarColumns& bars, const StudyArgs& args) {
    constexpr std::size_t kBlock = 512;
    SeededAverage fast = SeededAverage::ema(args.integer("short"));
    SeededAverage slow = SeededAverage::ema(args.integer("long"));
    const std::size_t size = bars.size();
    Series out = blankColumn(size);  // every value is written below
    const double* volume = bars.volume.data();
    std::size_t i = 0;
    for (; i < size && !(fast.seeded() && slow.seeded()); ++i) {
        const double s = fast.step(volume[i]);
        const double l = slow.step(volume[i]);
        out[i] = (s - l) * 100 / l;
    }
    for (; i < size; i += kBlock) {
        const std::size_t end = std::min(size, i + kBlock);
        const SeededAverage fastBefore = fast;
        const SeededAverage slowBefore = slow;
        double checked = 0;
        for (std::size_t k = i; k < end; ++k) {
            checked += volume[k];
            const double s = fast.stepUsable(volume[k]);
            const double l = slow.stepUsable(volume[k]);
            out[k] = (s - l) * 100 / l;
        }
        if (!usable(checked)) [[unlikely]] {
            fast = fastBefore;
            slow = slowBefore;
            for (std::size_t k = i; k < end; ++k) {
                const double s = fast.stepSeeded(volume[k]);
                const double l = slow.stepSeeded(volume[k]);
                out[k] = (s - l) * 100 / l;
            }
        }
    }
    return out;
}

Series accumulativeSwingIndex(const BarColumns& bars, const StudyArgs& args) {
    const double limit = args.decimal("limit");
    Series out = column(bars.size(), 0.0);
    double total = 0;  // bar 0 has no swing; as in `cum`, bars without one add 0
    double addends[kSwingBlock];
    for (std::size_t from = 1; from < bars.size(); from += kSwingBlock) {
        const std::size_t count = std::min(kSwingBlock, bars.size() - from);
        swingAddends(bars, from, count, limit, addends);
        for (std::size_t k = 0; k < count; ++k) {
            total += addends[k];
            out[from + k] = total;
        }
    }
    return out;
}

// --- The list ---------------------------------------------------------------------------

StudyList buildVolumeStudies() {
    StudyList list;
    list.push_back(volumeStudy());
    list.push_back(obvStudy());
    list.push_back(lineStudy(
        volumeMeta("ad", "Accumulation/Distribution", "Accum/Dist", {},
                   {.key = "ad", .label = "Accumulation/Distribution", .color = 0xFF999915}),
        [](const BarColumns& bars, const StudyArgs&) { return accumulationDistribution(bars); }));
    list.push_back(lineStudy(
        withPrecision(withZeroBand(volumeMeta("cmf", "Chaikin Money Flow", "CMF",
                                              {integerInput("length", "Length", 20)},
                                              {.key = "mf", .label = "MF", .color = kGreen}),
                                   true),
                      2),
        chaikinMoneyFlow));
    list.push_back(lineStudy(
        withZeroBand(volumeMeta("chaikinosc", "Chaikin Oscillator", "Chaikin Osc",
                                {integerInput("fast", "Fast Length", 3),
                                 integerInput("slow", "Slow Length", 10)},
                                {.key = "osc", .label = "Chaikin Oscillator", .color = 0xFFEC407A}),
                     false),
        chaikinOscillator));
    list.push_back(klingerStudy());
    list.push_back(lineStudy(
        withZeroBand(volumeMeta("eom", "Ease of Movement", "EOM",
                                {integerInput("length", "Length", 14),
                                 integerInput("divisor", "Divisor", 10000, 1, 1'000'000'000)},
                                {.key = "eom", .label = "EOM", .color = kGreen}),
                     false),
        easeOfMovement));
    list.push_back(lineStudy(
        withZeroBand(
            volumeMeta("efi", "Elder's Force Index", "EFI", {integerInput("length", "Length", 13)},
                       {.key = "efi", .label = "Elder Force Index", .color = 0xFFF44336}),
            false),
        elderForce));
    list.push_back(lineStudy(volumeMeta("pvt", "Price Volume Trend", "PVT", {},
                                        {.key = "pvt", .label = "PVT", .color = kBlue}),
                             priceVolumeTrend));
    list.push_back(lineStudy(volumeMeta("netvol", "Net Volume", "Net Vol", {},
                                        {.key = "nv", .label = "NV", .color = kBlue}),
                             netVolume));
    list.push_back(lineStudy(
        withPrecision(
            withZeroBand(volumeMeta("volosc", "Volume Oscillator", "Volume Osc",
                                    {integerInput("short", "Short Length", 5),
                                     integerInput("long", "Long Length", 10)},
                                    {.key = "osc", .label = "Volume Osc", .color = kBlue}),
                         false),
            2),
        volumeOscillator));
    list.push_back(moneyFlowIndexStudy());
    list.push_back(
        lineStudy(withPrecision(volumeMeta("asi", "Accumulative Swing Index", "ASI",
                                           {StudyInput::decimal("limit", "Limit Move Value",
                                                                10000.0, 0.1, 1'000'000'000)},
                                           {.key = "asi", .label = "ASI", .color = kBlue}),
                                2),
                  accumulativeSwingIndex));
    return list;
}

}  // namespace

const StudyList& volumeStudies() {
    static const StudyList list = buildVolumeStudies();
    return list;
}

}  // namespace pm::market
