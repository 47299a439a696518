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
    bool capped = false;

    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    for (int i = 0; i < n && !capped; ++i) {
        const double o = opens[i];
        const double c = closes[i];
        const bool lowFirst = o <= c;
        const double path[4] = {o, lowFirst ? lows[i] : highs[i], lowFirst ? highs[i] : lows[i], c};
        bricks.clear();
        for (int j = 0; j < 4 && !capped; ++j) {
            const double p = path[j];
            if (!std::isfinite(p)) {
                continue;  // a broken price neither forms bricks nor draws wicks
            }
            runLow = nanMin(runLow, p);
            runHigh = nanMax(runHigh, p);
            if (closeOnly && j != 3) {
                continue;
            }
            while (p >= top + a - e) {
                if (out.count() + static_cast<int>(bricks.size()) >= kMaxTransformBricks) {
                    capped = true;
                    break;
                }
                const double low = params_.wicks ? nanMin(runLow, top) : top;
                bricks.push_back({{.open = top, .high = top + a, .low = low, .close = top + a}, 1});
                runHigh = runLow = p;
                bottom = top;
                top = top + a;
            }
            while (!capped && p <= bottom - a + e) {
                if (out.count() + static_cast<int>(bricks.size()) >= kMaxTransformBricks) {
                    capped = true;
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
        if (bricks.empty()) {
            carried += volume;
            continue;
        }
        const double share = volume / static_cast<double>(bricks.size());
        for (std::size_t k = 0; k < bricks.size(); ++k) {
            BarValues values = bricks[k].values;
            values.volume = share + (k == 0 ? carried : 0.0);
            out.add({.formedAt = i,
                     .from = k == 0 ? firstUncovered : i,
                     .to = i,
                     .values = values,
                     .flag = bricks[k].flag});
        }
        firstUncovered = i + 1;
        carried = 0;
    }
    if (capped) {
        core::logDebug(QStringLiteral("chart transforms: Renko stopped at %1 bricks; the box size "
                                      "is too small for the price range")
                           .arg(kMaxTransformBricks));
    }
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
