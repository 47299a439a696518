// The oscillator family: 25 studies, each in a pane of its own below the price.

#include <algorithm>
#include <climits>
#include <cmath>

#include "market/studies/oscillator_sums.h"
#include "market/studies/rank_correlation.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

constexpr Argb kPurple = 0xFF7E57C2;
constexpr Argb kPink = 0xFFE91E63;

Argb bandFill() {
    return withAlpha(0xFF2196F3, 0.1);
}
Argb midGray() {
    return withAlpha(kGray, 0.5);
}

// Upper, middle and lower bands with the fill between the outer two.
void addBandsWithFill(StudyMeta& meta, double upper, double middle, double lower, Argb middleColor,
                      Argb fill, std::string middleLabel = "Middle Band") {
    // These assignments replace whatever the meta held, so bands given through PaneOptions would
    // be lost. The studies that call this pass none there and call it after paneMeta.
    meta.bands = {band("upper", "Upper Band", upper),
                  band("middle", middleLabel, middle, middleColor),
                  band("lower", "Lower Band", lower)};
    // The fill finds its edges by band key, so "upper" and "lower" must stay the same strings as
    // in the bands above.
    meta.fills = {{.from = "upper", .to = "lower", .color = fill}};
}

// An aggregate, so a study can name just the parts it sets with designated initializers. Vectors
// left out stay empty, and a range or precision left out stays without a value.
struct PaneOptions {
    std::vector<StudyInput> inputs;
    std::vector<StudyPlot> plots;
    std::vector<StudyBand> bands;
    std::optional<std::pair<double, double>> range;
    std::optional<int> precision;
};

// The strings and options come by value and are moved on into the meta, so a caller that hands
// over temporaries pays for no copy of its vectors.
StudyMeta paneMeta(std::string id, std::string name, std::string shortName, PaneOptions o) {
    return {.id = std::move(id),
            .name = std::move(name),
            .shortName = std::move(shortName),
            .inputs = std::move(o.inputs),
            .plots = std::move(o.plots),
            .bands = std::move(o.bands),
            .range = o.range,
            .precision = o.precision};
}

// (src - lowest low) * 100 / (highest high - lowest low); NaN for a zero or missing range.
Series stochOf(View src, View high, View low, int length) {
    // Both columns line up with src bar by bar: hh[i] and ll[i] describe the window that ends at
    // bar i.
    const auto [hh, ll] = highestAndLowest(high, low, length);
    Series out = blankColumn(src.size());  // every bar is written below
    for (std::size_t i = 0; i < src.size(); ++i) {
        // With a lowest low of 100, a highest high of 110 and src at 105 this is 5 * 100 / 10 =
        // 50. A window in which nothing moved has a zero divisor and yields NaN, not 0 or 50.
        out[i] = guardedDiv((src[i] - ll[i]) * 100, hh[i] - ll[i]);
    }
    return out;
}

// The change over `length` bars in percent of the older value; NaN where that value is 0.
Series rocOf(View src, int length) {
    // The second argument is the first bar that the loop writes. For a length below 1 it is the
    // whole size, because the early return leaves no bar to the loop.
    Series out = columnFrom(src.size(), length >= 1 ? std::size_t(length) : src.size());
    // A zero or negative length must leave here: cast to an unsigned index further down, a
    // negative one would turn into a huge number.
    if (length < 1) {
        return out;
    }
    // Starting at `length` keeps the index i - length from wrapping below zero. With length 9, bar
    // 9 is the first to have an older value, that of bar 0. If the column is no longer than
    // `length`, the loop does not run.
    for (std::size_t i = static_cast<std::size_t>(length); i < src.size(); ++i) {
        const double before = src[i - static_cast<std::size_t>(length)];
        // A rise from 100 to 110 gives 10 * 100 / 100 = 10.
        out[i] = guardedDiv((src[i] - before) * 100, before);
    }
    return out;
}

// Doubly smoothed change over doubly smoothed absolute change, between -1 and 1: the long
// average first, then the short one. The four averages step together in one pass.
Series tsiOf(View src, int shortLength, int longLength) {
    // Numerator and denominator need averages of their own, since each one carries its state from
    // bar to bar, but their lengths must match pairwise. Otherwise the ratio would compare
    // differently smoothed series and could leave the range from -1 to 1.
    SeededAverage numerator1 = SeededAverage::ema(longLength);
    SeededAverage numerator2 = SeededAverage::ema(shortLength);
    SeededAverage denominator1 = SeededAverage::ema(longLength);
    SeededAverage denominator2 = SeededAverage::ema(shortLength);
    Series out = blankColumn(src.size());  // every bar is written below
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Bar 0 has no bar before it, so both chains receive NaN there instead of an invented
        // change of 0.
        const double pc = i > 0 ? src[i] - src[i - 1] : kNaN;
        // The inner step is the long average and its result feeds the short one. If each change is
        // +2, both chains settle at 2 and the ratio is 1. If each is -2, the numerator settles at
        // -2 while the denominator stays at 2, which gives -1.
        const double numerator = numerator2.step(numerator1.step(pc));
        const double denominator = denominator2.step(denominator1.step(std::fabs(pc)));
        out[i] = guardedDiv(numerator, denominator);
    }
    return out;
}

// --- Part one ----------------------------------------------------------------------------------

