// The moving-average family: 26 studies drawn over the price pane.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/calendar.h"
#include "core/int_math.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

struct MaOptions {
    Argb color = kBlue;
    std::int64_t length = 9;
    std::vector<StudyInput> extra;
};

// A length, a source and the extra inputs; one plot "ma" labelled with the short name.
StudyMeta maMeta(std::string id, std::string name, std::string shortName, MaOptions options = {}) {
    std::vector<StudyInput> inputs{lengthInput(options.length), sourceInput()};
    inputs.insert(inputs.end(), options.extra.begin(), options.extra.end());
    StudyPlot plot{.key = "ma", .label = shortName, .color = options.color};
    return {.id = std::move(id),
            .name = std::move(name),
            .shortName = std::move(shortName),
            .overlay = true,
            .inputs = std::move(inputs),
            .plots = {std::move(plot)}};
}

StudyMeta priceMeta(std::string id, std::string name) {
    StudyPlot plot{.key = "price", .label = name};
    return {.id = std::move(id),
            .name = name,
            .shortName = name,
            .overlay = true,
            .plots = {std::move(plot)}};
}

struct CrossLine {
    Argb color;
    std::string label;
};

StudyMeta crossMeta(std::string id, std::string name, std::vector<StudyInput> inputs,
                    CrossLine shortLine, CrossLine longLine) {
    return {.id = std::move(id),
            .name = name,
            .shortName = name,
            .overlay = true,
            .inputs = std::move(inputs),
            .plots = {{.key = "short", .label = shortLine.label, .color = shortLine.color},
                      {.key = "long", .label = longLine.label, .color = longLine.color},
                      {.key = "cross",
                       .label = "Cross",
                       .color = kBlue,
                       .style = PlotStyle::cross,
                       .width = 4.0}}};
}

StudyMeta multiMaMeta(std::string id, std::string name, std::string shortName,
                      const std::vector<std::int64_t>& lengths, const std::vector<Argb>& colors) {
    StudyMeta meta{.id = std::move(id),
                   .name = std::move(name),
                   .shortName = std::move(shortName),
                   .overlay = true};
    for (std::size_t k = 1; k <= lengths.size(); ++k) {
        const std::string number = std::to_string(k);
        meta.inputs.push_back(
            StudyInput::integer("length" + number, "Period " + number, lengths[k - 1], 1, 5000));
        meta.plots.push_back(
            {.key = "ma" + number, .label = "MA " + number, .color = colors[k - 1]});
    }
    meta.inputs.push_back(
        StudyInput::choice("method", "Method", "Simple", {"Simple", "Exponential", "Weighted"}));
    meta.inputs.push_back(sourceInput());
    return meta;
}

// The values of the study's "source" input; `storage` holds a derived source.

// A line function over the "source" input and the "length" input.
template <class F>
LineFunction overSource(F f) {
    return [f](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        return f(sourceValuesOf(bars, args, storage), args);
    };
}

template <class Average>
LineFunction lengthAverage(Average average) {
    return overSource([average](View src, const StudyArgs& args) {
        return average(src, args.integer("length"));
    });
}

// The short line where it crosses the long one at bar i (both lines valued at i and i - 1). A
// NaN fails every comparison, so a bar next to one has no mark; the choice is a mask, so that
// the loop runs on whole vectors.
PM_STUDIES_KERNEL void crossMarksIntoBody(const double* shortLine, const double* longLine,
                                          std::size_t size, double* __restrict out) {
    const std::uint64_t none = bitsOf(kNaN);
    for (std::size_t i = 1; i < size; ++i) {
        const double s = shortLine[i];
        const double l = longLine[i];
        const double s1 = shortLine[i - 1];
        const double l1 = longLine[i - 1];
        const bool cross = ((s > l) & (s1 <= l1)) | ((s < l) & (s1 >= l1));
        const std::uint64_t mark = std::uint64_t{0} - cross;
        out[i] = std::bit_cast<double>((bitsOf(s) & mark) | (none & ~mark));
    }
}
PM_STUDIES_FORMS(crossMarksInto, compute, crossMarksIntoBody);

Series crossMarks(View shortLine, View longLine) {
    Series out = blankColumn(shortLine.size());
    if (!out.empty()) {
        out[0] = kNaN;
    }
    crossMarksInto(shortLine.data(), longLine.data(), shortLine.size(), out.data());
    return out;
}

StudyOutput crossOutput(Series shortLine, Series longLine) {
    StudyOutput out;
    out.values["cross"] = crossMarks(shortLine, longLine);
    out.values["short"] = std::move(shortLine);
    out.values["long"] = std::move(longLine);
    return out;
}

