// Wilder's parabolic stop and reverse. Each bar's stop waits on the last one's, so the study runs
// at the latency of that recursion: the loop keeps it to the stop's own step, with the trend's
// direction fixed within a loop, the bars before as values in registers, and the rest (a
// reversal, a new extreme, the bound of the bars before) as branches, which the processor
// predicts past.

#include "market/studies/parabolic_sar.h"

#include <algorithm>
#include <cmath>

#include "market/studies/ta.h"

namespace pm::market {

namespace {

using namespace ta;
using Index = std::ptrdiff_t;

struct SarState {
    double stop;
    double extreme;  // the extreme point
    double factor;   // the acceleration
    // The lows and highs of the last two usable bars, the latest first.
    double low1, low2, high1, high2;
};

struct SarSettings {
    double start, increment, maximum;
};

// `value`, kept in its register: a branch that assigns it stays a branch. A branch the processor
// predicts costs the recursion nothing, while a selection (a minimum) would add its latency to
// every bar's.
[[gnu::always_inline]] inline double asBranch(double value) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("" : "+x"(value));
#endif
    return value;
}

// The stops of the usable bars from `i` on while the trend is up (or down, !Up), into `into`;
// returns the bar at which it turned (whose stop is written, the state then that of the other
// direction), or size. Unless `Tested`, every bar is taken as usable and its high, low and close
// are added to `checked` instead, for the caller to run the bars again with the tests when the
// sum is not finite.
template <bool Up, bool Tested>
Index sarRun(const BarColumns& bars, Index i, Index size, const SarSettings& settings,
             SarState& state, double* __restrict into, double& checked) {
    const double* high = bars.high.data();
    const double* low = bars.low.data();
    const double* close = bars.close.data();
    double stop = state.stop;
    double extreme = state.extreme;
    double factor = state.factor;
    double low1 = state.low1;
    double low2 = state.low2;
    double high1 = state.high1;
    double high2 = state.high2;
    double sum = checked;
    for (; i < size; ++i) {
        const double h = high[i];
        const double l = low[i];
        if constexpr (Tested) {
            if (!(usable(h) && usable(l) && usable(close[i]))) [[unlikely]] {
                continue;  // no value, the state kept
            }
        } else {
            sum += h;
            sum += l;
            sum += close[i];
        }
        stop = stop + factor * (extreme - stop);
        if (Up ? stop > l : stop < h) [[unlikely]] {
            // The stop crossed the bar: the trend turns, from the extreme it reached.
            stop = Up ? std::max(h, extreme) : std::min(l, extreme);
            extreme = Up ? l : h;
            factor = settings.start;
            stop =
                Up ? std::max(stop, std::max(high1, high2)) : std::min(stop, std::min(low1, low2));
            into[i] = stop;
            state = {stop, extreme, factor, l, low1, h, high1};
            checked = sum;
            return i;
        }
        // A new extreme moves the extreme point and speeds the stop up.
        if (Up ? h > extreme : l < extreme) {
            extreme = asBranch(Up ? h : l);
            factor = std::min(factor + settings.increment, settings.maximum);
        }
        // The stop is never inside the two bars before (the first of equals, as bar by bar).
        const double bound = Up ? std::min(low1, low2) : std::max(high1, high2);
        if (Up ? bound < stop : bound > stop) {
            stop = asBranch(bound);
        }
        into[i] = stop;
        low2 = low1;
        low1 = l;
        high2 = high1;
        high1 = h;
    }
    state = {stop, extreme, factor, low1, low2, high1, high2};
    checked = sum;
    return size;
}

// The stops of bars i .. end, whose direction and state are given, into `into`; returns the bar
// after the last one's turn, with `up` and `state` those after bar end - 1.
template <bool Tested>
Index sarStretch(const BarColumns& bars, Index i, Index end, const SarSettings& settings, bool& up,
                 SarState& state, double* into, double& checked) {
    for (; i < end; ++i) {
        i = up ? sarRun<true, Tested>(bars, i, end, settings, state, into, checked)
               : sarRun<false, Tested>(bars, i, end, settings, state, into, checked);
        up = i < end ? !up : up;
    }
    return i;
}

}  // namespace

// A bar whose high, low or close is not finite is passed over (no value, state kept), and the
// trend starts on the first two usable bars; otherwise one bad bar would turn the stop into NaN
// or an infinity for the rest of the series. On bars without gaps this is the plain recursion.
Series parabolicSar(const BarColumns& bars, double start, double increment, double maximum) {
    const Index size = std::ssize(bars.close);
    Series sar = column(bars.size(), kNaN);
    const auto usableBar = [&](Index i) {
        return usable(bars.high[i]) && usable(bars.low[i]) && usable(bars.close[i]);
    };
    Index previous = 0;
    while (previous < size && !usableBar(previous)) {
        ++previous;
    }
    Index i = previous + 1;
    while (i < size && !usableBar(i)) {
        ++i;
    }
    if (i >= size) {
        return sar;
    }
    // The first stop: the trend of the first two closes, from the previous bar's extreme.
    const double h = bars.high[i];
    const double l = bars.low[i];
    bool up = bars.close[i] > bars.close[previous];
    double extreme = up ? h : l;
    double stop = up ? bars.low[previous] : bars.high[previous];
    stop = stop + start * (extreme - stop);
    if (up ? stop > l : stop < h) {
        stop = up ? std::max(h, extreme) : std::min(l, extreme);
        extreme = up ? l : h;
        up = !up;
    }
    stop = up ? std::min(stop, bars.low[previous]) : std::max(stop, bars.high[previous]);
    sar[i] = stop;
    SarState state{stop, extreme, start, l, bars.low[previous], h, bars.high[previous]};
    const SarSettings settings{start, increment, maximum};
    // Blocks of bars run without the tests of each bar's values, summed beside the recursion
    // instead: a block whose sum is not finite held a bar without a value (or the sum overflowed)
    // and runs again from its start with the tests. A bar with every test takes a seventh more
    // instructions, which counts when the core's issue slots are shared.
    constexpr Index kBlock = 512;
    for (++i; i < size;) {
        const Index end = std::min(size, i + kBlock);
        const bool upBefore = up;
        const SarState before = state;
        double checked = 0;
        sarStretch<false>(bars, i, end, settings, up, state, sar.data(), checked);
        if (!usable(checked)) [[unlikely]] {
            up = upBefore;
            state = before;
            std::fill(sar.begin() + i, sar.begin() + end, kNaN);
            sarStretch<true>(bars, i, end, settings, up, state, sar.data(), checked);
        }
        i = end;
    }
    return sar;
}

}  // namespace pm::market
