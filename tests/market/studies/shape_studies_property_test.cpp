// Zig Zag, Williams Fractals and the 52-week range against their definitions bar by bar (a
// rescan of every window, the queue of the year's extremes), bit for bit, on bars with ties,
// gaps, infinities and times out of order, and with windows short and long.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <vector>

#include "market/studies/study_families.h"
#include "study_test_support.h"

namespace shape_studies_property_test {

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

constexpr double kDayMs = 86'400'000;

// Prices on a coarse grid (so that equal neighbours are common), with gaps sprinkled in when
// `hostile`, and infinities in its last bars (a pivot at an infinity ends the zig-zag's
// reversals), `step` apart in time.
TestBars gridBars(std::uint32_t seed, int count, bool hostile, double stepMs) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> level(0, 12);
    std::uniform_int_distribution<int> odd(0, 60);
    TestBars bars;
    for (int i = 0; i < count; ++i) {
        double high = 100 + level(gen) * 0.5;
        double low = high - level(gen) * 0.25;
        if (hostile) {
            const int roll = odd(gen);
            const bool late = i + 100 > count;
            high = roll == 0 ? NaN : roll == 1 && late ? Inf : high;
            low = roll == 2 ? NaN : roll == 3 && late ? -Inf : roll == 4 ? -0.0 : low;
        }
        bars.add((high + low) / 2, high, low, (high + low) / 2, 1);
        bars.times.back() = i * stepMs;
    }
    return bars;
}

// --- The definitions, rescanning every window ---------------------------------------------------

bool isFractalRef(const V& v, std::size_t i, std::size_t n, bool up) {
    const double x = v[i];
    auto beyond = [&](double other) { return up ? other < x : other > x; };
    auto level = [&](double other) { return up ? other <= x : other >= x; };
    for (std::size_t k = 1; k <= n; ++k) {
        if (!beyond(v[i + k])) {
            return false;
        }
    }
    for (std::size_t j = 0; j <= 4 && i >= j + n; ++j) {
        bool ok = true;
        for (std::size_t k = 1; k <= j && ok; ++k) {
            ok = level(v[i - k]);
        }
        for (std::size_t k = j + 1; k <= j + n && ok; ++k) {
            ok = beyond(v[i - k]);
        }
        if (ok) {
            return true;
        }
    }
    return false;
}

V fractalsRef(const V& v, std::size_t n, bool up) {
    V out(v.size(), NaN);
    for (std::size_t i = n; i + n < v.size(); ++i) {
        if (isFractalRef(v, i, n, up)) {
            out[i] = v[i];
        }
    }
    return out;
}

struct PivotRef {
    std::size_t bar;
    double price;
    bool high;
};

bool isPivotRef(const V& column, std::size_t c, std::size_t half, bool high) {
    const double v = column[c];
    for (std::size_t k = 1; k <= half; ++k) {
        const double before = column[c - k];
        const double after = column[c + k];
        if (high ? !(v > before && v >= after) : !(v < before && v <= after)) {
            return false;
        }
    }
    return true;
}

void offerRef(std::vector<PivotRef>& pivots, const PivotRef& found, double deviation) {
    if (pivots.empty()) {
        pivots.push_back(found);
        return;
    }
    PivotRef& last = pivots.back();
    if (last.high != found.high) {
        const double change = (found.price - last.price) * 100 / std::abs(last.price);
        if (found.high ? change >= deviation : change <= -deviation) {
            pivots.push_back(found);
        }
        return;
    }
    if (found.high ? found.price > last.price : found.price < last.price) {
        last = found;
    }
}

// The pivots' bars and prices, as the segments' ends give them.
V zigZagRef(const TestBars& b, int depth, double deviation) {
    const std::size_t half = static_cast<std::size_t>(std::max(depth / 2, 2));
    std::vector<PivotRef> pivots;
    for (std::size_t i = 2 * half; i < b.size(); ++i) {
        const std::size_t c = i - half;
        if (isPivotRef(b.high, c, half, true)) {
            offerRef(pivots, {c, b.high[c], true}, deviation);
        }
        if (isPivotRef(b.low, c, half, false)) {
            offerRef(pivots, {c, b.low[c], false}, deviation);
        }
    }
    V ends;
    if (pivots.size() < 2) {
        return ends;  // one pivot draws no segment
    }
    for (const PivotRef& p : pivots) {
        ends.push_back(double(p.bar));
        ends.push_back(p.price);
    }
    return ends;
}

V zigZagEnds(const StudyOutput& out) {
    V ends;
    for (std::size_t k = 0; k < out.segments.size(); ++k) {
        if (k == 0) {
            ends.push_back(out.segments[k].fromIndex);
            ends.push_back(out.segments[k].fromValue);
        }
        ends.push_back(out.segments[k].toIndex);
        ends.push_back(out.segments[k].toValue);
    }
    return ends;
}

// The queue of the year's extremes, as the study has always kept it.
V yearRef(const TestBars& b, bool high) {
    const V& v = high ? b.high : b.low;
    const BarColumns bars = b.columns();
    V out(v.size(), NaN);
    std::deque<std::size_t> queue;
    for (std::size_t m = 0; m < v.size(); ++m) {
        while (!queue.empty() && (high ? v[queue.back()] <= v[m] : v[queue.back()] >= v[m])) {
            queue.pop_back();
        }
        queue.push_back(m);
        const std::int64_t cutoff = bars.timeMs(m) - 52LL * 7 * 86'400'000;
        while (bars.timeMs(queue.front()) <= cutoff) {
            queue.pop_front();
        }
        out[m] = v[queue.front()];
    }
    return out;
}