// The chained averages run in one pass: each bar feeds e1, its result feeds e2, and so on. Once
// every average is seeded, blocks of bars step them without the per-bar tests, the values fed on
// to the later averages summed beside the recursions: a sum that is not finite means one of them
// (or a price before them) was not usable, or the sum overflowed, and the block is stepped again
// from its start with the tests. A third fewer instructions per bar counts when the core's issue
// slots are shared; the AVX2 forms (no vectors) need none of the baseline's register copies.
constexpr std::size_t kChainBlock = 512;

PM_STUDIES_KERNEL Series demaOfBody(View src, int n) {
    SeededAverage e1 = SeededAverage::ema(n);
    SeededAverage e2 = SeededAverage::ema(n);
    const std::size_t size = src.size();
    Series out = blankColumn(size);  // every value is written below
    std::size_t i = 0;
    for (; i < size && !(e1.seeded() && e2.seeded()); ++i) {
        const double a = e1.step(src[i]);
        const double b = e2.step(a);
        out[i] = 2 * a - b;
    }
    for (; i < size; i += kChainBlock) {
        const std::size_t end = std::min(size, i + kChainBlock);
        const SeededAverage before1 = e1;
        const SeededAverage before2 = e2;
        double fed = 0;
        for (std::size_t k = i; k < end; ++k) {
            const double a = e1.stepUsable(src[k]);
            fed += a;
            const double b = e2.stepUsable(a);
            out[k] = 2 * a - b;
        }
        if (!usable(fed)) [[unlikely]] {
            e1 = before1;
            e2 = before2;
            for (std::size_t k = i; k < end; ++k) {
                const double a = e1.stepSeeded(src[k]);
                const double b = e2.stepSeeded(a);
                out[k] = 2 * a - b;
            }
        }
    }
    return out;
}
PM_STUDIES_FORMS(demaOf, compute, demaOfBody);

PM_STUDIES_KERNEL Series temaOfBody(View src, int n) {
    SeededAverage e1 = SeededAverage::ema(n);
    SeededAverage e2 = SeededAverage::ema(n);
    SeededAverage e3 = SeededAverage::ema(n);
    const std::size_t size = src.size();
    Series out = blankColumn(size);  // every value is written below
    std::size_t i = 0;
    for (; i < size && !(e1.seeded() && e2.seeded() && e3.seeded()); ++i) {
        const double a = e1.step(src[i]);
        const double b = e2.step(a);
        const double c = e3.step(b);
        out[i] = 3 * (a - b) + c;
    }
    for (; i < size; i += kChainBlock) {
        const std::size_t end = std::min(size, i + kChainBlock);
        const SeededAverage before1 = e1;
        const SeededAverage before2 = e2;
        const SeededAverage before3 = e3;
        double fedSecond = 0;
        double fedThird = 0;
        for (std::size_t k = i; k < end; ++k) {
            const double a = e1.stepUsable(src[k]);
            const double b = e2.stepUsable(a);
            const double c = e3.stepUsable(b);
            fedSecond += a;
            fedThird += b;
            out[k] = 3 * (a - b) + c;
        }
        if (!(usable(fedSecond) && usable(fedThird))) [[unlikely]] {
            e1 = before1;
            e2 = before2;
            e3 = before3;
            for (std::size_t k = i; k < end; ++k) {
                const double a = e1.stepSeeded(src[k]);
                const double b = e2.stepSeeded(a);
                const double c = e3.stepSeeded(b);
                out[k] = 3 * (a - b) + c;
            }
        }
    }
    return out;
}
PM_STUDIES_FORMS(temaOf, compute, temaOfBody);

// 1 / (n c^4) for each of `count` prices, or 0 where c^4 or the reciprocal is not a normal
// double (zero, subnormal, infinite or NaN). On the bits of the doubles, so the loop runs on
// whole vectors.
PM_STUDIES_KERNEL
void reciprocalQuarticsBody(const double* price, std::ptrdiff_t count, int n,
                            double* __restrict reciprocal) {
    const auto normal = [](double x) {
        const std::uint64_t e = bitsOf(x) & kExponentBits;
        return e != 0 && e != kExponentBits ? ~std::uint64_t{0} : std::uint64_t{0};
    };
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const double square = price[k] * price[k];
        const double quartic = square * square;
        const double r = 1.0 / (n * quartic);
        const std::uint64_t keep = normal(quartic) & normal(r);
        reciprocal[k] = kept(r, keep);
    }
}
PM_STUDIES_FORMS(reciprocalQuartics, compute, reciprocalQuarticsBody);

// One step of McGinley's line in its quotient form, as it stands: a zero price under a non-zero
// average divides by zero and gives an infinity, the step after an infinity gives NaN
// (infinity minus infinity), and only then does the line restart from the EMA.
[[gnu::noinline]] double mcGinleyQuotientStep(double md, double c, int n) {
    const double ratio = c / md;
    const double square = ratio * ratio;
    return md + (c - md) / (n * (square * square));
}

