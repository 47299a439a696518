#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "market/chart_transforms/price_transforms.h"
#include "market/chart_transforms/transform_output.h"

namespace pm::market {

namespace {

// Box numbers are kept as whole doubles: box k stands for the price k × box size, and a tiny
// box size must not turn into an out-of-range integer conversion.
struct Column {
    int formedAt;
    bool rising;  // X column
    double lowBox;
    double highBox;
};

}  // namespace

DisplaySeries PointFigureTransform::apply(const BarSeries& source, BarSeries& target) const {
    detail::TransformOutput out(source, target);
    const int n = source.length();
    const double a = boxAmount(source, params_.sizing, params_.atrLength, params_.boxSize);
    if (n == 0 || !detail::usableAmount(a)) {
        return out.done(/*withExtra=*/true);
    }
    const bool highLow = params_.source == BoxSource::highLow;
    const double baseBox = std::floor(source.close(0) / a + 1e-9);
    const double reversal = std::max(params_.reversal, 1);
    // A column is a range of boxes, so each bar costs the same whatever the box size. Only the
    // number of columns is bounded: past it the oldest go, so the newest prices always show.
    std::vector<Column> columns;
    bool dropped = false;
    const auto startColumn = [&](const Column& column) {
        columns.push_back(column);
        if (columns.size() >= kMaxPointFigureColumns + kMaxPointFigureColumns / 4) {
            columns.erase(columns.begin(), columns.end() - kMaxPointFigureColumns);
            dropped = true;
        }
    };

    for (int i = 0; i < n; ++i) {
        const double upper = highLow ? source.high(i) : source.close(i);
        const double lower = highLow ? source.low(i) : source.close(i);
        if (!std::isfinite(upper) || !std::isfinite(lower)) {
            continue;  // a broken price fills no box
        }
        const double upBox = std::floor(upper / a + 1e-9);
        const double downBox = std::ceil(lower / a - 1e-9);
        if (columns.empty()) {
            if (upBox >= baseBox + 1) {
                startColumn({i, true, baseBox + 1, upBox});
            } else if (downBox <= baseBox - 1) {
                startColumn({i, false, downBox, baseBox - 1});
            }
            continue;
        }
        Column& last = columns.back();
        // Growth is tested before reversal: a bar that extends its column never also turns it.
        if (last.rising) {
            if (upBox > last.highBox) {
                last.highBox = upBox;
            } else if (downBox <= last.highBox - reversal) {
                startColumn({i, false, downBox, last.highBox - 1});
            }
        } else {
            if (downBox < last.lowBox) {
                last.lowBox = downBox;
            } else if (upBox >= last.lowBox + reversal) {
                startColumn({i, true, last.lowBox + 1, upBox});
            }
        }
    }
    if (columns.size() > kMaxPointFigureColumns) {
        columns.erase(columns.begin(), columns.end() - kMaxPointFigureColumns);
        dropped = true;
    }
    if (dropped) {
        core::logDebug(QStringLiteral("chart transforms: point and figure keeps the newest %1 "
                                      "columns; the box size is small for the price range")
                           .arg(kMaxPointFigureColumns));
    }

    for (std::size_t j = 0; j < columns.size(); ++j) {
        const Column& column = columns[j];
        // The first column covers the bars before it, unless older columns were dropped.
        const int from = j == 0 && !dropped ? 0 : column.formedAt;
        const int to = j + 1 < columns.size() ? columns[j + 1].formedAt - 1 : n - 1;
        double volume = 0;
        for (int i = from; i <= to; ++i) {
            volume += source.volume(i);
        }
        const double lowPrice = column.lowBox * a;
        const double highPrice = column.highBox * a;
        out.add({.formedAt = column.formedAt,
                 .from = from,
                 .to = to,
                 .values = {.open = column.rising ? lowPrice : highPrice,
                            .high = highPrice + a / 2,
                            .low = lowPrice - a / 2,
                            .close = column.rising ? highPrice : lowPrice,
                            .volume = volume},
                 .flag = static_cast<std::uint8_t>(column.rising ? 1 : 0),
                 .extra = a});
    }
    return out.done(/*withExtra=*/true);
}

std::size_t PointFigureTransform::hash() const {
    std::size_t seed = static_cast<std::size_t>(TransformKind::pointFigure);
    hashCombineValue(seed, static_cast<int>(params_.sizing));
    hashCombineValue(seed, params_.boxSize);
    hashCombineValue(seed, params_.atrLength);
    hashCombineValue(seed, params_.reversal);
    hashCombineValue(seed, static_cast<int>(params_.source));
    return seed;
}

bool PointFigureTransform::equalParameters(const BarTransform& other) const {
    return params_ == static_cast<const PointFigureTransform&>(other).params_;
}

}  // namespace pm::market
