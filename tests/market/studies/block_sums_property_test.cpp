// The windows summed from blocks of their bars (the short moving sums, volume-weighted averages,
// least-squares lines, standard deviations and Bollinger bands), against plain loops that group
// each window's sums the same way, bit for bit, on bars with gaps, flat runs, zero and negative
// volumes and prices either side of zero.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

namespace block_sums_property_test {

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

// --- Short windows summed by blocks -------------------------------------------------------------

int floorRoot(int n) {
    int m = 1;
    while ((m + 1) * (m + 1) <= n) {
        ++m;
    }
    return m;
}

// The L values from `first` added in order.
double runSum(const double* first, int length) {
    double sum = first[0];
    for (int t = 1; t < length; ++t) {
        sum += first[t];
    }
    return sum;
}

// A window's sum as the short kernels group it: its R oldest values, then Q blocks of M.
double blockedSum(const double* first, int n) {
    const int m = floorRoot(n);
    const int q = n / m;
    const int r = n - q * m;
    double sum = r > 0 ? runSum(first, r) + runSum(first + r, m) : runSum(first, m);
    for (int b = 1; b < q; ++b) {
        sum += runSum(first + r + b * m, m);
    }
    return sum;
}

V sumsRef(const V& a, int n, double scale) {
    V out(a.size(), NaN);
    for (std::size_t i = n - 1; i < a.size(); ++i) {
        const double sum = blockedSum(&a[i - n + 1], n);
        out[i] = sum * scale + (sum - sum);
    }
    return out;
}

V volumeWeightedRef(const V& a, const V& v, int n) {
    V out(a.size(), NaN);
    V products(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        products[i] = a[i] * v[i];
    }
    for (std::size_t i = n - 1; i < a.size(); ++i) {
        const double w = blockedSum(&products[i - n + 1], n);
        const double sum = blockedSum(&v[i - n + 1], n);
        out[i] = w / sum + (w - w) + (sum - sum);
    }
    return out;
}

// The least-squares line of each window read `at` places after its centre, as the short kernel
// takes it: the window as K blocks of M, a middle block of R and K blocks of M; the plain sums
// about the first finite value among the values of its 256 windows, the cross sums of each block
// from pairs of places with opposite weights, and each older block's sum against its mirror's.
V lineRef(const V& x, int n, double at) {
    const int size = static_cast<int>(x.size());
    V out(x.size(), NaN);
    const int m = floorRoot(n);
    const int k = n / (2 * m);
    const int r = n - 2 * k * m;
    const double lineAt = at * (1.0 / (n * (n * n - 1.0) / 12));
    for (int from = n - 1; from < size; from += 256) {
        const int first = from - (n - 1);
        const int last = std::min(size, from + 256) - 1;
        double anchor = 0;
        for (int j = first; j <= last; ++j) {
            if (std::isfinite(x[j])) {
                anchor = x[j];
                break;
            }
        }
        const auto blockSum = [&](int start, int length) {
            double sum = x[start] - anchor;
            for (int t = 1; t < length; ++t) {
                sum += x[start + t] - anchor;
            }
            return sum;
        };
        const auto blockCross = [&](int start, int length) {
            double cross = 0;
            for (int t = 0; t < length / 2; ++t) {
                cross += (t - (length - 1) / 2.0) * (x[start + t] - x[start + length - 1 - t]);
            }
            return cross;
        };
        for (int i = from; i <= last; ++i) {
            const int f = i - n + 1;
            double sum = 0;
            double cross = 0;
            for (int b = 0; b < k; ++b) {
                sum += blockSum(f + b * m, m);
                cross += blockCross(f + b * m, m);
            }
            if (r > 0) {
                sum += blockSum(f + k * m, r);
                cross += blockCross(f + k * m, r);
            }
            for (int b = 0; b < k; ++b) {
                sum += blockSum(f + k * m + r + b * m, m);
                cross += blockCross(f + k * m + r + b * m, m);
            }
            for (int b = 0; b < k; ++b) {
                const double weight = b * m + (m - 1) / 2.0 - (n - 1) / 2.0;
                cross += weight * (blockSum(f + b * m, m) - blockSum(f + n - (b + 1) * m, m));
            }
            const double value = anchor + sum * (1.0 / n) + cross * lineAt;
            out[i] = value + (cross - cross) + (sum - sum);
            const bool flat = std::all_of(&x[f], &x[i], [&](double y) { return y == x[i]; });
            if (cross == 0 && flat) {
                out[i] = x[i];
            }
        }
    }
    return out;
}

TEST(KernelProperty, ShortSumsVolumeWeightedAveragesAndLinesMatchTheirBlocks) {
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars bars = windows::hostileBars(walk.seed, 1400, walk.level);
        // Zero and negative volumes, and a stretch of prices either side of zero.
        for (std::size_t i = 0; i < bars.size(); i += 23) {
            bars.volume[i] = i % 2 == 0 ? 0.0 : -bars.volume[i];
        }
        for (std::size_t i = 600; i < 900; ++i) {
            bars.close[i] -= walk.level;
        }
        SCOPED_TRACE(::testing::Message() << "level " << walk.level);
        for (int n = 1; n <= 24; ++n) {
            EXPECT_TRUE(bitIdentical(ta::vwma(bars.close, bars.volume, n),
                                     volumeWeightedRef(bars.close, bars.volume, n)))
                << "vwma " << n;
        }
        for (int n = 17; n <= 24; ++n) {
            EXPECT_TRUE(bitIdentical(ta::sma(bars.close, n), sumsRef(bars.close, n, 1.0 / n)))
                << "sma " << n;
            EXPECT_TRUE(bitIdentical(ta::msum(bars.close, n), sumsRef(bars.close, n, 1.0)))
                << "msum " << n;
        }
        for (int n = 4; n <= 25; ++n) {
            for (const int offset : {0, -1, 7, -500, 500}) {
                EXPECT_TRUE(bitIdentical(ta::linreg(bars.close, n, offset),
                                         lineRef(bars.close, n, (n - 1.0) / 2 - offset)))
                    << "line " << n << " offset " << offset;
            }
        }
    }
    // Fewer bars than a window, one window, one chunk of windows and one more.
    for (const int count : {3, 19, 20, 275, 276, 300}) {
        const TestBars bars = windows::hostileBars(count, count, 100);
        EXPECT_TRUE(bitIdentical(ta::vwma(bars.close, bars.volume, 20),
                                 volumeWeightedRef(bars.close, bars.volume, 20)));
        EXPECT_TRUE(bitIdentical(ta::sma(bars.close, 20), sumsRef(bars.close, 20, 1.0 / 20)));
        EXPECT_TRUE(bitIdentical(ta::linreg(bars.close, 20, 0), lineRef(bars.close, 20, 9.5)));
    }
}