// McGinley's dynamic line. Its step md + (c - md) / (n (c / md)^4) is taken as
// md + (c - md) * md^4 * (1 / (n c^4)), the same value to rounding, with the reciprocals worked
// out ahead a block at a time: the recurrence then waits on products instead of two divisions a
// bar. Where a quartic or their quotient is not a normal double (a zero price or average among
// them) the bar takes the quotient form itself, so zeros, overflows and NaN come out as there.
// The EMA that starts the line steps in the same loop.
Series mcGinley(View src, int n) {
    constexpr std::ptrdiff_t kBlock = 256;
    const std::ptrdiff_t size = std::ssize(src);
    Series out = blankColumn(src.size());
    SeededAverage ema = SeededAverage::ema(n);
    double reciprocal[kBlock];
    double md = kNaN;
    for (std::ptrdiff_t from = 0; from < size; from += kBlock) {
        const std::ptrdiff_t count = std::min(kBlock, size - from);
        reciprocalQuartics(src.data() + from, count, n, reciprocal);
        for (std::ptrdiff_t k = 0; k < count; ++k) {
            const double c = src[from + k];
            const double average = ema.step(c);
            if (std::isnan(md)) {
                md = average;
                out[from + k] = md;
                continue;
            }
            const double square = md * md;
            const double quartic = square * square;
            const double inverse = reciprocal[k];
            const double next = md + (c - md) * inverse * quartic;
            const bool fast = inverse != 0 && std::isnormal(quartic) &&
                              std::isnormal(quartic * inverse) && std::isfinite(next);
            // A branch, not a selection: the recurrence does not wait on the tests.
            if (fast) [[likely]] {
                md = next;
                out[from + k] = md;
            } else {
                // An infinity is carried into the next step but cannot be drawn: NaN shows.
                md = mcGinleyQuotientStep(md, c, n);
                out[from + k] = std::isfinite(md) ? md : kNaN;
            }
        }
    }
    return out;
}

// Kaufman's adaptive average. The volatility (the sum of |src[k] - src[k - 1]| over the n moves
// ending at bar i) is kept as a running sum, recomputed exactly every 500 bars. Its AVX2 form
// has no vectors, but its three-operand instructions need none of the baseline's register copies
// (a fifth of the bare loop's instructions).
PM_STUDIES_KERNEL Series kaufmanBody(View src, int n) {
    const std::ptrdiff_t size = std::ssize(src);
    if (n <= 0) {
        return column(src.size(), kNaN);
    }
    // Every bar is written below (NaN where it has no value), so the column needs no fill first.
    Series out = blankColumn(src.size());
    if (size > 0) {
        out[0] = kNaN;
    }
    const auto move = [&](std::ptrdiff_t k) { return std::fabs(src[k] - src[k - 1]); };
    // Fast and slow ends at lengths 2 and 30: 2/3 - 2/31 and 2/31.
    const auto smoothing = [](double change, double volatility) {
        const double ratio = volatility == 0 ? 0.0 : change / volatility;
        const double root = ratio * 0.6021505376344085 + 0.06451612903225806;
        return root * root;
    };
    struct State {
        double volatility = 0;
        std::ptrdiff_t bad = 0;  // unusable moves in the window
        bool started = false;
        double average = 0;
        std::ptrdiff_t nextExact = 0;  // the first full window, then every 500th bar
    };
    State state{.nextExact = n};
    // One bar with every test.
    const auto step = [&](State& s, std::ptrdiff_t i) {
        const double added = move(i);
        if (usable(added)) {
            s.volatility += added;
        } else {
            ++s.bad;
        }
        if (i > n) {
            const double removed = move(i - n);
            if (usable(removed)) {
                s.volatility -= removed;
            } else {
                --s.bad;
            }
        }
        out[i] = kNaN;  // unless the bar has a value
        if (i < n || s.bad != 0) {
            return;  // the average stays as it was
        }
        if (i >= s.nextExact) {
            s.nextExact = i + 500;
            double exact = 0;
            for (std::ptrdiff_t k = i - n + 1; k <= i; ++k) {
                exact += move(k);
            }
            s.volatility = exact;
        }
        const double change = std::fabs(src[i] - src[i - n]);
        if (!usable(change)) {
            return;
        }
        if (!s.started) {
            s.average = src[i];
            s.started = true;
        } else {
            s.average = s.average + smoothing(change, s.volatility) * (src[i] - s.average);
        }
        out[i] = s.average;
    };
    // Once the average has started with a window of usable moves, each stretch from one exact sum
    // to the next runs without the tests, the changes summed beside the recursion: a sum of them
    // or a running volatility that is not finite at the end means one was not usable (or a sum
    // overflowed), and the stretch is run again from its start with the tests. The bare loop
    // takes half the instructions per bar of the tested one, which counts when the core's issue
    // slots are shared, and the average's chain of operations runs on across the exact sums.
    std::ptrdiff_t i = 1;
    while (i < size) {
        if (!(state.started && state.bad == 0 && i > n && i <= state.nextExact)) {
            step(state, i++);
            continue;
        }
        const State before = state;
        const std::ptrdiff_t from = i;
        double volatility = state.volatility;
        double average = state.average;
        double checked = 0;
        // Bar k's change, its check and its average, which it writes (the state is passed in and
        // out by value, so that it stays in registers).
        const auto bar = [&](std::ptrdiff_t k, double volatility, double& checked, double average) {
            const double change = std::fabs(src[k] - src[k - n]);
            checked += change;
            average = average + smoothing(change, volatility) * (src[k] - average);
            out[k] = average;
            return average;
        };
        if (i == state.nextExact) {
            double exact = 0;
            for (std::ptrdiff_t k = i - n + 1; k <= i; ++k) {
                exact += move(k);
            }
            volatility = exact;
            average = bar(i, volatility, checked, average);
            state.nextExact = i + 500;
            ++i;
        }
        const std::ptrdiff_t end = std::min(size, state.nextExact);
        for (; i < end; ++i) {
            volatility += move(i);
            volatility -= move(i - n);
            average = bar(i, volatility, checked, average);
        }
        // An unusable move leaves the running sum not finite to the end of the stretch (inf - inf
        // is NaN), so the changes are all the moves need beside it.
        if (usable(checked) && usable(volatility)) [[likely]] {
            state.volatility = volatility;
            state.average = average;
        } else {
            state = before;
            for (std::ptrdiff_t k = from; k < end; ++k) {
                step(state, k);
            }
        }
    }
    return out;
}
PM_STUDIES_FORMS(kaufman, compute, kaufmanBody);