StudyPtr rsiStudy() {
    StudyMeta meta = paneMeta("rsi", "Relative Strength Index", "RSI",
                              {.inputs = {integerInput("length", "RSI Length", 14), sourceInput()},
                               .plots = {line("rsi", "RSI", kPurple)},
                               .range = std::pair{0.0, 100.0},
                               .precision = 2});
    addBandsWithFill(meta, 70, 50, 30, kGray, withAlpha(kPurple, 0.1));
    // A lineStudy callback returns the single column of the study's one plot. The studies with
    // several plots, colors or offsets go through fnStudy instead and fill a StudyOutput by plot
    // key.
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        // Declared outside the call so that it lives through the whole body: a view which
        // sourceValuesOf lays over it must stay valid until the result is computed.
        Series storage;
        return rsi(sourceValuesOf(bars, args, storage), args.integer("length"));
    });
}

// Palette index per bar: 0/1 for a rising/falling-or-flat histogram above zero, 2/3 below, 0
// where it is NaN (no comparison with NaN holds). Branch-free, so the loop runs on whole vectors.
PM_STUDIES_KERNEL
void macdColorsIntoBody(const double* hist, std::ptrdiff_t size, std::uint8_t* __restrict colors) {
    // Bar 0 has no predecessor and is left untouched, so the caller has to give it a color
    // beforehand. The __restrict on the byte output matters for speed: bytes may alias anything,
    // and without it the compiler would have to assume that a store to colors can change hist.
    for (std::ptrdiff_t i = 1; i < size; ++i) {
        // The sign picks the pair and the comparison the entry in it. From 0.5 to 0.3 gives 0 + 1
        // = 1, and from -0.2 to -0.1 gives 2 + 0 = 2. A histogram of exactly 0 counts with the
        // bars above zero. After a NaN bar the comparison is false, so the first real value is
        // drawn as rising.
        colors[i] = static_cast<std::uint8_t>((hist[i] < 0 ? 2 : 0) + (hist[i - 1] >= hist[i]));
    }
}
// Provides macdColorsInto, the name macdColors calls, from the body above.
PM_STUDIES_FORMS(macdColorsInto, compute, macdColorsIntoBody);

std::vector<std::uint8_t> macdColors(View hist) {
    // The zeros are needed, not just a default: the kernel skips bar 0, which keeps its color from
    // here. With an empty histogram the kernel's loop does not run.
    std::vector<std::uint8_t> colors(hist.size(), 0);
    macdColorsInto(hist.data(), std::ssize(hist), colors.data());
    return colors;
}

// The colors come last so that an initializer with three columns leaves them empty, to be filled
// once the histogram is complete.
struct MacdLines {
    Series macd, signal, hist;
    std::vector<std::uint8_t> colors;
};

// Serves each mix of average types by computing whole columns one after the other. It must agree
// with exponentialMacd in its formula: fast less slow, then an average of that difference, then
// the difference of the two.
MacdLines generalMacd(View src, const StudyArgs& args) {
    // Any type other than "SMA" falls back to the exponential average. Both functions need a
    // common pointer type, because the conditional returns the address of one of them.
    const auto average = [](const std::string& type) { return type == "SMA" ? &sma : &ema; };
    const auto osc = average(args.choice("oscType"));
    MacdLines out;
    out.macd = minus(osc(src, args.integer("fast")), osc(src, args.integer("slow")));
    // The signal averages the finished MACD column and not the source, so the line above has to
    // run first.
    out.signal = average(args.choice("sigType"))(out.macd, args.integer("signal"));
    out.hist = minus(out.macd, out.signal);
    out.colors = macdColors(out.hist);
    return out;
}

// The three averages of the exponential form step together in one pass: the same operations
// in the same order as the separate `ema` calls, so the same values.
MacdLines exponentialMacd(View src, int fast, int slow, int signalLength) {
    SeededAverage fastAverage = SeededAverage::ema(fast);
    SeededAverage slowAverage = SeededAverage::ema(slow);
    SeededAverage signalAverage = SeededAverage::ema(signalLength);
    const std::size_t size = src.size();
    // The two loops below share one index and together write each bar of these columns. The colors
    // stay empty until the end.
    MacdLines out{blankColumn(size), blankColumn(size), blankColumn(size)};
    // Once all three are seeded (they stay so), a loop without the seeding's branches.
    const auto seeded = [&] {
        return fastAverage.seeded() && slowAverage.seeded() && signalAverage.seeded();
    };
    std::size_t i = 0;
    // Both price averages step on each bar, even when the fast one is already seeded and the slow
    // one is not. Skipping a step would leave one of them a bar behind for good.
    for (; i < size && !seeded(); ++i) {
        const double m = fastAverage.step(src[i]) - slowAverage.step(src[i]);
        const double s = signalAverage.step(m);
        out.macd[i] = m;
        out.signal[i] = s;
        out.hist[i] = m - s;
    }
    // Takes over at the bar where the first loop stopped. If the source is too short to seed all
    // three averages, the first loop has already reached the end and nothing runs here.
    for (; i < size; ++i) {
        // stepSeeded leaves out the seeding's branches, so it may be called only once the average
        // reports itself seeded, which the first loop's condition has settled for all three.
        const double m = fastAverage.stepSeeded(src[i]) - slowAverage.stepSeeded(src[i]);
        const double s = signalAverage.stepSeeded(m);
        out.macd[i] = m;
        out.signal[i] = s;
        out.hist[i] = m - s;
    }
    // Each color compares a bar with the one before, so they are computed from the whole histogram
    // after both loops.
    out.colors = macdColors(out.hist);
    return out;
}

