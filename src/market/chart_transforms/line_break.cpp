/*
 * Draws a line only when a close passes the highest or lowest price of the last few lines. Bars
 * that break nothing add their volume to a running total, which the next line takes over together
 * with their range. Bars after the last line therefore belong to no output line.
 */
#include <algorithm>
#include <cmath>

#include "market/chart_transforms/price_transforms.h"
#include "market/chart_transforms/transform_output.h"

namespace pm::market {

namespace {

struct Line {
    double open;
    double close;
    double high() const { return std::max(open, close); }
    double low() const { return std::min(open, close); }
};

}  // namespace

DisplaySeries LineBreakTransform::apply(const BarSeries& source, BarSeries& target) const {
    detail::TransformOutput out(source, target);
    const int n = source.length();
    if (n == 0) {
        return out.done();
    }
    const std::size_t breakCount = static_cast<std::size_t>(std::max(params_.lines, 1));
    const double c0 = source.close(0);
    double volume = source.volume(0);
    int firstUncovered = 0;
    std::vector<Line> lines;

    for (int i = 1; i < n; ++i) {
        const double c = source.close(i);
        // Added before the finite check, so a bar with a broken close still counts towards the
        // next line's volume.
        volume += source.volume(i);
        if (!std::isfinite(c)) {
            continue;  // a broken close breaks nothing
        }
        double upper = c0;
        double lower = c0;
        if (!lines.empty()) {
            // With breakCount 3 and only 2 lines, both are used; a count of at least 1 keeps first
            // inside the list.
            const std::size_t first = lines.size() - std::min(breakCount, lines.size());
            upper = lines[first].high();
            lower = lines[first].low();
            for (std::size_t k = first + 1; k < lines.size(); ++k) {
                upper = std::max(upper, lines[k].high());
                lower = std::min(lower, lines[k].low());
            }
        }
        const bool up = c > upper;
        if (!up && !(c < lower)) {
            continue;
        }
        double open = c0;
        if (!lines.empty()) {
            open = up ? lines.back().high() : lines.back().low();
        }
        const Line line{open, c};
        lines.push_back(line);
        out.add({.formedAt = i,
                 .from = firstUncovered,
                 .to = i,
                 .values = {.open = open,
                            .high = line.high(),
                            .low = line.low(),
                            .close = c,
                            .volume = volume},
                 .flag = static_cast<std::uint8_t>(up ? 1 : 0)});
        firstUncovered = i + 1;
        volume = 0;
    }
    return out.done();
}

std::size_t LineBreakTransform::hash() const {
    std::size_t seed = static_cast<std::size_t>(TransformKind::lineBreak);
    // Equal transforms must hash alike, so only values that equalParameters compares may go in
    // here.
    hashCombineValue(seed, params_.lines);
    return seed;
}

bool LineBreakTransform::equalParameters(const BarTransform& other) const {
    return params_ == static_cast<const LineBreakTransform&>(other).params_;
}

}  // namespace pm::market