Series hamming(View src, int n) {
    const std::ptrdiff_t size = std::ssize(src);
    Series out = column(src.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    std::vector<double> weights(n);
    double norm = 0;
    for (int j = 0; j < n; ++j) {
        weights[j] = n == 1 ? 1.0 : 0.54 - 0.46 * std::cos(2 * std::numbers::pi * j / (n - 1));
        norm += weights[j];
    }
    std::ptrdiff_t bad = 0;
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        bad += !usable(src[i]);
        if (i >= n) {
            bad -= !usable(src[i - n]);
        }
        if (i < n - 1 || bad != 0) {
            continue;
        }
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            sum += weights[j] * src[i - j];
        }
        out[i] = sum / norm;
    }
    return out;
}

StudyOutput multiAverages(const BarColumns& bars, const StudyArgs& args, int count) {
    Series storage;
    const View src = sourceValuesOf(bars, args, storage);
    const std::string method = args.choice("method");
    StudyOutput out;
    for (int k = 1; k <= count; ++k) {
        const std::string number = std::to_string(k);
        const int n = args.integer("length" + number);
        out.values["ma" + number] = method == "Exponential" ? ema(src, n)
                                    : method == "Weighted"  ? wma(src, n)
                                                            : sma(src, n);
    }
    return out;
}

// --- VWAP -------------------------------------------------------------------------------

constexpr Argb kBandColors[] = {0xFF4CAF50, 0xFF808000, 0xFF00897B};

enum class Anchor { session, week, month, quarter, year, decade, century };

Anchor anchorOf(const std::string& text) {
    if (text == "Week")
        return Anchor::week;
    if (text == "Month")
        return Anchor::month;
    if (text == "Quarter")
        return Anchor::quarter;
    if (text == "Year")
        return Anchor::year;
    if (text == "Decade")
        return Anchor::decade;
    if (text == "Century")
        return Anchor::century;
    return Anchor::session;  // also any unknown text
}

// The anchor period of a UTC calendar day (days since the epoch): bars with equal keys share
// one VWAP.
std::int64_t periodKey(std::int64_t day, Anchor anchor) {
    switch (anchor) {
        case Anchor::session:
            return day;
        case Anchor::week:
            return core::floorDiv(day + 3, 7);  // day 0 is a Thursday; weeks begin on Monday
        default:
            break;
    }
    const core::UtcDateTime date = core::utcFromMilliseconds(day * core::millisecondsPerDay);
    const std::int64_t year = date.year;
    const std::int64_t month = date.month;
    switch (anchor) {
        case Anchor::month:
            return year * 12 + month;
        case Anchor::quarter:
            return year * 4 + (month - 1) / 3;
        case Anchor::year:
            return year;
        case Anchor::decade:
            return core::floorDiv(year, 10);
        default:
            return core::floorDiv(year, 100);
    }
}

