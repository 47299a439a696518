/*
 * Builds Kagi lines from closes: a line grows while closes go its way, and a new one starts when a
 * close turns back by at least the reversal amount. The first pass collects the lines and their
 * thickness, since a line's end is final only once the next begins. The second pass gives each
 * line its source bars and their summed volume and writes it out. An empty source or unusable
 * amount gives no lines.
 */
#include <algorithm>
#include <cmath>

#include "market/chart_transforms/price_transforms.h"
#include "market/chart_transforms/transform_output.h"

namespace pm::market {

namespace {

struct KagiLine {
    int formedAt;
    double start;
    double end;
    bool thickAtStart;
    // Stays NaN for a line that keeps one thickness; a line changes at most once.
    double change = NAN;  // price where the line changes thickness
    bool up() const { return end > start; }
};

}  // namespace

DisplaySeries KagiTransform::apply(const BarSeries& source, BarSeries& target) const {
    detail::TransformOutput out(source, target);
    const int n = source.length();
    const double a = boxAmount(source, params_.sizing, params_.atrLength, params_.reversal);
    if (n == 0 || !detail::usableAmount(a)) {
        return out.done(/*withExtra=*/true);
    }
    // The tiny slack lets a move of exactly the amount count despite rounding: 0.3 - 0.2 is just
    // under 0.1 in doubles.
    const double reversal = a * (1 - 1e-9);
    const double c0 = source.close(0);
    bool thick = false;
    double shoulder = NAN;
    double waist = NAN;
    std::vector<KagiLine> lines;

    // A thin line turns thick above the last shoulder; a thick one thin below the last waist.
    const auto switchThickness = [&](KagiLine& line, double c) {
        if (line.up()) {
            if (!thick && !std::isnan(shoulder) && c > shoulder) {
                line.change = shoulder;
                thick = true;
            }
        } else if (thick && !std::isnan(waist) && c < waist) {
            line.change = waist;
            thick = false;
        }
    };

    for (int i = 1; i < n; ++i) {
        const double c = source.close(i);
        if (!std::isfinite(c)) {
            continue;  // a broken close moves no line
        }
        if (lines.empty()) {
            if (std::abs(c - c0) >= reversal) {
                thick = c > c0;
                lines.push_back({i, c0, c, thick});
            }
            continue;
        }
        KagiLine& last = lines.back();
        // Taken by value because push_back below may move the lines and leave last dangling.
        const double e = last.end;
        const bool lastUp = last.up();
        if ((lastUp && c > e) || (!lastUp && c < e)) {
            last.end = c;
            switchThickness(last, c);
        } else if (std::abs(e - c) >= reversal) {
            if (lastUp) {
                shoulder = e;
            }
            // Built before the switch, so thickAtStart keeps the old state. With reversal 3 and
            // closes 10, 14, 11, 15, 10, the last close starts a line at 15 that is thick down to
            // the waist at 11 and thin from there to 10.
            KagiLine turned{i, e, c, thick};
            switchThickness(turned, c);
            lines.push_back(turned);
            if (!lastUp) {
                waist = e;
            }
        }
    }

    for (std::size_t j = 0; j < lines.size(); ++j) {
        const KagiLine& line = lines[j];
        // Lines formed at bars 3 and 7 of 10 cover 0 to 6 and 7 to 9, so each source bar belongs
        // to exactly one line.
        const int from = j == 0 ? 0 : line.formedAt;
        const int to = j + 1 < lines.size() ? lines[j + 1].formedAt - 1 : n - 1;
        double volume = 0;
        for (int i = from; i <= to; ++i) {
            volume += source.volume(i);
        }
        const auto flag = static_cast<std::uint8_t>((line.up() ? kUp : 0) |
                                                    (line.thickAtStart ? kThickAtStart : 0));
        out.add({.formedAt = line.formedAt,
                 .from = from,
                 .to = to,
                 .values = {.open = line.start,
                            .high = std::max(line.start, line.end),
                            .low = std::min(line.start, line.end),
                            .close = line.end,
                            .volume = volume},
                 .flag = flag,
                 .extra = line.change});
    }
    return out.done(/*withExtra=*/true);
}

std::size_t KagiTransform::hash() const {
    std::size_t seed = static_cast<std::size_t>(TransformKind::kagi);
    hashCombineValue(seed, static_cast<int>(params_.sizing));
    hashCombineValue(seed, params_.reversal);
    hashCombineValue(seed, params_.atrLength);
    return seed;
}

bool KagiTransform::equalParameters(const BarTransform& other) const {
    // The cast is valid only for another KagiTransform, so the kinds must match before this is
    // called.
    return params_ == static_cast<const KagiTransform&>(other).params_;
}

}  // namespace pm::market