TEST(KernelProperty, ShortLinesOfEqualValuesAreThoseValues) {
    // Runs of equal prices far from the first value of the chunk, whose sums about it round.
    V closes;
    for (int run = 0; run < 40; ++run) {
        closes.insert(closes.end(), 30, 100.0 + run * 0.1 + (run % 3) * 1e-9);
    }
    closes[0] = 3.0;
    for (int n = 4; n <= 25; ++n) {
        const V line = ta::linreg(closes, n, 0);
        for (std::size_t i = n - 1; i < closes.size(); ++i) {
            if (std::all_of(&closes[i - n + 1], &closes[i],
                            [&](double y) { return y == closes[i]; })) {
                ASSERT_EQ(line[i], closes[i]) << "n " << n << " at " << i;
            }
        }
    }
}

// --- Spreads of windows of 16 to 23 values, from blocks of four ---------------------------------

// The mean and spread (n times the variance) of the window of n values from `first`, about its
// oldest value.
std::pair<double, double> spreadAboutOldest(const double* first, int n) {
    const double anchor = first[0];
    double s1 = 0;
    double s2 = 0;
    for (int j = 1; j < n; ++j) {
        const double d = first[j] - anchor;
        s1 += d;
        s2 += d * d;
    }
    return {anchor + s1 * (1.0 / n), s2 - s1 * s1 * (1.0 / n)};
}