StudyPtr macdStudy() {
    // The histogram's palette is indexed by macdColors, so its order is fixed: above zero rising,
    // above zero falling or flat, below zero rising, below zero falling or flat.
    StudyMeta meta = paneMeta(
        "macd", "MACD", "MACD",
        {.inputs = {integerInput("fast", "Fast Length", 12),
                    integerInput("slow", "Slow Length", 26), sourceInput(),
                    integerInput("signal", "Signal Smoothing", 9, 1, 50),
                    StudyInput::choice("oscType", "Oscillator MA Type", "EMA", {"SMA", "EMA"}),
                    StudyInput::choice("sigType", "Signal Line MA Type", "EMA", {"SMA", "EMA"})},
         .plots = {{.key = "hist",
                    .label = "Histogram",
                    .color = 0xFF26A69A,
                    .style = PlotStyle::columns,
                    .palette = {0xFF26A69A, 0xFFB2DFDB, 0xFFFFCDD2, 0xFFFF5252}},
                   line("macd", "MACD", kBlue),
                   line("signal", "Signal", kOrange)},
         .bands = {band("zero", "Zero Line", 0, 0x80787B86, false)}});
    return fnStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        const View src = sourceValuesOf(bars, args, storage);
        // The one-pass form knows only exponential averages, so a single "SMA" in either choice
        // sends the study through generalMacd.
        const bool exponential = args.choice("oscType") == "EMA" && args.choice("sigType") == "EMA";
        MacdLines lines = exponential
                              ? exponentialMacd(src, args.integer("fast"), args.integer("slow"),
                                                args.integer("signal"))
                              : generalMacd(src, args);
        StudyOutput out;
        // Keys in the output have to equal the plot keys declared in the meta above. The lines are
        // not used again, so their columns are moved out instead of copied.
        out.colors["hist"] = std::move(lines.colors);
        out.values["hist"] = std::move(lines.hist);
        out.values["macd"] = std::move(lines.macd);
        out.values["signal"] = std::move(lines.signal);
        return out;
    });
}

// Shared by the two stochastic studies, which differ in inputs and labels. The plot keys stay "k"
// and "d" whatever the labels say, since kAndD stores its columns under those names.
StudyMeta stochasticMeta(std::string id, std::string name, std::string shortName,
                         std::vector<StudyInput> inputs, std::string kLabel, std::string dLabel) {
    StudyMeta meta = paneMeta(
        std::move(id), std::move(name), std::move(shortName),
        {.inputs = std::move(inputs),
         .plots = {line("k", std::move(kLabel), kBlue), line("d", std::move(dLabel), kOrange)},
         .range = std::pair{0.0, 100.0},
         .precision = 2});
    addBandsWithFill(meta, 80, 50, 20, midGray(), bandFill());
    return meta;
}

// The raw values are averaged over smoothK bars for "k", and that result is averaged again over
// smoothD bars for "d", so d follows k and not the raw column. A smoothK of 1, the default of the
// plain stochastic, leaves k equal to the raw values.
StudyOutput kAndD(View raw, int smoothK, int smoothD) {
    SmoothedTwice lines = smaTwice(raw, smoothK, smoothD);
    StudyOutput out;
    out.values["d"] = std::move(lines.twice);
    out.values["k"] = std::move(lines.once);
    return out;
}

StudyPtr stochasticStudy() {
    return fnStudy(stochasticMeta("stoch", "Stochastic", "Stoch",
                                  {integerInput("periodK", "%K Length", 14),
                                   integerInput("smoothK", "%K Smoothing", 1),
                                   integerInput("periodD", "%D Smoothing", 3)},
                                  "%K", "%D"),
                   [](const BarColumns& bars, const StudyArgs& args) {
                       const Scratch raw =
                           stochOf(bars.close, bars.high, bars.low, args.integer("periodK"));
                       return kAndD(raw, args.integer("smoothK"), args.integer("periodD"));
                   });
}

StudyPtr stochRsiStudy() {
    return fnStudy(stochasticMeta("stochrsi", "Stochastic RSI", "Stoch RSI",
                                  {integerInput("smoothK", "K", 3), integerInput("smoothD", "D", 3),
                                   integerInput("lengthRsi", "RSI Length", 14),
                                   integerInput("lengthStoch", "Stochastic Length", 14),
                                   sourceInput("RSI Source")},
                                  "K", "D"),
                   [](const BarColumns& bars, const StudyArgs& args) {
                       Series storage;
                       const Scratch r =
                           rsi(sourceValuesOf(bars, args, storage), args.integer("lengthRsi"));
                       // The RSI plays source, high and low at once, so the result tells where it
                       // stands within its own recent range. An RSI of 60 in a window that ran
                       // from 40 to 80 gives 20 * 100 / 40 = 50. While the RSI is flat over the
                       // window the range is zero and the result NaN.
                       const Scratch raw = stochOf(r, r, r, args.integer("lengthStoch"));
                       return kAndD(raw, args.integer("smoothK"), args.integer("smoothD"));
                   });
}

StudyPtr cciStudy() {
    // No range is passed, unlike for the studies with fixed limits, since the index can run past
    // its outer bands at 100 and -100.
    StudyMeta meta = paneMeta(
        "cci", "Commodity Channel Index", "CCI",
        {.inputs = {integerInput("length", "Length", 20), sourceInput("Source", StudySource::hlc3)},
         .plots = {line("cci", "CCI", kBlue)},
         .precision = 2});
    addBandsWithFill(meta, 100, 0, -100, midGray(), bandFill());
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        const View src = sourceValuesOf(bars, args, storage);
        return cciOf(src, args.integer("length"));
    });
}

