// The channel family: eight studies that draw a band around price (or describe one in a pane).

#include <algorithm>
#include <cmath>

#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

// A faint tint at 0.05 opacity, shared by the studies here that shade the area between their upper
// and lower lines.
Argb channelFill() {
    return withAlpha(0xFF2196F3, 0.05);
}

// The key is fixed at "mult" and only the label varies, so a study using this input reads its
// factor with args.decimal("mult"). The minimum of 0.001 keeps the factor above zero; Keltner
// Channels declare their own "mult" input because they accept 0.
StudyInput multInput(std::string label) {
    return StudyInput::decimal("mult", std::move(label), 2.0, 0.001, 50);
}

// The fill refers to plots by key, so a study that uses it has to declare lines named "upper" and
// "lower".
StudyFill upperToLower(Argb color) {
    return {.from = "upper", .to = "lower", .color = color};
}

// Three columns of equal length, indexed by bar. A NaN basis or deviation makes all the values
// derived from it NaN.
struct Bands {
    Series basis, upper, lower;
};

// Gives the columns of bands that were only a step back to the pool.
void recycle(Bands& bands) {
    // The columns are moved out, so this may run only after the last read of the bands.
    for (Series* line : {&bands.basis, &bands.upper, &bands.lower}) {
        ColumnPool::local().give(std::move(*line));
    }
}

// The basis with mult population standard deviations (around the simple mean) on either side.
Bands bandsAround(Series basis, View src, int length, double mult) {
    // The upper column first holds the bare deviations, which saves a fourth column.
    Bands out{.basis = std::move(basis), .upper = stdev(src, length)};
    out.lower = blankColumn(out.basis.size());  // every value is written below
    // Matches the deviations to the basis length, with NaN for added bars, so that the loop can
    // index both by the same bar.
    out.upper.resize(out.basis.size(), kNaN);
    // One pass turns the deviations into the upper band in place.
    for (std::size_t i = 0; i < out.basis.size(); ++i) {
        // The deviation has to be read before the next line overwrites its slot. With a basis of
        // 100, a deviation of 1.5 and mult 2, d is 3 and the bands are 103 and 97.
        const double d = out.upper[i] * mult;
        out.upper[i] = out.basis[i] + d;
        out.lower[i] = out.basis[i] - d;
    }
    return out;
}

// The bands around the simple mean in one pass over the window sums: the mean and the
// deviation come from the same sums (within about 1e-13 of separate `sma` and `stdev` calls).
// The bands of a block of windows: upper = basis + d and lower = basis - d, with d the root of
// the spread times scale, times mult; NaN stays NaN. A loop over whole vectors, with the square
// roots of the vectors of the form chosen for the processor.
template <bool Finished>
PM_STUDIES_KERNEL void bandsOfBody(const double* sums, const double* squares, std::ptrdiff_t count,
                                   double anchor, double inverseN, double scale, double mult,
                                   double* __restrict basis, double* __restrict upper,
                                   double* __restrict lower) {
    // A finished block already carries means and spreads in sums and squares. Otherwise these are
    // sums of offsets from the anchor and of their squares. For the window 1, 2, 3, 4 with anchor
    // 2 the sums are 2 and 6, so the mean is 2 + 2 / 4 = 2.5 and the spread is 6 - 4 / 4 = 5.
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        // SpreadBlock's mean and spread.
        const double mean = Finished ? sums[k] : anchor + sums[k] * inverseN;
        const double spread = Finished ? squares[k] : squares[k] - sums[k] * sums[k] * inverseN;
        // Rounding can leave the spread of a nearly flat window just below zero, and its root
        // would be NaN, so it is raised to 0. The comparison is false for NaN, which therefore
        // passes through. A spread of 5 with scale 1/4 and mult 2 gives d = 2 * sqrt(1.25), about
        // 2.236.
        const double d = std::sqrt((spread < 0 ? 0.0 : spread) * scale) * mult;
        basis[k] = mean;
        upper[k] = mean + d;
        lower[k] = mean - d;
    }
}
// Whether a block is finished is a template parameter, so the choice is made once per block and
// not for each bar.
template <bool Finished>
PM_STUDIES_WIDE_FORMS(bandsOf, compute, bandsOfBody<Finished>);

