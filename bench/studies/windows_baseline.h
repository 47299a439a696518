#pragma once

// The forms the rolling windows are measured against: the monotonic queue (the other linear
// method for rolling extremes, kept to show why the block method is the one used) and the
// previous rolling standard deviation (four compensated additions per bar, fresh sums every
// window length). Benchmarks only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market::bench::baseline {

using Index = std::ptrdiff_t;
using ta::kNaN;
using ta::Series;
using ta::usable;
using ta::View;

// The rolling highest by a monotonic queue of bars held in a ring: an unusable bar empties the
// queue and holds values back until it leaves the window.
inline Series queueHighest(View a, int n) {
    const Index size = std::ssize(a);
    Series out(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    std::size_t capacity = 1;
    while (capacity <= static_cast<std::size_t>(n)) {
        capacity <<= 1;
    }
    const std::size_t mask = capacity - 1;
    std::vector<Index> queue(capacity);
    std::size_t head = 0;
    std::size_t tail = 0;
    Index lastBad = -1;
    for (Index i = 0; i < size; ++i) {
        const double x = a[i];
        if (!usable(x)) {
            lastBad = i;
            head = tail = 0;
            continue;
        }
        while (tail != head && a[queue[(tail - 1) & mask]] <= x) {
            --tail;
        }
        queue[tail++ & mask] = i;
        head += queue[head & mask] <= i - n;
        if (i - lastBad >= n) {
            out[i] = a[queue[head & mask]];
        }
    }
    return out;
}

using ta::moments::CompensatedSum;

struct Moments {
    double anchor = 0;
    CompensatedSum first;
    CompensatedSum second;

    void add(double x, double sign) {
        const double d = x - anchor;
        first.add(sign * d);
        second.add(sign * d * d);
    }
    void reanchor(View a, Index last, int n) {
        CompensatedSum total;
        for (Index j = last - n + 1; j <= last; ++j) {
            total.add(a[j]);
        }
        const double mean = total.value() / n;
        anchor = a[last];
        for (Index j = last - n + 1; j <= last; ++j) {
            if (std::fabs(a[j] - mean) < std::fabs(anchor - mean)) {
                anchor = a[j];
            }
        }
        first = {};
        second = {};
        for (Index j = last - n + 1; j <= last; ++j) {
            add(a[j], 1);
        }
    }
};

inline Series previousStdev(View a, int n) {
    const Index size = std::ssize(a);
    Series out(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    const double inverseN = 1.0 / n;
    const Index period = std::max<Index>(n, 512);
    Moments m;
    Index bad = 0;
    Index sinceFresh = period;
    for (Index i = 0; i < size; ++i) {
        bad += !usable(a[i]);
        if (i >= n) {
            bad -= !usable(a[i - n]);
        }
        if (i < n - 1 || bad != 0) {
            sinceFresh = period;
            continue;
        }
        if (sinceFresh >= period) {
            m.reanchor(a, i, n);
            sinceFresh = 0;
        } else {
            m.add(a[i], 1);
            m.add(a[i - n], -1);
        }
        ++sinceFresh;
        const auto spread = [&] {
            const double s1 = m.first.value();
            return m.second.value() - s1 * s1 * inverseN;
        };
        double s = spread();
        if (s < 1e-3 * m.second.value()) {
            m.reanchor(a, i, n);
            sinceFresh = 1;
            s = spread();
        }
        out[i] = std::sqrt(std::max(0.0, s) * inverseN);
    }
    return out;
}

}  // namespace pm::market::bench::baseline