StudyPtr williamsRStudy() {
    StudyMeta meta = paneMeta("willr", "Williams %R", "%R",
                              {.inputs = {integerInput("length", "Length", 14), sourceInput()},
                               .plots = {line("r", "%R", kPurple)},
                               .range = std::pair{-100.0, 0.0},
                               .precision = 2});
    // The scale runs downward from 0, so the upper band is -20 and the lower one -80.
    addBandsWithFill(meta, -20, -50, -80, kGray, withAlpha(kPurple, 0.1), "Middle Level");
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        const View src = sourceValuesOf(bars, args, storage);
        const int length = args.integer("length");
        // The window is taken from the bars' highs and lows even when the user picks another
        // source. Only the numerator follows that choice.
        const auto [hh, ll] = highestAndLowest(bars.high, bars.low, length);
        Series out = blankColumn(src.size());  // every bar is written below
        for (std::size_t i = 0; i < src.size(); ++i) {
            // Measured from the top of the window: with a high of 110, a low of 100 and src at 107
            // this is -3 * 100 / 10 = -30. That is the value of stochOf less 100, and it stays
            // from -100 to 0 as long as src lies within the window. A zero range gives NaN.
            out[i] = guardedDiv((src[i] - hh[i]) * 100, hh[i] - ll[i]);
        }
        return out;
    });
}

StudyPtr momentumStudy() {
    return lineStudy(paneMeta("mom", "Momentum", "Mom",
                              {.inputs = {integerInput("length", "Length", 10), sourceInput()},
                               .plots = {line("mom", "MOM", kBlue)}}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         Series storage;
                         return change(sourceValuesOf(bars, args, storage), args.integer("length"));
                     });
}

StudyPtr rateOfChangeStudy() {
    return lineStudy(paneMeta("roc", "Rate Of Change", "ROC",
                              {.inputs = {integerInput("length", "Length", 9), sourceInput()},
                               .plots = {line("roc", "ROC", kBlue)},
                               .bands = {band("zero", "Zero Line", 0)},
                               .precision = 2}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         Series storage;
                         return rocOf(sourceValuesOf(bars, args, storage), args.integer("length"));
                     });
}

// Palette entry 0 is the rising color and entry 1 the falling one. Both studies that use this plot
// must write their color indices in that sense.
StudyPlot greenRedColumns(std::string key, std::string label) {
    return {.key = std::move(key),
            .label = std::move(label),
            .color = kTeal,
            .style = PlotStyle::columns,
            .palette = {kTeal, kRed}};
}

// 1 where a[i] - a[i - 1] <= 0 (falling or flat), else 0 (rising, or NaN), from bar 1 on.
PM_STUDIES_KERNEL
void fallingIntoBody(const double* a, std::ptrdiff_t size, std::uint8_t* __restrict out) {
    // Bar 0 is left as the caller set it, because it has nothing to be compared with.
    for (std::ptrdiff_t i = 1; i < size; ++i) {
        out[i] = a[i] - a[i - 1] <= 0 ? 1 : 0;
    }
}
// fallingInto two bars on one vector, for the forms of short vectors: their compiler keeps a
// loop of compares of doubles into bytes scalar.
PM_STUDIES_KERNEL
void fallingByTwosBody(const double* a, std::ptrdiff_t size, std::uint8_t* __restrict out) {
    using Two = double __attribute__((vector_size(16)));
    using TwoMasks = std::int64_t __attribute__((vector_size(16)));
    // Starts at 1 for the same reason as the plain loop, so that a + i - 1 never points before the
    // column.
    std::ptrdiff_t i = 1;
    // The bound makes sure both bars of a pair exist. With size 6 the pairs are bars 1 and 2, then
    // 3 and 4. At i = 5 the test 7 <= 6 fails and bar 5 goes to the loop after this one.
    for (; i + 2 <= size; i += 2) {
        Two now;
        Two before;
        // The two addresses are 8 bytes apart, so at most one of them can sit on a 16-byte
        // boundary. Copying with memcpy makes an unaligned load, where reading through a vector
        // pointer would demand alignment.
        std::memcpy(&now, a + i, sizeof now);
        std::memcpy(&before, a + i - 1, sizeof before);
        const TwoMasks falling = now - before <= 0;  // a true compare is -1 in every bit
        // The mask turns the -1 of a true compare into the palette index 1 and leaves a false one
        // at 0. A NaN in either bar compares false and so gives 0, as in the plain loop.
        out[i] = static_cast<std::uint8_t>(falling[0] & 1);
        out[i + 1] = static_cast<std::uint8_t>(falling[1] & 1);
    }
    // Finishes the odd bar that is left over. For a column of one bar or none neither loop runs.
    for (; i < size; ++i) {
        out[i] = a[i] - a[i - 1] <= 0 ? 1 : 0;
    }
}
// Both bodies stand behind the one name fallingInto, so they must write the same bytes for the
// same input. A change to the rule in one has to be made in the other.
PM_STUDIES_SPLIT_FORMS(fallingInto, compute, fallingByTwosBody, fallingIntoBody);

StudyPtr awesomeStudy() {
    return fnStudy(
        paneMeta("ao", "Awesome Oscillator", "AO", {.plots = {greenRedColumns("ao", "AO")}}),
        [](const BarColumns& bars, const StudyArgs&) {
            Series ao = awesomeOf(bars);
            // Bar 0 is not written by fallingInto and keeps this 0, the rising color. Bars whose
            // value or predecessor is NaN get 0 as well.
            std::vector<std::uint8_t> colors(ao.size(), 0);
            fallingInto(ao.data(), std::ssize(ao), colors.data());
            StudyOutput out;
            // The colors were read from ao above, so moving it out has to come after that call.
            out.values["ao"] = std::move(ao);
            out.colors["ao"] = std::move(colors);
            return out;
        });
}