// The walk over the source hands out either blocks of window sums or ranges without a usable
// window. The output columns start out blank, so the two callbacks together have to write every
// bar.
Bands bollinger(View src, int length, double mult) {
    const std::size_t size = src.size();
    Bands out{.basis = blankColumn(size), .upper = blankColumn(size), .lower = blankColumn(size)};
    double* basis = out.basis.data();
    double* upper = out.upper.data();
    double* lower = out.lower.data();
    // Dividing by the full length, not by length - 1, makes this the population deviation, in line
    // with bandsAround.
    const double scale = 1.0 / length;
    moments::forEachSpreadBlock(
        src, length,
        [=](const moments::SpreadBlock& b) {
            const auto bands = b.finished ? bandsOf<true> : bandsOf<false>;
            // The sums are indexed from the start of the block but the outputs by bar, hence the
            // shift by b.first.
            bands(b.sums, b.squares, b.count, b.anchor, b.inverseN, scale, mult, basis + b.first,
                  upper + b.first, lower + b.first);
        },
        [=](std::ptrdiff_t from, std::ptrdiff_t to) {
            // Bars without a usable window become gaps in all three lines.
            std::fill(basis + from, basis + to, kNaN);
            std::fill(upper + from, upper + to, kNaN);
            std::fill(lower + from, lower + to, kNaN);
        });
    return out;
}

// The least-squares line's value at the newest bar and the standard error about it, for every
// window of n >= 3 usable values, from one set of window sums (within rounding of `linreg` and
// `standardError`, which take them in passes of their own).
struct LineAndError {
    // The fitted value at the newest bar of each window, not at its centre.
    Series line;
    // Holds the sum of squared residuals while the windows are walked, and the standard error only
    // after the final rootsOf call.
    Series error;
};

LineAndError lineAndError(View src, int n) {
    // The error divides by n - 2, and a line through two points leaves no residual to measure. The
    // line itself still comes from linreg, while the error is NaN throughout.
    if (n <= 2) {
        return {linreg(src, n), column(src.size(), kNaN)};
    }
    LineAndError out{.line = blankColumn(src.size()), .error = blankColumn(src.size())};
    const double length = n;
    // Bar positions are counted from the window's centre, so their sum is zero and the mean of the
    // values is the line's height there. For n = 5 the positions are -2 to 2, spreadX is 5 * 24 /
    // 12 = 10 and the newest bar lies at 2.
    const double spreadX = length * (length * length - 1) / 12;  // the sum of (j - centre)^2
    const double at = (length - 1) / 2;                          // the newest bar, from the centre
    double* line = out.line.data();
    double* error = out.error.data();
    moments::forEachWindow<true, true>(
        src, n,
        [&](std::ptrdiff_t i, const auto& sums) {
            const double cross = sums.cross();
            // cross / spreadX is the slope, carried from the centre to the newest bar. For the
            // window 1, 3, 2, 5, 4 the mean is 3 and cross is 8, so the slope is 0.8 and the line
            // ends at 3 + 0.8 * 2 = 4.6.
            line[i] = sums.mean() + cross / spreadX * at;
            // What the line leaves unexplained of the spread about the mean. In the same window
            // the spread is 10, so 10 - 64 / 10 = 3.6 remains.
            error[i] = sums.spread() - cross * cross / spreadX;
        },
        [&](std::ptrdiff_t from, std::ptrdiff_t to) {
            std::fill(line + from, line + to, kNaN);
            std::fill(error + from, error + to, kNaN);
        });
    // The divisor is n - 2 because the fit uses up two parameters, slope and height. The 3.6 above
    // becomes sqrt(3.6 / 3), about 1.095.
    moments::rootsOf(out.error, 1.0 / (n - 2.0));
    return out;
}

// Gives every line already in the output the same offset, so it has to be called after the last
// value column is stored. The values themselves stay at their own bars.
StudyOutput withOffsets(StudyOutput out, int offset) {
    for (const auto& [key, values] : out.values) {
        out.offsets[key] = offset;
    }
    return out;
}