// The means and spreads of every window of n values (16 <= n <= 23) as the blocked kernel takes
// them: within each run of finite values, the windows 128 at a time and those 32 at a time
// (whole fours of them) about the value in the middle of the chunk's values, each from the sums
// of its n % 4 oldest values and of blocks of four; the rest of a chunk, and a window whose
// spread is not above 1/32 of its squares, about its oldest value.
std::pair<V, V> blockedSpreadsRef(const V& a, int n) {
    V means(a.size(), NaN);
    V spreads(a.size(), NaN);
    const int q = n / 4;
    const int r = n % 4;
    const auto sumsOf = [&](const double* from, int length, double anchor) {
        double s1 = from[0] - anchor;
        double s2 = s1 * s1;
        for (int t = 1; t < length; ++t) {
            const double d = from[t] - anchor;
            s1 += d;
            s2 += d * d;
        }
        return std::pair{s1, s2};
    };
    const int size = static_cast<int>(a.size());
    for (int start = 0; start < size;) {
        while (start < size && !std::isfinite(a[start])) {
            ++start;
        }
        int end = start;
        while (end < size && std::isfinite(a[end])) {
            ++end;
        }
        for (int call = start + n - 1; call < end; call += 128) {
            const int count = std::min(128, end - call);
            const double* x = &a[call - (n - 1)];  // window k's oldest value is x[k]
            for (int chunk = 0; chunk < count; chunk += 32) {
                const int last = std::min(count, chunk + 32);
                const int vectorEnd = chunk + (last - chunk) / 4 * 4;
                const double anchor = x[(chunk + last + n - 1) / 2];
                for (int k = chunk; k < last; ++k) {
                    std::pair<double, double> fresh = spreadAboutOldest(x + k, n);
                    if (k < vectorEnd) {
                        auto [s1, s2] = sumsOf(x + k + r, 4, anchor);
                        if (r > 0) {
                            const auto [r1, r2] = sumsOf(x + k, r, anchor);
                            s1 = r1 + s1;
                            s2 = r2 + s2;
                        }
                        for (int b = 1; b < q; ++b) {
                            const auto [b1, b2] = sumsOf(x + k + r + 4 * b, 4, anchor);
                            s1 += b1;
                            s2 += b2;
                        }
                        const double spread = s2 - s1 * s1 * (1.0 / n);
                        if (spread > s2 * (1.0 / 32)) {
                            fresh = {anchor + s1 * (1.0 / n), spread};
                        }
                    }
                    means[call + k] = fresh.first;
                    spreads[call + k] = fresh.second;
                }
            }
        }
        start = end;
    }
    return {means, spreads};
}

TEST(KernelProperty, SpreadsOfSixteenToTwentyThreeBarsMatchTheirBlocks) {
    const Study& bands = studyIn(channelStudies(), "bb");
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars bars = windows::hostileBars(walk.seed, 1500, walk.level);
        // A long run without gaps (several calls of windows), trending hard for a stretch so that
        // windows far from their chunk's anchor come up.
        for (int i = 0; i < 700; ++i) {
            bars.close[300 + i] = walk.level * (1 + (i < 350 ? i * 0.01 : std::sin(i * 0.1)));
        }
        for (int n = 16; n <= 23; ++n) {
            SCOPED_TRACE(::testing::Message() << "level " << walk.level << " n " << n);
            const auto [means, spreads] = blockedSpreadsRef(bars.close, n);
            V deviations(spreads.size());
            V upper(spreads.size());
            for (std::size_t i = 0; i < spreads.size(); ++i) {
                const double spread = spreads[i] < 0 ? 0.0 : spreads[i];
                deviations[i] = std::sqrt(spread * (1.0 / n));
                upper[i] = means[i] + deviations[i] * 1.5;
            }
            EXPECT_TRUE(bitIdentical(ta::stdev(bars.close, n), deviations));
            const StudyOutput out = run(bands, bars, Json{{"length", n}, {"mult", 1.5}});
            EXPECT_TRUE(bitIdentical(out.values.at("basis"), means));
            EXPECT_TRUE(bitIdentical(out.values.at("upper"), upper));
        }
    }
}

}  // namespace block_sums_property_test