StudyPtr acceleratorStudy() {
    return fnStudy(
        paneMeta("ac", "Accelerator Oscillator", "AC", {.plots = {greenRedColumns("ac", "AC")}}),
        [](const BarColumns& bars, const StudyArgs&) {
            const Scratch a = awesomeOf(bars);
            // The oscillator less its own average over 5 bars. The study offers no inputs, so that
            // length is fixed here.
            Series ac = minus(a, sma(a, 5));
            // The default is the falling color, and only a strict rise changes it to 0. Bar 0 and
            // bars next to a NaN are therefore drawn as falling, the opposite of what awesomeStudy
            // does with them. Swapping this loop for fallingInto would change those bars.
            std::vector<std::uint8_t> colors(ac.size(), 1);
            for (std::size_t i = 1; i < ac.size(); ++i) {
                if (ac[i] > ac[i - 1]) {
                    colors[i] = 0;
                }
            }
            StudyOutput out;
            out.values["ac"] = std::move(ac);
            out.colors["ac"] = std::move(colors);
            return out;
        });
}

StudyPtr ultimateStudy() {
    return lineStudy(paneMeta("uo", "Ultimate Oscillator", "UO",
                              {.inputs = {integerInput("fast", "Fast Length", 7),
                                          integerInput("middle", "Middle Length", 14),
                                          integerInput("slow", "Slow Length", 28)},
                               .plots = {line("uo", "UO", 0xFFF44336)},
                               .precision = 2}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         // The three lengths are passed by position, from fast to slow, so their
                         // order matters.
                         return ultimateOf(bars, {args.integer("fast"), args.integer("middle"),
                                                  args.integer("slow")});
                     });
}

