/*
 * Derives smoothed candles in one forward pass. Each open after the first is the middle of the
 * previous derived candle's body, so a changed source bar can affect all later ones. The target is
 * cleared before the source is read, so the two must be different series.
 */
#include "market/chart_transforms/heikin_ashi.h"

#include "market/nan_math.h"

namespace pm::market {

DisplaySeries HeikinAshiTransform::apply(const BarSeries& source, BarSeries& target) const {
    target.clear();
    const int n = source.length();
    std::vector<std::int32_t> identity(static_cast<std::size_t>(n));
    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    double prevOpen = 0.0;
    double prevClose = 0.0;
    for (int i = 0; i < n; ++i) {
        const double o = opens[i];
        const double c = closes[i];
        const double haClose = (o + highs[i] + lows[i] + c) / 4;
        // Open, high, low, close of 10, 12, 9, 11 give a close and open of 10.5. A next bar of 11,
        // 14, 11, 14 closes at 12.5 and opens at 10.5, which also becomes its low.
        const double haOpen = i == 0 ? (o + c) / 2 : (prevOpen + prevClose) / 2;
        const double haHigh = nanMax(highs[i], nanMax(haOpen, haClose));
        const double haLow = nanMin(lows[i], nanMin(haOpen, haClose));
        // Plain append: one derived bar per source bar at the source's own time.
        target.append(
            source.timeMs(i),
            {.open = haOpen, .high = haHigh, .low = haLow, .close = haClose, .volume = volumes[i]});
        identity[static_cast<std::size_t>(i)] = i;
        prevOpen = haOpen;
        prevClose = haClose;
    }
    DisplaySeries result{&target};
    // Copied before the move below empties identity.
    result.from = identity;
    result.to = std::move(identity);
    return result;
}

}  // namespace pm::market