StudyPtr bollingerStudy() {
    return fnStudy({.id = "bb",
                    .name = "Bollinger Bands",
                    .shortName = "BB",
                    .overlay = true,
                    .inputs = {lengthInput(20),
                               StudyInput::choice("maType", "Basis MA Type", "SMA",
                                                  {"SMA", "EMA", "SMMA (RMA)", "WMA", "VWMA"}),
                               sourceInput(), multInput("StdDev"), offsetInput()},
                    .plots = {line("basis", "Basis", kOrange), line("upper", "Upper", kBlue),
                              line("lower", "Lower", kBlue)},
                    .fills = {upperToLower(channelFill())}},
                   [](const BarColumns& bars, const StudyArgs& args) {
                       // Declared outside the call so that it outlives the view, which may refer
                       // to it.
                       Series storage;
                       const View src = sourceValuesOf(bars, args, storage);
                       const int length = args.integer("length");
                       const std::string maType = args.choice("maType");
                       // The simple mean takes the one-pass route because its deviation comes from
                       // the same window sums. With the other averages only the centre line
                       // changes: the band width is still the deviation around the simple mean.
                       // The volumes are passed along for the volume-weighted choice.
                       Bands b = maType == "SMA"
                                     ? bollinger(src, length, args.decimal("mult"))
                                     : bandsAround(maByName(maType, src, length, bars.volume), src,
                                                   length, args.decimal("mult"));
                       StudyOutput out;
                       out.values["basis"] = std::move(b.basis);
                       out.values["upper"] = std::move(b.upper);
                       out.values["lower"] = std::move(b.lower);
                       return withOffsets(std::move(out), args.integer("offset"));
                   });
}

StudyPtr percentBStudy() {
    return lineStudy(
        {.id = "bbpb",
         .name = "Bollinger Bands %B",
         .shortName = "BB %B",
         .inputs = {lengthInput(20), sourceInput(), multInput("StdDev")},
         .plots = {line("bbr", "Bollinger Bands %B", 0xFF26A69A)},
         .bands = {{.key = "overbought", .label = "Overbought", .value = 1.0, .color = kGray},
                   {.key = "middle",
                    .label = "Middle Band",
                    .value = 0.5,
                    .color = 0x80787B86,
                    .visible = false},
                   {.key = "oversold", .label = "Oversold", .value = 0.0, .color = kGray}},
         .fills = {{.from = "overbought", .to = "oversold", .color = withAlpha(0xFF26A69A, 0.1)}}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            Bands b = bollinger(src, args.integer("length"), args.decimal("mult"));
            Series out = column(src.size(), kNaN);
            for (std::size_t i = 0; i < src.size(); ++i) {
                // The position of the source within the bands: 0 on the lower, 1 on the upper, and
                // outside that range beyond them. With bands at 97 and 103, a source of 101.5
                // gives 4.5 / 6 = 0.75. A flat window has bands of zero width, hence the guarded
                // division.
                out[i] = guardedDiv(src[i] - b.lower[i], b.upper[i] - b.lower[i]);
            }
            // The bands were needed only for the ratio, so their columns go back once the loop is
            // done.
            recycle(b);
            return out;
        });
}

StudyPtr bandWidthStudy() {
    return fnStudy(
        {.id = "bbw",
         .name = "Bollinger BandWidth",
         .shortName = "BBW",
         .inputs = {lengthInput(20), sourceInput(), multInput("StdDev"),
                    StudyInput::integer("expansion", "Highest Expansion Length", 125, 1, 5000),
                    StudyInput::integer("contraction", "Lowest Contraction Length", 125, 1, 5000)},
         .plots = {line("bbw", "Bollinger BandWidth", kBlue),
                   line("expansion", "Highest Expansion", withAlpha(0xFFF23645, 0.5)),
                   line("contraction", "Lowest Contraction", withAlpha(0xFF089981, 0.5))},
         .precision = 2},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            Bands b = bollinger(src, args.integer("length"), args.decimal("mult"));
            Series bbw = column(src.size(), kNaN);
            for (std::size_t i = 0; i < src.size(); ++i) {
                // The band width as a percentage of the basis: bands at 97 and 103 around 100 give
                // 6. The division is guarded because the basis can be zero.
                bbw[i] = guardedDiv(b.upper[i] - b.lower[i], b.basis[i]) * 100;
            }
            recycle(b);
            StudyOutput out;
            // Both extremes are taken over the width column itself, so they have to be computed
            // before bbw is moved into the output.
            out.values["expansion"] = highestOfUsable(bbw, args.integer("expansion"));
            out.values["contraction"] = lowestOfUsable(bbw, args.integer("contraction"));
            out.values["bbw"] = std::move(bbw);
            return out;
        });
}