// The three averages of the log closes step together, a block of bars at a time: the logarithms
// of the block first, then the averages in a loop of their own. With the call to the logarithm
// in their loop they would go through memory at every bar (no register survives a call), which
// lengthens their chains.
Series trixOf(View close, int length) {
    // Bounds the buffer on the stack: 256 doubles take 2 KB, however long the chart is.
    constexpr std::size_t kBlock = 256;
    SeededAverage e1 = SeededAverage::ema(length);
    SeededAverage e2 = SeededAverage::ema(length);
    SeededAverage e3 = SeededAverage::ema(length);
    Series out = blankColumn(close.size());
    double logs[kBlock];
    // Lives outside the block loop so that the first bar of a block is compared with the last bar
    // of the one before, such as bar 256 with bar 255. Starting as NaN, it makes bar 0 come out as
    // NaN.
    double previous = kNaN;
    for (std::size_t from = 0; from < close.size(); from += kBlock) {
        // The last block may be shorter: 600 bars are taken as 256, 256 and 88. Without the
        // minimum the loops would run past the end of both columns.
        const std::size_t count = std::min(kBlock, close.size() - from);
        for (std::size_t k = 0; k < count; ++k) {
            logs[k] = std::log(close[from + k]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const double e = e3.step(e2.step(e1.step(logs[k])));
            // The difference of two averaged logarithms is close to a relative change, so the
            // factor makes 1 stand for about 0.01 percent per bar: 0.0001 * 10000 = 1.
            out[from + k] = (e - previous) * 10000;
            previous = e;
        }
    }
    return out;
}

StudyPtr trixStudy() {
    return lineStudy(paneMeta("trix", "TRIX", "TRIX",
                              {.inputs = {integerInput("length", "Length", 18)},
                               .plots = {line("trix", "TRIX", 0xFFF44336)},
                               .bands = {band("zero", "Zero", 0)}}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         return trixOf(bars.close, args.integer("length"));
                     });
}

// --- Part two ----------------------------------------------------------------------------------

StudyPtr trueStrengthStudy() {
    return fnStudy(
        paneMeta(
            "tsi", "True Strength Indicator", "TSI",
            {.inputs = {integerInput("long", "Long Length", 25),
                        integerInput("short", "Short Length", 13),
                        integerInput("signal", "Signal Length", 13)},
             .plots = {line("tsi", "True Strength Index", kBlue), line("signal", "Signal", kPink)},
             .bands = {band("zero", "Zero", 0)}}),
        [](const BarColumns& bars, const StudyArgs& args) {
            // Scales the ratio from -1..1 to -100..100. tsiOf takes the short length first, the
            // reverse of the order in which the inputs are listed, and a swap would compile
            // without complaint.
            Series tsi = map1(tsiOf(bars.close, args.integer("short"), args.integer("long")),
                              [](double x) { return x * 100; });
            StudyOutput out;
            // Has to be computed before tsi is moved out on the next line, or it would average an
            // emptied column.
            out.values["signal"] = ema(tsi, args.integer("signal"));
            out.values["tsi"] = std::move(tsi);
            return out;
        });
}

StudyPtr smiErgodicStudy() {
    return fnStudy(
        paneMeta("smi", "SMI Ergodic Indicator/Oscillator", "SMII",
                 {.inputs = {integerInput("long", "Long Length", 20),
                             integerInput("short", "Short Length", 5),
                             integerInput("signal", "Signal Line Length", 5)},
                  .plots = {line("osc", "SMI Ergodic Oscillator", 0xFFFF5252, PlotStyle::histogram),
                            line("smi", "SMI", kBlue), line("signal", "Signal", kOrange)},
                  .precision = 4}),
        [](const BarColumns& bars, const StudyArgs& args) {
            // The same ratio as in the true strength study, but left between -1 and 1, which is
            // why this pane asks for 4 decimals.
            Series smi = tsiOf(bars.close, args.integer("short"), args.integer("long"));
            Series signal = ema(smi, args.integer("signal"));
            StudyOutput out;
            // Reads both columns, so it comes before either of them is moved into the output.
            out.values["osc"] = minus(smi, signal);
            out.values["smi"] = std::move(smi);
            out.values["signal"] = std::move(signal);
            return out;
        });
}

StudyPtr fisherStudy() {
    return fnStudy(
        paneMeta("fisher", "Fisher Transform", "Fisher",
                 {.inputs = {integerInput("length", "Length", 9)},
                  .plots = {line("fisher", "Fisher", kBlue), line("trigger", "Trigger", kOrange)},
                  .bands = {band("l150", "1.5", 1.5, kPink), band("l075", "0.75", 0.75),
                            band("l0", "0", 0, kPink), band("m075", "-0.75", -0.75),
                            band("m150", "-1.5", -1.5, kPink)},
                  .precision = 2}),
        [](const BarColumns& bars, const StudyArgs& args) {
            const int length = args.integer("length");
            const Scratch hl2 = sourceValues(StudySource::hl2, bars);
            // The midpoints serve as high and as low, so the range is that of the midpoints, not
            // of the bars' full highs and lows. This keeps x below between 0 and 1.
            const auto [hh, ll] = highestAndLowest(hl2, hl2, length);
            const std::size_t size = bars.size();
            // Filled with NaN up front because the loop does not write trigger at bar 0, which has
            // no earlier value to show.
            Series fisher = column(size, kNaN);
            Series trigger = column(size, kNaN);
            double v = kNaN;
            double f = kNaN;
            for (std::size_t i = 0; i < size; ++i) {
                const double x = guardedDiv(hl2[i] - ll[i], hh[i] - ll[i]);
                // Moves x to the span -0.33..0.33 and adds 0.67 of the last value. With x = 1 on
                // two bars in a row, v goes from 0.33 to 0.33 + 0.2211 = 0.5511 and on towards 1.
                // A NaN from the bar before counts as 0, so one bar without a range does not spoil
                // the bars after it.
                v = (x - 0.5) * 0.66 + 0.67 * (std::isnan(v) ? 0.0 : v);
                // Keeps v clear of 1 and -1, where the logarithm below would become infinite. The
                // limited value is also the one carried to the next bar. A NaN fails both tests
                // and passes through unchanged.
                if (v > 0.99) {
                    v = 0.999;
                } else if (v < -0.99) {
                    v = -0.999;
                }
                // At the limit of 0.999 this is log(1999), about 7.6, which bounds how far the
                // line can swing.
                const double g = std::log((1 + v) / (1 - v));
                // The trigger is the Fisher line one bar late. Reading fisher[i - 1] works because
                // the loop has already written that bar.
                if (i >= 1) {
                    trigger[i] = fisher[i - 1];
                }
                // Averages the new value with the last result. After the first v of 0.33, g is
                // about 0.686 and f about 0.343. As with v, a NaN in the past is taken as 0 so
                // that the line can start again.
                f = 0.5 * g + 0.5 * (std::isnan(f) ? 0.0 : f);
                fisher[i] = f;
            }
            StudyOutput out;
            out.values["fisher"] = std::move(fisher);
            out.values["trigger"] = std::move(trigger);
            return out;
        });
}

StudyPtr kstStudy() {
    std::vector<StudyInput> inputs;
    // The first four are the ROC lengths, the last four the SMA lengths that belong to them in the
    // same order.
    const int defaults[] = {10, 15, 20, 30, 10, 10, 10, 15};
    for (int k = 0; k < 8; ++k) {
        // Numbers each group from 1 to 4. For k = 7 this is 7 % 4 + 1 = 4, so the input is "sma4"
        // with a default of 15.
        const std::string number = std::to_string(k % 4 + 1);
        inputs.push_back(k < 4
                             ? integerInput("roc" + number, "ROC Length #" + number, defaults[k])
                             : integerInput("sma" + number, "SMA Length #" + number, defaults[k]));
    }
    inputs.push_back(integerInput("signal", "Signal Line Length", 9));
    return fnStudy(
        paneMeta("kst", "Know Sure Thing", "KST",
                 {.inputs = std::move(inputs),
                  .plots = {line("kst", "KST", kUpGreen), line("signal", "Signal", 0xFFF23645)},
                  .bands = {band("zero", "Zero", 0)}}),
        [](const BarColumns& bars, const StudyArgs& args) {
            // Slot k holds the pair numbered k + 1, so each rate of change meets the average of
            // its own number in kstOf.
            std::array<int, 4> rocLengths{};
            std::array<int, 4> smaLengths{};
            for (int k = 0; k < 4; ++k) {
                // Rebuilds the keys under which the inputs were registered above. The two
                // spellings have to change together.
                const std::string number = std::to_string(k + 1);
                rocLengths[k] = args.integer("roc" + number);
                smaLengths[k] = args.integer("sma" + number);
            }
            KstLines lines = kstOf(bars.close, rocLengths, smaLengths, args.integer("signal"));
            StudyOutput out;
            out.values["signal"] = std::move(lines.signal);
            out.values["kst"] = std::move(lines.kst);
            return out;
        });
}

StudyPtr coppockStudy() {
    return lineStudy(paneMeta("coppock", "Coppock Curve", "Coppock Curve",
                              {.inputs = {integerInput("wma", "WMA Length", 10),
                                          integerInput("longRoc", "Long RoC Length", 14),
                                          integerInput("shortRoc", "Short RoC Length", 11)},
                               .plots = {line("curve", "Coppock Curve", kBlue)},
                               .bands = {band("zero", "Baseline", 0)}}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         // The two rates of change are added first and the weighted average runs
                         // over their sum. The sum has values only from the longer of the two
                         // lengths on, with the defaults from bar 14.
                         return wma(plus(rocOf(bars.close, args.integer("longRoc")),
                                         rocOf(bars.close, args.integer("shortRoc"))),
                                    args.integer("wma"));
                     });
}

// The close less its average `back` bars earlier, or (centred) the close `back` bars earlier
// less the average: one pass, without a shifted copy of either.
Series detrended(View close, View average, int back, bool centered) {
    const std::size_t size = close.size();
    Series out = blankColumn(size);
    // If `back` reaches past the end, the lag becomes the column's size. The whole column is then
    // filled with NaN and neither loop runs, so no index leaves the data.
    const std::size_t lag = std::min(size, static_cast<std::size_t>(back));
    // These bars have no partner `back` bars earlier. They must be filled here because the loops
    // start at lag and blankColumn leaves the writing to its user.
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lag), kNaN);
    const double* c = close.data();
    const double* m = average.data();
    double* into = out.data();
    // Chosen once outside the loops, so that each loop does nothing but one subtraction per bar.
    if (centered) {
        for (std::size_t i = lag; i < size; ++i) {
            // With a lag of 11, bar 30 gets the close of bar 19 less the average of bar 30.
            into[i] = c[i - lag] - m[i];
        }
    } else {
        for (std::size_t i = lag; i < size; ++i) {
            // With a lag of 11, bar 30 gets its own close less the average of bar 19.
            into[i] = c[i] - m[i - lag];
        }
    }
    return out;
}

