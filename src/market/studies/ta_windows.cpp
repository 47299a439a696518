// Rolling extremes and the rolling standard deviation: the windowed functions that studies call
// most, written for a few operations per bar whatever the window length.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Whether x beats y strictly, for the highest (or the lowest) value.
template <bool Highest>
bool beats(double x, double y) {
    return Highest ? x > y : x < y;
}

template <bool Highest>
double better(double x, double y) {
    return beats<Highest>(y, x) ? y : x;
}

// The extreme of every window of n values by the block method of van Herk and Gil-Werman: the
// window starting at j is the tail of j's block of n bars (maxima kept from the right) joined to
// the head of the next block (a running maximum), so every bar costs about three comparisons
// and the worst cases (monotonic prices) cost the same as random ones. `key` maps a bar to the
// value compared; `put(i, value)` receives the extreme of the window ending at i, for every i
// in increasing order.
template <bool Highest, class Key, class Put>
void blockExtremes(View a, int n, Key key, Put put) {
    const Index size = std::ssize(a);
    std::vector<double> tail(static_cast<std::size_t>(n));
    for (Index start = 0; start + n - 1 < size; start += n) {
        const Index end = std::min<Index>(start + n, size);
        tail[end - start - 1] = key(a[end - 1]);
        for (Index k = end - 2; k >= start; --k) {
            tail[k - start] = better<Highest>(key(a[k]), tail[k - start + 1]);
        }
        put(start + n - 1, tail[0]);
        double head = Highest ? -kInf : kInf;
        for (Index j = start + 1; j < end && j + n - 1 < size; ++j) {
            head = better<Highest>(head, key(a[j + n - 1]));
            put(j + n - 1, better<Highest>(tail[j - start], head));
        }
    }
}

// The block method for the highest of one series and the lowest of another at once (the same
// comparisons as two separate runs, one walk over the blocks): `put(i, highest, lowest)`.
template <class Put>
void blockRange(View high, View low, int n, Put put) {
    const Index size = std::ssize(high);
    const auto keyHigh = [](double x) { return usable(x) ? x : -kInf; };
    const auto keyLow = [](double x) { return usable(x) ? x : kInf; };
    std::vector<double> tailHigh(static_cast<std::size_t>(n));
    std::vector<double> tailLow(static_cast<std::size_t>(n));
    for (Index start = 0; start + n - 1 < size; start += n) {
        const Index end = std::min<Index>(start + n, size);
        tailHigh[end - start - 1] = keyHigh(high[end - 1]);
        tailLow[end - start - 1] = keyLow(low[end - 1]);
        for (Index k = end - 2; k >= start; --k) {
            tailHigh[k - start] = better<true>(keyHigh(high[k]), tailHigh[k - start + 1]);
            tailLow[k - start] = better<false>(keyLow(low[k]), tailLow[k - start + 1]);
        }
        put(start + n - 1, tailHigh[0], tailLow[0]);
        double headHigh = -kInf;
        double headLow = kInf;
        for (Index j = start + 1; j < end && j + n - 1 < size; ++j) {
            headHigh = better<true>(headHigh, keyHigh(high[j + n - 1]));
            headLow = better<false>(headLow, keyLow(low[j + n - 1]));
            put(j + n - 1, better<true>(tailHigh[j - start], headHigh),
                better<false>(tailLow[j - start], headLow));
        }
    }
}

template <bool Highest>
Series rollingExtreme(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    constexpr double worst = Highest ? -kInf : kInf;
    // Windows are reported oldest first, so the count of unusable bars slides along with them:
    // a window holding one has no value.
    Index bad = 0;
    for (Index j = 0; j < n - 1; ++j) {
        bad += !usable(a[j]);
    }
    blockExtremes<Highest>(
        a, n, [](double x) { return usable(x) ? x : worst; },
        [&](Index i, double v) {
            bad += !usable(a[i]);
            if (i >= n) {
                bad -= !usable(a[i - n]);
            }
            out[i] = bad == 0 ? v : kNaN;
        });
    return out;
}