// --- The rows
// -------------------------------------------------------------------------------------

TEST(ShapeStudiesProperty, FractalsMatchTheRescanOnShortAndLongWindows) {
    const Study& study = studyIn(specialStudies(), "fractals");
    for (const bool hostile : {false, true}) {
        for (const int periods : {2, 3, 8, 9, 13, 40}) {
            const TestBars bars = gridBars(periods * 7 + hostile, 3000, hostile, 60'000);
            const StudyOutput out = run(study, bars, Json{{"periods", periods}});
            SCOPED_TRACE(::testing::Message() << "periods " << periods << " hostile " << hostile);
            EXPECT_TRUE(bitIdentical(out.values.at("up"), fractalsRef(bars.high, periods, true)));
            EXPECT_TRUE(bitIdentical(out.values.at("down"), fractalsRef(bars.low, periods, false)));
        }
    }
    // Prices of signed zeros, ones and gaps only: -0 and +0 level with each other.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(0, 4);
    const double prices[] = {-1.0, -0.0, 0.0, 1.0, NaN};
    TestBars zeros;
    for (int i = 0; i < 3000; ++i) {
        zeros.add(0, prices[pick(gen)], prices[pick(gen)], 0, 1);
    }
    for (const int periods : {2, 3, 9}) {
        const StudyOutput out = run(study, zeros, Json{{"periods", periods}});
        SCOPED_TRACE(::testing::Message() << "zeros, periods " << periods);
        EXPECT_TRUE(bitIdentical(out.values.at("up"), fractalsRef(zeros.high, periods, true)));
        EXPECT_TRUE(bitIdentical(out.values.at("down"), fractalsRef(zeros.low, periods, false)));
    }
    // Shorter than a fractal and its five left candidates.
    for (const int count : {0, 1, 4, 5, 6, 9}) {
        const TestBars bars = gridBars(count, count, false, 60'000);
        EXPECT_TRUE(
            bitIdentical(run(study, bars).values.at("up"), fractalsRef(bars.high, 2, true)));
    }
}

TEST(ShapeStudiesProperty, ZigZagPivotsMatchTheRescan) {
    const Study& study = studyIn(specialStudies(), "zigzag");
    for (const bool hostile : {false, true}) {
        for (const int depth : {2, 4, 6, 8, 9, 10, 17, 18, 40}) {
            for (const double deviation : {0.00001, 1.0, 5.0}) {
                const TestBars bars = gridBars(depth * 3 + hostile, 4000, hostile, 60'000);
                const StudyOutput out =
                    run(study, bars,
                        Json{{"depth", depth}, {"deviation", deviation}, {"extend", false}});
                SCOPED_TRACE(::testing::Message() << "depth " << depth << " hostile " << hostile
                                                  << " deviation " << deviation);
                EXPECT_TRUE(bitIdentical(zigZagEnds(out), zigZagRef(bars, depth, deviation)));
                if (deviation < 1) {
                    EXPECT_GT(out.segments.size(), 10u);
                }
            }
        }
    }
    // An infinite high followed by a gap is no pivot: the gap is not at or below it.
    TestBars bars = gridBars(5, 40, false, 60'000);
    bars.high[20] = Inf;
    bars.high[22] = NaN;
    const StudyOutput out = run(study, bars, Json{{"depth", 4}, {"extend", false}});
    EXPECT_TRUE(bitIdentical(zigZagEnds(out), zigZagRef(bars, 4, 5.0)));
}

TEST(ShapeStudiesProperty, YearRangeMatchesTheQueue) {
    const Study& study = studyIn(specialStudies(), "hl52");
    struct Case {
        bool hostile;
        double stepMs;
        bool shuffleTimes;
    };
    // Minutes keep the whole run in one year; days and weeks slide the window along.
    for (const Case c :
         {Case{false, 60'000, false}, Case{false, kDayMs, false}, Case{false, 7 * kDayMs, false},
          Case{true, kDayMs, false}, Case{false, kDayMs, true}, Case{true, 3 * kDayMs, true}}) {
        TestBars bars = gridBars(static_cast<std::uint32_t>(c.stepMs / 1000) + c.hostile, 2000,
                                 c.hostile, c.stepMs);
        if (c.shuffleTimes) {
            std::mt19937 gen(11);
            for (std::size_t i = 0; i + 1 < bars.size(); i += 37) {
                std::swap(bars.times[i], bars.times[i + 1 + gen() % 20 % (bars.size() - i - 1)]);
            }
        }
        // Days that repeat: bars at the same time, and a year ending exactly on a bar.
        for (std::size_t i = 100; i + 1 < bars.size(); i += 150) {
            bars.times[i + 1] = bars.times[i];
        }
        const StudyOutput out = run(study, bars);
        SCOPED_TRACE(::testing::Message() << "step " << c.stepMs << " hostile " << c.hostile);
        EXPECT_TRUE(bitIdentical(out.values.at("high"), yearRef(bars, true)));
        EXPECT_TRUE(bitIdentical(out.values.at("low"), yearRef(bars, false)));
    }
}

}  // namespace shape_studies_property_test