StudyPtr keltnerStudy() {
    // The multiplier may be 0 here, which lays both bands on the basis.
    return fnStudy(
        {.id = "kc",
         .name = "Keltner Channels",
         .shortName = "KC",
         .overlay = true,
         .inputs = {lengthInput(20), StudyInput::decimal("mult", "Multiplier", 2.0, 0, 1000000000),
                    sourceInput(), StudyInput::boolean("exp", "Use Exponential MA", true),
                    StudyInput::choice("bandsStyle", "Bands Style", "Average True Range",
                                       {"Average True Range", "True Range", "Range"}),
                    StudyInput::integer("atrLength", "ATR Length", 10, 1, 5000)},
         .plots = {line("upper", "Upper", kBlue), line("basis", "Basis", kBlue),
                   line("lower", "Lower", kBlue)},
         .fills = {upperToLower(channelFill())}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            const int length = args.integer("length");
            Series basis = args.boolean("exp") ? ema(src, length) : sma(src, length);
            const std::string style = args.choice("bandsStyle");
            // Each style has its own smoothing: the true range is used bar by bar, the high-low
            // range is averaged over the basis length, and the average true range has a separate
            // length. The last branch also takes any style not matched by name.
            const Scratch width = style == "True Range" ? trueRange(bars)
                                  : style == "Range"    ? rma(minus(bars.high, bars.low), length)
                                                        : atr(bars, args.integer("atrLength"));
            const double mult = args.decimal("mult");
            StudyOutput out;
            // Both bands read the basis, so it is moved into the output only after them. A basis
            // of 100, a width of 2.5 and a multiplier of 2 give 105 and 95.
            out.values["upper"] =
                zip(basis, width, [mult](double b, double w) { return b + w * mult; });
            out.values["lower"] =
                zip(basis, width, [mult](double b, double w) { return b - w * mult; });
            out.values["basis"] = std::move(basis);
            return out;
        });
}

// Highest high, lowest low and their midpoint, under the given keys, all drawn at the offset.
StudyOutput priceRange(const BarColumns& bars, const StudyArgs& args, const char* upperKey,
                       const char* lowerKey, const char* middleKey) {
    // Shared by Donchian Channels and Price Channel, which differ only in keys and drawing. The
    // keys passed in must match those of the study's plots.
    const int length = args.integer("length");
    auto [upper, lower] = highestAndLowest(bars.high, bars.low, length);
    StudyOutput out;
    // The midpoint needs both extremes, so it comes before they are released into the output. A
    // high of 110 and a low of 100 give 105.
    out.values[middleKey] = midpoint(upper, lower);
    out.values[upperKey] = upper.release();
    out.values[lowerKey] = lower.release();
    return withOffsets(std::move(out), args.integer("offset"));
}

StudyPtr donchianStudy() {
    return fnStudy({.id = "dc",
                    .name = "Donchian Channels",
                    .shortName = "DC",
                    .overlay = true,
                    .inputs = {lengthInput(20), offsetInput()},
                    .plots = {line("basis", "Basis", kOrange), line("upper", "Upper", kBlue),
                              line("lower", "Lower", kBlue)},
                    .fills = {upperToLower(channelFill())}},
                   [](const BarColumns& bars, const StudyArgs& args) {
                       // The key order is upper, lower, middle, which differs from the order of
                       // the plots above.
                       return priceRange(bars, args, "upper", "lower", "basis");
                   });
}