StudyPtr dpoStudy() {
    return fnStudy(paneMeta("dpo", "Detrended Price Oscillator", "DPO",
                            {.inputs = {integerInput("length", "Length", 21),
                                        StudyInput::boolean("centered", "Centered", false)},
                             .plots = {line("dpo", "Detrended Price Oscillator", 0xFF43A047)},
                             .bands = {band("zero", "Zero Line", 0)}}),
                   [](const BarColumns& bars, const StudyArgs& args) {
                       const int length = args.integer("length");
                       // Whole-number division: for the default length of 21 this is 10 + 1 = 11.
                       const int back = length / 2 + 1;
                       const Scratch m = sma(bars.close, length);
                       const bool centered = args.boolean("centered");
                       StudyOutput out;
                       out.values["dpo"] = detrended(bars.close, m, back, centered);
                       // In the centred form the value at bar 30 is about the close of bar 19, so
                       // an offset of -11 pairs it with that bar again. It must use the same
                       // `back` as the computation above.
                       out.offsets["dpo"] = centered ? -back : 0;
                       return out;
                   });
}

// The percentage spread of two exponential averages of src, both in one pass so that their
// chains overlap instead of running one after the other; once both are seeded, without the
// seeding's branches.
Series emaSpreadPercent(View src, int shortLength, int longLength) {
    SeededAverage fast = SeededAverage::ema(shortLength);
    SeededAverage slow = SeededAverage::ema(longLength);
    const std::size_t n = src.size();
    Series out = blankColumn(n);
    // The spread is taken against the long average: 102 over 100 gives 2 / 100 * 100 = 2. A long
    // average of 0 yields NaN.
    const auto spread = [](double s, double l) { return guardedDiv(s - l, l) * 100; };
    std::size_t i = 0;
    // Goes on until both averages are seeded, and steps both on each bar so that neither falls
    // behind while it waits for the other.
    for (; i < n && !(fast.seeded() && slow.seeded()); ++i) {
        const double s = fast.step(src[i]);
        out[i] = spread(s, slow.step(src[i]));
    }
    // Continues at the same index, so the two loops together write each bar once. It does not run
    // when the source is too short to seed both averages.
    for (; i < n; ++i) {
        const double s = fast.stepSeeded(src[i]);
        out[i] = spread(s, slow.stepSeeded(src[i]));
    }
    return out;
}

StudyPtr priceOscillatorStudy() {
    return lineStudy(paneMeta("ppo", "Price Oscillator", "PPO",
                              {.inputs = {integerInput("short", "Short Length", 10),
                                          integerInput("long", "Long Length", 21), sourceInput(),
                                          StudyInput::boolean("exp", "Use exponential MA", false)},
                               .plots = {line("po", "OSC", kUpGreen)},
                               .bands = {band("zero", "Zero Line", 0)},
                               .precision = 2}),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         Series storage;
                         const View src = sourceValuesOf(bars, args, storage);
                         const int shortLength = args.integer("short");
                         const int longLength = args.integer("long");
                         // Only the kind of average differs between the two branches. The spread
                         // formula appears in both and has to be kept the same.
                         if (args.boolean("exp")) {
                             return emaSpreadPercent(src, shortLength, longLength);
                         }
                         const Scratch s = sma(src, shortLength);
                         const Scratch l = sma(src, longLength);
                         return zip(s, l,
                                    [](double a, double b) { return guardedDiv(a - b, b) * 100; });
                     });
}

StudyPtr chandeStudy() {
    return lineStudy(
        paneMeta("cmo", "Chande Momentum Oscillator", "ChandeMO",
                 {.inputs = {integerInput("length", "Length", 9), sourceInput()},
                  .plots = {line("cmo", "Chande MO", kBlue)},
                  .bands = {band("zero", "Zero Line", 0)},
                  .precision = 2}),
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            // The changes from one bar to the next. The gains and the losses are summed apart from
            // this one column.
            const Scratch c = change(sourceValuesOf(bars, args, storage), 1);
            const int length = args.integer("length");
            // A NaN change fails the test and counts as 0 among the gains.
            const Scratch su = msum(map1(c, [](double x) { return x >= 0 ? x : 0.0; }), length);
            // Losses are stored as positive amounts. NaN is passed on here on purpose of the test,
            // unlike among the gains, so a missing change is still visible in this column and is
            // not mistaken for a flat bar.
            const Scratch sd = msum(
                map1(c, [](double x) { return std::isnan(x) ? x
                                              : x < 0       ? -x
                                                            : 0.0; }), length);
            // Gains of 6 and losses of 2 give 4 * 100 / 8 = 50. Gains alone give 100, losses alone
            // -100, and a window without any movement divides by zero and gives NaN.
            return zip(su, sd, [](double u, double d) { return guardedDiv((u - d) * 100, u + d); });
        });
}