// The running sums of the VWAP's period and the bars' day and period key, carried from block to
// block.
struct VwapSums {
    double pv = 0;
    double v = 0;
    double p2v = 0;
};

struct VwapDay {
    std::int64_t day = 0;
    std::int64_t period = 0;
    // The times of the last day, [start, end), where a time's day is known without a division:
    // only for days from the epoch on (the truncation of a time is then its floor) and times
    // that doubles hold exactly. Empty at first.
    double start = 1;
    double end = 0;
};

constexpr std::size_t kVwapBlock = 256;

// The sums after each bar of a block, and whether the bar has a VWAP (all ones) or none (0).
struct VwapBlock {
    double pv[kVwapBlock];
    double v[kVwapBlock];
    double p2v[kVwapBlock];
    std::uint64_t has[kVwapBlock];
};

// The sums bar by bar, as they follow one another; the divisions and square roots that make the
// lines of them wait for vwapLinesOf, which takes a block of them at once.
void vwapSumsOf(const BarColumns& bars, View src, Anchor anchor, std::size_t from,
                std::size_t count, VwapDay& day, VwapSums& sums, VwapBlock& block) {
    constexpr double kExact = 9'007'199'254'740'992.0;  // 2^53
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = from + k;
        const double t = bars.times[i];
        // Many bars share a day; its key is worked out once.
        if (!(t >= day.start && t < day.end)) {
            const std::int64_t d = core::floorDiv(bars.timeMs(i), core::millisecondsPerDay);
            if (i == 0 || d != day.day) {
                day.day = d;
                const std::int64_t key = periodKey(d, anchor);
                if (i == 0 || key != day.period) {
                    day.period = key;
                    sums = {};
                }
            }
            const bool exact = d >= 0 && d < kExact / core::millisecondsPerDay - 1;
            day.start = exact ? static_cast<double>(d * core::millisecondsPerDay) : 1;
            day.end = exact ? static_cast<double>((d + 1) * core::millisecondsPerDay) : 0;
        }
        const double p = src[i];
        const double v = bars.volume[i];
        // A bar without a usable price or volume adds nothing, so it cannot spoil the rest of
        // its period.
        if (!usable(p) || !usable(v)) {
            block.pv[k] = block.v[k] = block.p2v[k] = 0;
            block.has[k] = 0;
            continue;
        }
        sums.pv += p * v;
        sums.v += v;
        sums.p2v += p * p * v;
        block.pv[k] = sums.pv;
        block.v[k] = sums.v;
        block.p2v[k] = sums.p2v;
        block.has[k] = sums.v != 0 ? ~std::uint64_t{0} : 0;
    }
}

// The VWAP and the width of its bands of a block of bars, on whole vectors: worked out for every
// bar, NaN where the bar has none.
template <bool Percentage>
PM_STUDIES_KERNEL void vwapLinesOfBody(const VwapBlock& block, std::size_t count,
                                       double* __restrict vwap, double* __restrict width) {
    const std::uint64_t none = bitsOf(kNaN);
    for (std::size_t k = 0; k < count; ++k) {
        const double q = block.pv[k] / block.v[k];
        const double spread = block.p2v[k] / block.v[k] - q * q;
        const double w = Percentage ? q * 0.01 : std::sqrt(spread < 0 ? 0.0 : spread);
        const std::uint64_t has = block.has[k];
        vwap[k] = std::bit_cast<double>((bitsOf(q) & has) | (none & ~has));
        width[k] = std::bit_cast<double>((bitsOf(w) & has) | (none & ~has));
    }
}
template <bool Percentage>
PM_STUDIES_FORMS(vwapLinesOf, compute, vwapLinesOfBody<Percentage>);

class Vwap final : public Study {
  public:
    Vwap() : meta_(buildMeta()) {}
    const StudyMeta& meta() const override { return meta_; }
    using Study::compute;
    StudyOutput compute(const BarColumns& bars, const StudyArgs& args) const override;

  private:
    static StudyMeta buildMeta();
    StudyMeta meta_;
};