StudyPtr envelopesStudy() {
    return fnStudy(
        {.id = "env",
         .name = "Envelopes",
         .shortName = "Env",
         .overlay = true,
         .inputs = {lengthInput(20), StudyInput::decimal("percent", "Percent", 10.0, 0, 1000000000),
                    sourceInput(), StudyInput::boolean("exponential", "Exponential", false)},
         .plots = {line("basis", "Basis", kOrange), line("upper", "Upper", kBlue),
                   line("lower", "Lower", kBlue)},
         .fills = {upperToLower(channelFill())}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            const int length = args.integer("length");
            Series basis = args.boolean("exponential") ? ema(src, length) : sma(src, length);
            // Turns the percentage into a fraction: 10 becomes 0.1, so a basis of 200 gets lines
            // at 220 and 180. Above 100 percent the lower factor turns negative and the line
            // crosses to the other side of zero.
            const double k = args.decimal("percent") / 100;
            StudyOutput out;
            out.values["upper"] = map1(basis, [k](double b) { return b * (1 + k); });
            out.values["lower"] = map1(basis, [k](double b) { return b * (1 - k); });
            out.values["basis"] = std::move(basis);
            return out;
        });
}

StudyPtr priceChannelStudy() {
    return fnStudy(
        {.id = "pc",
         .name = "Price Channel",
         .shortName = "PC",
         .overlay = true,
         .inputs = {lengthInput(20), offsetInput()},
         .plots = {line("highest", "Highest", 0xFFF50057), line("lowest", "Lowest", 0xFFF50057),
                   line("center", "Center", kBlue)}},
        [](const BarColumns& bars, const StudyArgs& args) {
            // The same calculation as Donchian Channels under other keys. There are no "upper" and
            // "lower" lines here, so upperToLower would not fit.
            return priceRange(bars, args, "highest", "lowest", "center");
        });
}

StudyPtr standardErrorBandsStudy() {
    // The length input is given 3 because that is the shortest window for which lineAndError
    // yields an error.
    return fnStudy(
        {.id = "seb",
         .name = "Standard Error Bands",
         .shortName = "SEB",
         .overlay = true,
         .inputs = {lengthInput(21, "Length", 3), sourceInput(), multInput("Standard Errors"),
                    StudyInput::integer("smoothing", "Averaging Periods", 3, 1, 5000)},
         .plots = {line("upper", "Upper", kBlue), line("middle", "Middle", kOrange),
                   line("lower", "Lower", kBlue)},
         .fills = {upperToLower(channelFill())}},
        [](const BarColumns& bars, const StudyArgs& args) {
            Series storage;
            const View src = sourceValuesOf(bars, args, storage);
            const int length = args.integer("length");
            const int smoothing = args.integer("smoothing");
            const double mult = args.decimal("mult");
            LineAndError fit = lineAndError(src, length);
            // The line and its error are averaged separately before the multiplier is applied, so
            // the bands stay symmetric about the smoothed middle. Averaging delays the first
            // usable value further, as it needs a full run of fitted ones.
            Series middle = sma(Scratch(std::move(fit.line)), smoothing);
            const Scratch error = sma(Scratch(std::move(fit.error)), smoothing);
            Series upper = blankColumn(middle.size());
            Series lower = blankColumn(middle.size());
            for (std::size_t i = 0; i < middle.size(); ++i) {
                // With a middle of 50, a smoothed error of 1.2 and mult 2 the bands are 52.4 and
                // 47.6.
                const double e = error[i] * mult;
                upper[i] = middle[i] + e;
                lower[i] = middle[i] - e;
            }
            StudyOutput out;
            out.values["upper"] = std::move(upper);
            out.values["lower"] = std::move(lower);
            // Moved last, since the loop reads the middle line and its size.
            out.values["middle"] = std::move(middle);
            return out;
        });
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A new study in this family has to be added here to be part of it.
const StudyList& channelStudies() {
    static const StudyList list = {
        bollingerStudy(), percentBStudy(),  bandWidthStudy(),    keltnerStudy(),
        donchianStudy(),  envelopesStudy(), priceChannelStudy(), standardErrorBandsStudy(),
    };
    return list;
}

}  // namespace pm::market
