#include <cmath>

#include "core/log.h"
#include "market/chart_transforms/price_transforms.h"
#include "market/chart_transforms/transform_output.h"
#include "market/nan_math.h"

namespace pm::market {

namespace {

struct Brick {
    BarValues values;
    std::uint8_t flag;
};

// The bricks made so far, newest last. Only the newest kMaxTransformBricks are drawn, so older
// ones are dropped in batches as the walk goes on.
class NewestBricks {
  public:
    void add(const detail::TransformOutput::Entry& entry) {
        entries_.push_back(entry);
        // Trimmed a quarter at a time: each entry is moved at most a few times.
        if (entries_.size() >= kLimit + kLimit / 4) {
            entries_.erase(entries_.begin(), entries_.end() - kLimit);
            dropped_ = true;
        }
    }
    void markDropped() { dropped_ = true; }
    bool dropped() const { return dropped_ || entries_.size() > kLimit; }
    void writeTo(detail::TransformOutput& out) const {
        const std::size_t first = entries_.size() > kLimit ? entries_.size() - kLimit : 0;
        for (std::size_t i = first; i < entries_.size(); ++i) {
            out.add(entries_[i]);
        }
    }

  private:
    static constexpr std::size_t kLimit = kMaxTransformBricks;
    std::vector<detail::TransformOutput::Entry> entries_;
    bool dropped_ = false;
};

}  // namespace

DisplaySeries RenkoTransform::apply(const BarSeries& source, BarSeries& target) const {
    detail::TransformOutput out(source, target);
    const int n = source.length();
    const double a = boxAmount(source, params_.sizing, params_.atrLength, params_.boxSize);
    if (n == 0 || !detail::usableAmount(a)) {
        return out.done();
    }
    const double e = 1e-9 * a;
    const double base = std::floor(source.close(0) / a + 1e-9) * a;
    double top = base;     // top of the last brick
    double bottom = base;  // bottom of the last brick
    double runHigh = source.close(0);
    double runLow = source.close(0);
    double carried = 0;  // volume of bars that formed no brick
    int firstUncovered = 0;
    const bool closeOnly = params_.source == BoxSource::close;
    std::vector<Brick> bricks;
    NewestBricks kept;
    bool stalled = false;  // the box is below the price's precision: no brick can be drawn

    // A run of more bricks than can be drawn skips to the last kMaxTransformBricks of them:
    // the ones before would be dropped anyway. Gives the bricks skipped.
    const auto skipAhead = [&](double count, double& edge, double direction) {
        if (!(count > kMaxTransformBricks)) {
            return 0.0;
        }
        kept.markDropped();
        const double skip = count - kMaxTransformBricks;
        edge += direction * skip * a;
        return skip;
    };

    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    for (int i = 0; i < n && !stalled; ++i) {
        const double o = opens[i];
        const double c = closes[i];
        const bool lowFirst = o <= c;
        const double path[4] = {o, lowFirst ? lows[i] : highs[i], lowFirst ? highs[i] : lows[i], c};
        bricks.clear();
        double skipped = 0;  // bricks of this bar that were never made
        for (int j = 0; j < 4 && !stalled; ++j) {
            const double p = path[j];
            if (!std::isfinite(p)) {
                continue;  // a broken price neither forms bricks nor draws wicks
            }
            runLow = nanMin(runLow, p);
            runHigh = nanMax(runHigh, p);
            if (closeOnly && j != 3) {
                continue;
            }
            if (p >= top + a - e) {
                if (const double skip = skipAhead(std::floor((p - top + e) / a), top, 1.0)) {
                    skipped += static_cast<double>(bricks.size()) + skip;
                    bricks.clear();
                    runHigh = runLow = p;
                    bottom = top - a;
                }
            }
            while (p >= top + a - e) {
                if (top + a == top) {
                    stalled = true;
                    break;
                }
                const double low = params_.wicks ? nanMin(runLow, top) : top;
                bricks.push_back({{.open = top, .high = top + a, .low = low, .close = top + a}, 1});
                runHigh = runLow = p;
                bottom = top;
                top = top + a;
            }
            if (!stalled && p <= bottom - a + e) {
                if (const double skip = skipAhead(std::floor((bottom - p + e) / a), bottom, -1.0)) {
                    skipped += static_cast<double>(bricks.size()) + skip;
                    bricks.clear();
                    runHigh = runLow = p;
                    top = bottom + a;
                }
            }
            while (!stalled && p <= bottom - a + e) {
                if (bottom - a == bottom) {
                    stalled = true;
                    break;
                }
                const double high = params_.wicks ? nanMax(runHigh, bottom) : bottom;
                bricks.push_back(
                    {{.open = bottom, .high = high, .low = bottom - a, .close = bottom - a}, 0});
                runHigh = runLow = p;
                top = bottom;
                bottom = bottom - a;
            }
        }
        const double volume = volumes[i];
        if (bricks.empty() && skipped == 0) {
            carried += volume;
            continue;
        }
        const double share = volume / (static_cast<double>(bricks.size()) + skipped);
        for (std::size_t k = 0; k < bricks.size(); ++k) {
            // The bar's first brick takes the carried volume and the bars before it; when it
            // was skipped, both went with it.
            const bool first = k == 0 && skipped == 0;
            BarValues values = bricks[k].values;
            values.volume = share + (first ? carried : 0.0);
            kept.add({.formedAt = i,
                      .from = first ? firstUncovered : i,
                      .to = i,
                      .values = values,
                      .flag = bricks[k].flag});
        }
        firstUncovered = i + 1;
        carried = 0;
    }
    if (stalled) {
        core::logDebug(
            QStringLiteral("chart transforms: Renko stopped; the box size is below the "
                           "precision of the price"));
    } else if (kept.dropped()) {
        core::logDebug(QStringLiteral("chart transforms: Renko keeps the newest %1 bricks; the box "
                                      "size is small for the price range")
                           .arg(kMaxTransformBricks));
    }
    kept.writeTo(out);
    return out.done();
}

std::size_t RenkoTransform::hash() const {
    std::size_t seed = static_cast<std::size_t>(TransformKind::renko);
    hashCombineValue(seed, static_cast<int>(params_.sizing));
    hashCombineValue(seed, params_.boxSize);
    hashCombineValue(seed, params_.atrLength);
    hashCombineValue(seed, static_cast<int>(params_.source));
    hashCombineValue(seed, params_.wicks);
    return seed;
}

bool RenkoTransform::equalParameters(const BarTransform& other) const {
    return params_ == static_cast<const RenkoTransform&>(other).params_;
}

}  // namespace pm::market