// The bars back to each window's extreme, passing over NaN only (infinities compare like any
// value), ties to the most recent bar, with a monotonic queue: the general form, for series that
// hold the value the block method uses for NaN.
template <bool Highest>
Series extremeBarsByQueue(View a, int n) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    std::vector<Index> queue(a.size());
    Index head = 0;
    Index tail = 0;
    for (Index i = 0; i < size; ++i) {
        if (!std::isnan(a[i])) {
            while (tail > head && !beats<Highest>(a[queue[tail - 1]], a[i])) {
                --tail;
            }
            queue[tail++] = i;
        }
        while (tail > head && queue[head] <= i - n) {
            ++head;
        }
        if (i >= n - 1) {
            out[i] = std::isnan(a[i]) ? 0.0 : -static_cast<double>(i - queue[head]);
        }
    }
    return out;
}

// The block method with the bar of each extreme: from the right a strictly better value
// displaces (so the later of equals stays), from the left an equal one does, and where the two
// parts tie the later part wins. NaN reads as the worst value, which the series never holds,
// so it is never picked while the window's newest bar has a value.
template <bool Highest>
Series extremeBarsByBlocks(View a, int n) {
    constexpr double worst = Highest ? -kInf : kInf;
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    const auto key = [](double x) { return std::isnan(x) ? worst : x; };
    std::vector<double> tailValue(static_cast<std::size_t>(n));
    std::vector<Index> tailBar(static_cast<std::size_t>(n));
    const auto put = [&](Index i, Index bar) {
        out[i] = std::isnan(a[i]) ? 0.0 : -static_cast<double>(i - bar);
    };
    for (Index start = 0; start + n - 1 < size; start += n) {
        const Index end = std::min<Index>(start + n, size);
        double value = key(a[end - 1]);
        Index bar = end - 1;
        for (Index k = end - 1; k >= start; --k) {
            const double v = key(a[k]);
            if (beats<Highest>(v, value)) {
                value = v;
                bar = k;
            }
            tailValue[k - start] = value;
            tailBar[k - start] = bar;
        }
        put(start + n - 1, tailBar[0]);
        double headValue = worst;
        Index headBar = start + n - 1;
        for (Index j = start + 1; j < end && j + n - 1 < size; ++j) {
            const Index i = j + n - 1;
            const double v = key(a[i]);
            if (!beats<Highest>(headValue, v)) {
                headValue = v;
                headBar = i;
            }
            put(i, beats<Highest>(tailValue[j - start], headValue) ? tailBar[j - start] : headBar);
        }
    }
    return out;
}

template <bool Highest>
Series extremeBarsOf(View a, int n) {
    if (n <= 0 || n > std::ssize(a)) {
        return column(a.size(), kNaN);
    }
    constexpr double worst = Highest ? -kInf : kInf;
    for (const double x : a) {
        if (x == worst) {
            return extremeBarsByQueue<Highest>(a, n);
        }
    }
    return extremeBarsByBlocks<Highest>(a, n);
}

// The sums of da, db, da^2, db^2 and da * db over one window of two series, each shifted by its
// own anchor, slid a bar at a time.
struct PairMoments {
    double anchorA = 0;
    double anchorB = 0;
    moments::CompensatedSum a1, b1, aa, bb, ab;

    void add(double x, double y, double sign) {
        const double da = x - anchorA;
        const double db = y - anchorB;
        a1.add(sign * da);
        b1.add(sign * db);
        aa.add(sign * da * da);
        bb.add(sign * db * db);
        ab.add(sign * da * db);
    }
    void reanchor(View a, View b, Index last, int n) {
        anchorA = moments::nearestToMean(a.data() + last - n + 1, n);
        anchorB = moments::nearestToMean(b.data() + last - n + 1, n);
        a1 = b1 = aa = bb = ab = {};
        for (Index j = last - n + 1; j <= last; ++j) {
            add(a[j], b[j], 1);
        }
    }
};

}  // namespace

PM_STUDIES_VECTOR_CLONES
void moments::rootsOf(std::span<double> values, double scale, double times) {
    for (double& v : values) {
        // A spread rounded a hair below zero is a flat window.
        v = std::sqrt((v < 0 ? 0.0 : v) * scale) * times;
    }
}

PM_STUDIES_VECTOR_CLONES
std::int64_t moments::countUnusable(const double* first, Index n) {
    // A value is finite when its magnitude is at most the largest double (NaN compares false);
    // the count is 64 bits wide like the doubles compared, so the loop runs on whole vectors.
    constexpr double largest = std::numeric_limits<double>::max();
    std::int64_t count = 0;
    for (Index j = 0; j < n; ++j) {
        count += !(std::fabs(first[j]) <= largest);
    }
    return count;
}

