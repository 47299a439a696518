/*
 * Merges runs of bars that share a time bucket into one bar each, in a single pass. Each bar is
 * compared with the last output bar only, so a bucket comes out once only for input in time order.
 * The first bar of a bucket sets the open; later ones update the rest.
 */
#include "market/bar_aggregator.h"

#include "market/nan_math.h"

#include <stdexcept>

namespace pm::market {

const BarAggregator& BarAggregator::instance() {
    static const BarAggregator aggregator;
    return aggregator;
}

std::vector<Bar> BarAggregator::aggregate(const std::vector<Bar>& bars,
                                          const Timeframe& interval) const {
    if (bars.empty()) {
        return {};
    }
    std::int64_t lengthMs = 0;
    // The builtin reports an overflow in the step from seconds to milliseconds instead of
    // wrapping.
    if (interval.seconds() <= 0 || __builtin_mul_overflow(interval.seconds(), 1000, &lengthMs)) {
        throw std::invalid_argument("BarAggregator: the interval " + interval.code().toStdString() +
                                    " has no usable length in time");
    }
    std::vector<Bar> out;
    out.reserve(bars.size());
    for (const Bar& bar : bars) {
        // For 240 minutes lengthMs is 14400000, so a time of 20000000 divides to 1 and starts at
        // 14400000.
        const std::int64_t start = bar.timeMs / lengthMs * lengthMs;
        if (!out.empty() && out.back().timeMs == start) {
            Bar& last = out.back();
            // A NaN price stays visible in the merged bar rather than being dropped.
            last.high = nanMax(last.high, bar.high);
            last.low = nanMin(last.low, bar.low);
            last.close = bar.close;
            last.volume += bar.volume;
        } else {
            out.push_back(Bar{start, bar.open, bar.high, bar.low, bar.close, bar.volume});
        }
    }
    return out;
}

}  // namespace pm::market