StudyPtr connorsRsiStudy() {
    StudyMeta meta = paneMeta("crsi", "Connors RSI", "CRSI",
                              {.inputs = {integerInput("rsiLength", "RSI Length", 3),
                                          integerInput("updownLength", "UpDown Length", 2),
                                          integerInput("rocLength", "ROC Length", 100)},
                               .plots = {line("crsi", "CRSI", kBlue)},
                               .range = std::pair{0.0, 100.0},
                               .precision = 2});
    addBandsWithFill(meta, 70, 50, 30, midGray(), bandFill());
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        return connorsRsiOf(bars.close, args.integer("rsiLength"), args.integer("updownLength"),
                            args.integer("rocLength"));
    });
}

StudyPtr rvgiStudy() {
    return fnStudy(
        paneMeta("rvgi", "Relative Vigor Index", "RVGI",
                 {.inputs = {integerInput("length", "Length", 10)},
                  .plots = {line("rvi", "RVGI", 0xFF008000), line("signal", "Signal", 0xFFFF0000)},
                  .precision = 4}),
        [](const BarColumns& bars, const StudyArgs& args) {
            const int length = args.integer("length");
            const Scratch co = minus(bars.close, bars.open);
            const Scratch hl = minus(bars.high, bars.low);
            // Divides one sum by the other instead of averaging the ratio of each bar, so bars
            // with a wide range weigh more and a single bar without a range does no harm by
            // itself.
            Series rvi = divide(msum(swma(co), length), msum(swma(hl), length));
            StudyOutput out;
            // The signal smooths rvi, so it is computed before rvi is moved out.
            out.values["signal"] = swma(rvi);
            out.values["rvi"] = std::move(rvi);
            return out;
        });
}

StudyPtr balanceOfPowerStudy() {
    return lineStudy(paneMeta("bop", "Balance of Power", "Balance of Power",
                              {.plots = {line("bop", "Plot", 0xFFF23645)}, .precision = 2}),
                     [](const BarColumns& bars, const StudyArgs&) {
                         Series out = blankColumn(bars.size());  // every bar is written below
                         for (std::size_t i = 0; i < out.size(); ++i) {
                             // The body of the bar over its full range: open 100, close 103, low
                             // 99 and high 104 give 3 / 5 = 0.6. A falling bar is negative, and a
                             // bar whose high equals its low gives NaN.
                             out[i] = guardedDiv(bars.close[i] - bars.open[i],
                                                 bars.high[i] - bars.low[i]);
                         }
                         return out;
                     });
}

StudyPtr majorityRuleStudy() {
    return lineStudy(
        paneMeta("mr", "Majority Rule", "MR",
                 {.inputs = {integerInput("rollPeriod", "Roll Period", 14), sourceInput()},
                  .plots = {line("mr", "MR", kBlue)},
                  .range = std::pair{0.0, 100.0},
                  .precision = 2}),
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            // Bar 0 has no predecessor and keeps this 0, so it counts as a bar that did not rise.
            Series up = column(src.size(), 0.0);
            for (std::size_t i = 1; i < src.size(); ++i) {
                // Only a strict rise counts. A flat bar gives 0, and so does a comparison with
                // NaN.
                up[i] = src[i] > src[i - 1] ? 1.0 : 0.0;
            }
            const int period = args.integer("rollPeriod");
            // Turns the count of rising bars into a share of the window: 9 of 14 give 900 / 14,
            // about 64.3.
            return map1(msum(up, period), [period](double s) { return s * 100 / period; });
        });
}

StudyPtr rankCorrelationStudy() {
    StudyMeta meta =
        paneMeta("rci", "Rank Correlation Index", "RCI",
                 {.inputs = {integerInput("length", "RCI Length", 10, 2, 5000), sourceInput()},
                  .plots = {line("rci", "RCI", kBlue)},
                  .range = std::pair{-100.0, 100.0},
                  .precision = 2});
    // The outer bands lie at 80 and -80 around a middle of 0, inside the pane's fixed range from
    // -100 to 100.
    addBandsWithFill(meta, 80, 0, -80, midGray(), bandFill());
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        Series storage;
        return rciOf(sourceValuesOf(bars, args, storage), args.integer("length"));
    });
}

}  // namespace

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid and later calls cost nothing. The language makes that first construction happen once
// even when several threads call at the same time.
const StudyList& oscillatorStudies() {
    static const StudyList list = {
        rsiStudy(),
        macdStudy(),
        stochasticStudy(),
        stochRsiStudy(),
        cciStudy(),
        williamsRStudy(),
        momentumStudy(),
        rateOfChangeStudy(),
        awesomeStudy(),
        acceleratorStudy(),
        ultimateStudy(),
        trixStudy(),
        trueStrengthStudy(),
        smiErgodicStudy(),
        fisherStudy(),
        kstStudy(),
        coppockStudy(),
        dpoStudy(),
        priceOscillatorStudy(),
        chandeStudy(),
        connorsRsiStudy(),
        rvgiStudy(),
        balanceOfPowerStudy(),
        majorityRuleStudy(),
        rankCorrelationStudy(),
    };
    return list;
}

}  // namespace pm::market