StudyMeta Vwap::buildMeta() {
    StudyMeta meta{
        .id = "vwap",
        .name = "VWAP",
        .shortName = "VWAP",
        .overlay = true,
        .inputs = {StudyInput::boolean("hideDwm", "Hide VWAP on 1D or Above", false),
                   StudyInput::choice(
                       "anchor", "Anchor Period", "Session",
                       {"Session", "Week", "Month", "Quarter", "Year", "Decade", "Century"}),
                   sourceInput("Source", StudySource::hlc3), offsetInput(),
                   StudyInput::choice("bandsMode", "Bands Calculation Mode", "Standard Deviation",
                                      {"Standard Deviation", "Percentage"})},
        .plots = {{.key = "vwap", .label = "VWAP", .color = kBlue}}};
    for (int k = 1; k <= 3; ++k) {
        const std::string number = std::to_string(k);
        const std::string label = "Bands Multiplier #" + number;
        meta.inputs.push_back(StudyInput::boolean("show" + number, label, k == 1));
        meta.inputs.push_back(
            StudyInput::decimal("mult" + number, label, static_cast<double>(k), 0, 1'000'000'000));
    }
    for (int k = 1; k <= 3; ++k) {
        const std::string number = std::to_string(k);
        const Argb color = kBandColors[k - 1];
        meta.plots.push_back(
            {.key = "upper" + number, .label = "Upper Band #" + number, .color = color});
        meta.plots.push_back(
            {.key = "lower" + number, .label = "Lower Band #" + number, .color = color});
        meta.fills.push_back(
            {.from = "upper" + number, .to = "lower" + number, .color = withAlpha(color, 0.05)});
    }
    return meta;
}

StudyOutput Vwap::compute(const BarColumns& bars, const StudyArgs& args) const {
    const std::size_t n = bars.size();
    StudyOutput out;
    Series vwap = column(n, kNaN);
    Scratch width(column(n, kNaN));
    const bool dailyOrLonger =
        n >= 2 && bars.times[n - 1] - bars.times[n - 2] >= core::millisecondsPerDay;
    if (!(args.boolean("hideDwm") && dailyOrLonger)) {
        Series storage;
        const View src = sourceValuesOf(bars, args, storage);
        const Anchor anchor = anchorOf(args.choice("anchor"));
        const bool percentage = args.choice("bandsMode") == "Percentage";
        VwapSums sums;
        VwapDay day;
        VwapBlock block;
        for (std::size_t from = 0; from < n; from += kVwapBlock) {
            const std::size_t count = std::min(kVwapBlock, n - from);
            vwapSumsOf(bars, src, anchor, from, count, day, sums, block);
            if (percentage) {
                vwapLinesOf<true>(block, count, vwap.data() + from, width.data() + from);
            } else {
                vwapLinesOf<false>(block, count, vwap.data() + from, width.data() + from);
            }
        }
    }
    const int offset = args.integer("offset");
    for (int k = 1; k <= 3; ++k) {
        const std::string number = std::to_string(k);
        const bool shown = args.boolean("show" + number);
        // A band that is shown gets every value below; one that is not stays without any.
        Series upper = shown ? blankColumn(n) : column(n, kNaN);
        Series lower = shown ? blankColumn(n) : column(n, kNaN);
        if (shown) {
            const double mult = args.decimal("mult" + number);
            for (std::size_t i = 0; i < n; ++i) {
                upper[i] = vwap[i] + width[i] * mult;
                lower[i] = vwap[i] - width[i] * mult;
            }
        }
        out.values["upper" + number] = std::move(upper);
        out.values["lower" + number] = std::move(lower);
    }
    out.values["vwap"] = std::move(vwap);
    for (const StudyPlot& plot : meta_.plots) {
        out.offsets[plot.key] = offset;
    }
    return out;
}

// --- Guppy and the channel --------------------------------------------------------------

// Guppy's twelve averages of src into `lines`, in one pass so that their updates overlap: each
// seeded on its own (their lengths differ), then all stepped together, the twelve updates of a
// bar on whole vectors. Each takes the steps it would take alone: the same values.
void guppyLines(View src, std::vector<SeededAverage>& averages, std::vector<Series>& lines) {
    constexpr std::size_t kLines = 12;
    const std::size_t n = src.size();
    std::size_t i = 0;
    const auto allSeeded = [&averages] {
        return std::all_of(averages.begin(), averages.end(),
                           [](const SeededAverage& a) { return a.seeded(); });
    };
    for (; i < n && !allSeeded(); ++i) {
        for (std::size_t k = 0; k < kLines; ++k) {
            lines[k][i] = averages[k].step(src[i]);
        }
    }
    double value[kLines];
    double alpha[kLines];
    double keep[kLines];
    double* into[kLines];
    for (std::size_t k = 0; k < kLines; ++k) {
        value[k] = averages[k].value();
        alpha[k] = averages[k].alpha();
        keep[k] = averages[k].keep();
        into[k] = lines[k].data();
    }
    for (; i < n; ++i) {
        const double x = src[i];
        if (!usable(x)) {  // no value, the averages kept
            for (std::size_t k = 0; k < kLines; ++k) {
                into[k][i] = kNaN;
            }
            continue;
        }
        for (std::size_t k = 0; k < kLines; ++k) {
            value[k] = alpha[k] * x + keep[k] * value[k];
        }
        for (std::size_t k = 0; k < kLines; ++k) {
            into[k][i] = value[k];
        }
    }
}

// A GMMA line's key, "f1" to "s6", made by appending: `prefix + std::to_string(k)` inserts
// at the front of the number, where g++'s -Wrestrict guesses an overlap at -O3.
std::string guppyKey(const char* prefix, int k) {
    std::string key = prefix;
    key += std::to_string(k);
    return key;
}

StudyPtr guppyStudy() {
    StudyMeta meta{.id = "gmma",
                   .name = "Guppy Multiple Moving Average",
                   .shortName = "GMMA",
                   .overlay = true,
                   .inputs = {sourceInput()}};
    const std::int64_t fast[] = {3, 5, 8, 10, 12, 15};
    const std::int64_t slow[] = {30, 35, 40, 45, 50, 60};
    for (int group = 0; group < 2; ++group) {
        const char* prefix = group == 0 ? "f" : "s";
        const std::string label = group == 0 ? "Short EMA " : "Long EMA ";
        const Argb color = group == 0 ? 0xFF00BCD4 : 0xFFF23645;
        for (int k = 1; k <= 6; ++k) {
            const std::string key = guppyKey(prefix, k);
            const std::string text = label + std::to_string(k);
            meta.inputs.push_back(
                StudyInput::integer(key, text, (group == 0 ? fast : slow)[k - 1], 1, 5000));
            meta.plots.push_back({.key = key, .label = text, .color = color});
        }
    }
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        const View src = sourceValuesOf(bars, args, storage);
        std::vector<SeededAverage> averages;
        std::vector<Series> lines;
        std::vector<std::string> keys;
        for (const char* prefix : {"f", "s"}) {
            for (int k = 1; k <= 6; ++k) {
                keys.push_back(guppyKey(prefix, k));
                averages.push_back(SeededAverage::ema(args.integer(keys.back())));
                lines.push_back(blankColumn(src.size()));  // every value is written below
            }
        }
        guppyLines(src, averages, lines);
        StudyOutput out;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            out.values[keys[k]] = std::move(lines[k]);
        }
        return out;
    });
}