Series highest(View a, int n) {
    return rollingExtreme<true>(a, n);
}

Series lowest(View a, int n) {
    return rollingExtreme<false>(a, n);
}

Range highestAndLowest(View high, View low, int n) {
    if (low.size() != high.size()) {
        return {highest(high, n), lowest(low, n)};
    }
    Range out{column(high.size(), kNaN), column(low.size(), kNaN)};
    if (n <= 0 || n > std::ssize(high)) {
        return out;
    }
    // As in `rollingExtreme`: a window holding an unusable value has none.
    Index badHigh = 0;
    Index badLow = 0;
    for (Index j = 0; j < n - 1; ++j) {
        badHigh += !usable(high[j]);
        badLow += !usable(low[j]);
    }
    blockRange(high, low, n, [&](Index i, double h, double l) {
        badHigh += !usable(high[i]);
        badLow += !usable(low[i]);
        if (i >= n) {
            badHigh -= !usable(high[i - n]);
            badLow -= !usable(low[i - n]);
        }
        out.highest[i] = badHigh == 0 ? h : kNaN;
        out.lowest[i] = badLow == 0 ? l : kNaN;
    });
    return out;
}

Series highestOfUsable(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    const auto key = [](double x) { return usable(x) ? x : -kInf; };
    blockExtremes<true>(a, n, key, [&out](Index i, double v) { out[i] = v == -kInf ? kNaN : v; });
    return out;
}

Series lowestOfUsable(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    const auto key = [](double x) { return usable(x) ? x : kInf; };
    blockExtremes<false>(a, n, key, [&out](Index i, double v) { out[i] = v == kInf ? kNaN : v; });
    return out;
}

Series extremeBars(View a, int n, bool highest) {
    return highest ? extremeBarsOf<true>(a, n) : extremeBarsOf<false>(a, n);
}

Series stdev(View a, int n, bool biased, double times) {
    Series out = blankColumn(a.size());
    double* values = out.data();
    moments::forEachWindow<true, false>(
        a, n, [values](Index i, const auto& sums) { values[i] = sums.spread(); },
        [values](Index from, Index to) { std::fill(values + from, values + to, kNaN); });
    moments::rootsOf(out, 1.0 / (biased ? n : n - 1.0), times);
    return out;
}

Series correlation(View a, View b, int n) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    // A shorter b reads as NaN: its missing bars are gaps.
    Series padded;
    if (b.size() < a.size()) {
        padded.assign(a.size(), kNaN);
        std::copy(b.begin(), b.end(), padded.begin());
    }
    const View bFull = b.size() < a.size() ? View(padded) : b;
    const auto bad = [&](Index i) { return !usable(a[i]) || !usable(bFull[i]); };
    const double inverseN = 1.0 / n;
    // As in `stdev`: fresh sums every `period` bars and wherever either spread has come to
    // cancel in more than three digits, which also bounds the error of the co-spread.
    const Index period = std::max<Index>(n, 512);
    PairMoments m;
    Index badCount = 0;
    Index sinceFresh = period;
    const auto spreads = [&](double& saa, double& sbb, double& sab) {
        const double sa = m.a1.value();
        const double sb = m.b1.value();
        saa = m.aa.value() - sa * sa * inverseN;
        sbb = m.bb.value() - sb * sb * inverseN;
        sab = m.ab.value() - sa * sb * inverseN;
        return saa >= 1e-3 * m.aa.value() && sbb >= 1e-3 * m.bb.value();
    };
    for (Index i = 0; i < size; ++i) {
        badCount += bad(i);
        if (i >= n) {
            badCount -= bad(i - n);
        }
        if (i < n - 1 || badCount != 0) {
            sinceFresh = period;
            continue;
        }
        if (sinceFresh >= period) {
            m.reanchor(a, bFull, i, n);
            sinceFresh = 0;
        } else {
            m.add(a[i], bFull[i], 1);
            m.add(a[i - n], bFull[i - n], -1);
        }
        ++sinceFresh;
        double saa = 0;
        double sbb = 0;
        double sab = 0;
        if (!spreads(saa, sbb, sab)) {
            m.reanchor(a, bFull, i, n);
            sinceFresh = 1;
            spreads(saa, sbb, sab);
        }
        if (saa > 0 && sbb > 0) {
            out[i] = sab / std::sqrt(saa * sbb);
        }
    }
    return out;
}

}  // namespace pm::market::ta
