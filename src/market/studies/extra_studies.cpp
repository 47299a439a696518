// The special family: studies that draw shapes rather than one value per bar (zig-zag, fractals,
// the 52-week range, pivots and volume profiles), and the studies that need data from outside
// the chart's own series, which compute only placeholders.

#include <cmath>
#include <cstdint>
#include <deque>

#include "market/studies/extra_study_parts.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"

namespace pm::market {

namespace {

using namespace builders;

using ta::kNaN;
constexpr std::int64_t kFiftyTwoWeeksMs = 52LL * 7 * 86'400'000;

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

bool isPivot(std::span<const double> column, std::size_t c, std::size_t half, bool high) {
    const double v = column[c];
    for (std::size_t k = 1; k <= half; ++k) {
        const double before = column[c - k];
        const double after = column[c + k];
        if (high ? !(v > before && v >= after) : !(v < before && v <= after)) {
            return false;
        }
    }
    return true;
}

StudyOutput zigZag(const BarColumns& bars, const StudyArgs& args) {
    const int depth = args.integer("depth");
    const std::size_t half = static_cast<std::size_t>(std::max(depth / 2, 2));
    const double deviation = args.decimal("deviation");
    const std::size_t n = bars.size();
    std::vector<Pivot> pivots;
    for (std::size_t i = 2 * half; i < n; ++i) {
        const std::size_t c = i - half;
        if (isPivot(bars.high, c, half, true)) {
            offerPivot(pivots, {c, bars.high[c], true}, deviation);
        }
        if (isPivot(bars.low, c, half, false)) {
            offerPivot(pivots, {c, bars.low[c], false}, deviation);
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

// Whether bar i of `v` is a fractal: `n` strictly lower (up) or higher (down) bars on the right,
// and on the left up to four bars level with it before `n` strictly lower or higher ones.
bool isFractal(std::span<const double> v, std::size_t i, std::size_t n, bool up) {
    const double x = v[i];
    auto beyond = [&](double other) { return up ? other < x : other > x; };
    auto level = [&](double other) { return up ? other <= x : other >= x; };
    for (std::size_t k = 1; k <= n; ++k) {
        if (!beyond(v[i + k])) {
            return false;
        }
    }
    for (std::size_t j = 0; j <= 4 && i >= j + n; ++j) {
        bool ok = true;
        for (std::size_t k = 1; k <= j && ok; ++k) {
            ok = level(v[i - k]);
        }
        for (std::size_t k = j + 1; k <= j + n && ok; ++k) {
            ok = beyond(v[i - k]);
        }
        if (ok) {
            return true;
        }
    }
    return false;
}

StudyOutput fractals(const BarColumns& bars, const StudyArgs& args) {
    const std::size_t count = bars.size();
    const std::size_t n = static_cast<std::size_t>(std::max(args.integer("periods"), 1));
    std::vector<double> up(count, kNaN);
    std::vector<double> down(count, kNaN);
    for (std::size_t i = n; i + n < count; ++i) {
        if (isFractal(bars.high, i, n, true)) {
            up[i] = bars.high[i];
        }
        if (isFractal(bars.low, i, n, false)) {
            down[i] = bars.low[i];
        }
    }
    StudyOutput out;
    out.values["up"] = std::move(up);
    out.values["down"] = std::move(down);
    return out;
}

// --- 52 Week High/Low --------------------------------------------------------------------------

StudyOutput high52(const BarColumns& bars, const StudyArgs&) {
    const std::size_t n = bars.size();
    std::vector<double> highs(n, kNaN);
    std::vector<double> lows(n, kNaN);
    std::deque<std::size_t> highQueue;
    std::deque<std::size_t> lowQueue;
    for (std::size_t m = 0; m < n; ++m) {
        while (!highQueue.empty() && bars.high[highQueue.back()] <= bars.high[m]) {
            highQueue.pop_back();
        }
        highQueue.push_back(m);
        while (!lowQueue.empty() && bars.low[lowQueue.back()] >= bars.low[m]) {
            lowQueue.pop_back();
        }
        lowQueue.push_back(m);
        const std::int64_t cutoff = bars.timeMs(m) - kFiftyTwoWeeksMs;
        while (bars.timeMs(highQueue.front()) <= cutoff) {
            highQueue.pop_front();
        }
        while (bars.timeMs(lowQueue.front()) <= cutoff) {
            lowQueue.pop_front();
        }
        highs[m] = bars.high[highQueue.front()];
        lows[m] = bars.low[lowQueue.front()];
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