StudyPtr maChannelStudy() {
    StudyMeta meta{.id = "mac",
                   .name = "Moving Average Channel",
                   .shortName = "MAC",
                   .overlay = true,
                   .inputs = {StudyInput::integer("upperLength", "Upper Length", 20, 1, 5000),
                              StudyInput::integer("lowerLength", "Lower Length", 20, 1, 5000),
                              StudyInput::integer("upperOffset", "Upper Offset", 0, -500, 500),
                              StudyInput::integer("lowerOffset", "Lower Offset", 0, -500, 500)},
                   .plots = {{.key = "upper", .label = "Upper", .color = kBlue},
                             {.key = "lower", .label = "Lower", .color = kBlue}},
                   .fills = {{.from = "upper", .to = "lower", .color = 0x0D2196F3}}};
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        StudyOutput out;
        out.values["upper"] = sma(bars.high, args.integer("upperLength"));
        out.values["lower"] = sma(bars.low, args.integer("lowerLength"));
        out.offsets["upper"] = args.integer("upperOffset");
        out.offsets["lower"] = args.integer("lowerOffset");
        return out;
    });
}

// --- The list ---------------------------------------------------------------------------

StudyList buildMaStudies() {
    StudyList list;
    list.push_back(lineStudy(maMeta("sma", "Moving Average", "MA"), lengthAverage(sma)));
    list.push_back(
        lineStudy(maMeta("ema", "Moving Average Exponential", "EMA"), lengthAverage(ema)));
    list.push_back(lineStudy(maMeta("wma", "Moving Average Weighted", "WMA"), lengthAverage(wma)));
    list.push_back(lineStudy(
        {.id = "alma",
         .name = "Arnaud Legoux Moving Average",
         .shortName = "ALMA",
         .overlay = true,
         .inputs = {lengthInput(9, "Window Size"),
                    StudyInput::decimal("offset", "Offset", 0.85, 0, 1),
                    StudyInput::decimal("sigma", "Sigma", 6.0, 0.001, 1'000'000'000),
                    sourceInput()},
         .plots = {{.key = "ma", .label = "ALMA", .color = kBlue}}},
        overSource([](View src, const StudyArgs& args) {
            return alma(src, args.integer("length"), args.decimal("offset"), args.decimal("sigma"));
        })));
    list.push_back(
        lineStudy(maMeta("dema", "Double EMA", "DEMA", {.color = kGreen}), lengthAverage(demaOf)));
    list.push_back(lineStudy(maMeta("tema", "Triple EMA", "TEMA"), lengthAverage(temaOf)));
    list.push_back(lineStudy(maMeta("hma", "Hull Moving Average", "HMA"), lengthAverage(hma)));
    const auto regression = overSource([](View src, const StudyArgs& args) {
        return linreg(src, args.integer("length"), args.integer("offset"));
    });
    list.push_back(lineStudy(maMeta("lsma", "Least Squares Moving Average", "LSMA",
                                    {.length = 25, .extra = {offsetInput()}}),
                             regression));
    list.push_back(lineStudy(maMeta("mgd", "McGinley Dynamic", "McGinley Dynamic", {.length = 14}),
                             lengthAverage(mcGinley)));
    list.push_back(
        fnStudy(multiMaMeta("mad", "Moving Average Double", "MA Double", {9, 21}, {kBlue, kOrange}),
                [](const BarColumns& b, const StudyArgs& a) { return multiAverages(b, a, 2); }));
    list.push_back(
        fnStudy(multiMaMeta("mat", "Moving Average Triple", "MA Triple", {9, 21, 50},
                            {kBlue, kOrange, 0xFF089981}),
                [](const BarColumns& b, const StudyArgs& a) { return multiAverages(b, a, 3); }));
    list.push_back(fnStudy(
        multiMaMeta("mam", "Moving Average Multiple", "MA Multiple", {5, 10, 20, 50, 100, 200},
                    {kBlue, kOrange, 0xFF089981, 0xFFF23645, 0xFF7E57C2, 0xFF787B86}),
        [](const BarColumns& b, const StudyArgs& a) { return multiAverages(b, a, 6); }));
    list.push_back(lineStudy({.id = "kama",
                              .name = "Moving Average Adaptive",
                              .shortName = "MAA",
                              .overlay = true,
                              .inputs = {lengthInput(10, "Period"), sourceInput()},
                              .plots = {{.key = "ma", .label = "MAA", .color = kBlue}}},
                             lengthAverage(kaufman)));
    list.push_back(lineStudy(maMeta("mah", "Moving Average Hamming", "MAH", {.length = 10}),
                             lengthAverage(hamming)));
    list.push_back(lineStudy(
        maMeta("smma", "Smoothed Moving Average", "SMMA", {.color = 0xFF673AB7, .length = 7}),
        lengthAverage(rma)));
    list.push_back(lineStudy(maMeta("vwma", "VWMA", "VWMA", {.length = 20}),
                             [](const BarColumns& bars, const StudyArgs& args) {
                                 Series storage;
                                 return vwma(sourceValuesOf(bars, args, storage), bars.volume,
                                             args.integer("length"));
                             }));
    list.push_back(std::make_shared<Vwap>());
    list.push_back(guppyStudy());
    list.push_back(
        fnStudy(crossMeta("ma_cross", "MA Cross",
                          {StudyInput::integer("shortLen", "Short MA Length", 9, 1, 5000),
                           StudyInput::integer("longLen", "Long MA Length", 21, 1, 5000)},
                          {kOrange, "Short MA"}, {kGreen, "Long MA"}),
                [](const BarColumns& bars, const StudyArgs& args) {
                    return crossOutput(sma(bars.close, args.integer("shortLen")),
                                       sma(bars.close, args.integer("longLen")));
                }));
    list.push_back(
        fnStudy(crossMeta("ema_cross", "EMA Cross",
                          {StudyInput::integer("shortLen", "Short EMA Length", 9, 1, 5000),
                           StudyInput::integer("longLen", "Long EMA Length", 26, 1, 5000)},
                          {kOrange, "Short EMA"}, {kGreen, "Long EMA"}),
                [](const BarColumns& bars, const StudyArgs& args) {
                    return crossOutput(ema(bars.close, args.integer("shortLen")),
                                       ema(bars.close, args.integer("longLen")));
                }));
    list.push_back(fnStudy(
        crossMeta("ma_ema_cross", "MA with EMA Cross",
                  {sourceInput(), StudyInput::integer("maLen", "Length MA", 10, 1, 5000),
                   StudyInput::integer("emaLen", "Length EMA", 10, 1, 5000)},
                  {0xFFF23645, "MA"}, {0xFF089981, "EMA"}),
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            return crossOutput(sma(src, args.integer("maLen")), ema(src, args.integer("emaLen")));
        }));
    const auto price = [](StudySource source) {
        return [source](const BarColumns& bars, const StudyArgs&) {
            return sourceValues(source, bars);
        };
    };
    list.push_back(lineStudy(priceMeta("avgprice", "Average Price"), price(StudySource::ohlc4)));
    list.push_back(lineStudy(priceMeta("medprice", "Median Price"), price(StudySource::hl2)));
    list.push_back(lineStudy(priceMeta("typprice", "Typical Price"), price(StudySource::hlc3)));
    list.push_back(lineStudy(
        maMeta("lrc", "Linear Regression Curve", "LRC", {.extra = {offsetInput()}}), regression));
    list.push_back(maChannelStudy());
    return list;
}

}  // namespace

const StudyList& maStudies() {
    static const StudyList list = buildMaStudies();
    return list;
}

}  // namespace pm::market
