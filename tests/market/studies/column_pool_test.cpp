// The pool of spare columns: storage handed back is handed out again, within its bounds, and a
// study recomputed on the arrays of its last run gives the same values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "market/studies/column_pool.h"
#include "market/studies/study_registry.h"
#include "market/studies/ta.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;

namespace {

// Bit for bit, NaN included.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TestBars walkBars(int n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 1);
    TestBars bars;
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        price += step(rng);
        const double c = i % 97 == 13 ? NaN : price;
        bars.add(open, std::max(open, price) + 0.5, std::min(open, price) - 0.5, c, 1000 + i % 50);
    }
    return bars;
}

}  // namespace

TEST(ColumnPool, HandsGivenStorageOutAgainFilled) {
    ColumnPool pool;
    std::vector<double> first = pool.take(1000, NaN);
    EXPECT_EQ(pool.freshCount(), 1u);
    const double* storage = first.data();
    first[5] = 3;
    pool.give(std::move(first));
    EXPECT_EQ(pool.spareCount(), 1u);

    const std::vector<double> again = pool.take(1010, 1.5);  // within the room left for growth
    EXPECT_EQ(again.data(), storage);
    EXPECT_EQ(again, std::vector<double>(1010, 1.5));
    EXPECT_EQ(pool.spareCount(), 0u);
    EXPECT_EQ(pool.freshCount(), 1u);

    const std::vector<double> larger = pool.take(5000, 0.0);
    EXPECT_EQ(pool.freshCount(), 2u);
    EXPECT_EQ(larger.size(), 5000u);

    pool.give(std::vector<double>(again));
    const std::vector<double> blank = pool.takeBlank(700);  // for a caller that writes it all
    EXPECT_EQ(blank.size(), 700u);
    EXPECT_EQ(pool.freshCount(), 2u);
}

TEST(ColumnPool, TakesTheSmallestSpareThatFits) {
    ColumnPool pool;
    std::vector<double> small = pool.take(100, 0.0);
    std::vector<double> large = pool.take(10'000, 0.0);
    const double* smallStorage = small.data();
    const double* largeStorage = large.data();
    pool.give(std::move(large));
    pool.give(std::move(small));
    EXPECT_EQ(pool.take(50, 0.0).data(), smallStorage);
    EXPECT_EQ(pool.take(50, 0.0).data(), largeStorage);
}

TEST(ColumnPool, KeepsAtMostItsBoundAndPrefersLargerColumns) {
    ColumnPool pool;
    for (std::size_t k = 0; k < ColumnPool::kMaxSpare + 8; ++k) {
        pool.give(std::vector<double>(10 + k));
    }
    EXPECT_EQ(pool.spareCount(), ColumnPool::kMaxSpare);
    // The smallest made way: a column of the largest length is still there.
    const std::size_t fresh = pool.freshCount();
    (void)pool.take(10 + ColumnPool::kMaxSpare + 7, 0.0);
    EXPECT_EQ(pool.freshCount(), fresh);

    pool.give(std::vector<double>());  // no storage: nothing kept
    EXPECT_EQ(pool.spareCount(), ColumnPool::kMaxSpare - 1);
    pool.give(std::vector<double>(ColumnPool::kMaxSpareValues + 1));  // over the value bound
    EXPECT_EQ(pool.spareCount(), ColumnPool::kMaxSpare - 1);
    pool.clear();
    EXPECT_EQ(pool.spareCount(), 0u);
}

// A chart recomputing a study gives the last output back first: the run fills those arrays
// instead of fresh ones and gives the same values, bit for bit.
TEST(ColumnPool, RepeatedStudyRunsReuseTheirOutputsWithTheSameValues) {
    const TestBars bars = walkBars(3000);
    const char* ids[] = {"bb",     "bbw",  "bbpb",  "macd",  "hma",  "sma",      "rci",
                         "crsi",   "uo",   "stoch", "ao",    "vwma", "ichimoku", "fisher",
                         "cks",    "lsma", "stdev", "willr", "chop", "chopzone", "trendstrength",
                         "lrslope"};
    ColumnPool& pool = ColumnPool::local();
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        const StudyPtr study = studyById(id);
        ASSERT_NE(study, nullptr);
        const StudyArgs args(study->meta());
        pool.clear();
        const std::size_t before = pool.freshCount();
        StudyOutput first = study->compute(bars.columns(), args);
        const std::size_t firstFresh = pool.freshCount() - before;
        const StudyOutput expected = first;
        const std::size_t outputs = first.values.size();
        pool.give(std::move(first));

        const std::size_t between = pool.freshCount();
        const StudyOutput second = study->compute(bars.columns(), args);
        EXPECT_LE(pool.freshCount() - between + outputs, firstFresh);
        ASSERT_EQ(second.values.size(), expected.values.size());
        for (const auto& [key, values] : expected.values) {
            EXPECT_TRUE(sameBits(second.values.at(key), values)) << key;
        }
    }
    pool.clear();
}

// The functions that fill only their warm-up (or the bars without a window) with NaN write every
// other bar: a run on spare columns full of another value gives the bits of a run on fresh ones,
// for every length.
TEST(ColumnPool, ColumnsFilledOnlyInTheirWarmUpHoldNothingOfTheirLastUse) {
    const TestBars bars = walkBars(3000);
    const BarColumns b = bars.columns();
    using Columns = std::vector<std::vector<double>>;
    using Compute = std::function<Columns(int)>;
    // Every line of a study, with the length input (if any) at n or its least.
    const auto studyColumns = [&](const char* id, const char* key, int least) -> Compute {
        return [&b, id, key, least](int n) {
            const StudyPtr study = studyById(id);
            nlohmann::ordered_json saved = nlohmann::ordered_json::object();
            if (*key != 0) {
                saved[key] = std::max(n, least);
            }
            StudyOutput out = study->compute(b, StudyArgs(study->meta(), saved));
            Columns lines;
            for (auto& [plot, values] : out.values) {
                lines.push_back(std::move(values));
            }
            return lines;
        };
    };
    const std::pair<const char*, Compute> cases[] = {
        {"highest", [&](int n) { return Columns{ta::highest(b.high, n)}; }},
        {"lowest", [&](int n) { return Columns{ta::lowest(b.low, n)}; }},
        {"highestAndLowest",
         [&](int n) {
             ta::Range r = ta::highestAndLowest(b.high, b.low, n);
             return Columns{r.highest.release(), r.lowest.release()};
         }},
        {"shift", [&](int n) { return Columns{ta::shift(b.close, n)}; }},
        {"change", [&](int n) { return Columns{ta::change(b.close, n)}; }},
        {"swma", [&](int) { return Columns{ta::swma(b.close)}; }},
        {"wma", [&](int n) { return Columns{ta::wma(b.close, n)}; }},
        {"linreg", [&](int n) { return Columns{ta::linreg(b.close, n, 2)}; }},
        {"linregSlope", [&](int n) { return Columns{ta::linregSlope(b.close, n)}; }},
        {"vortex", studyColumns("vortex", "length", 2)},
        {"stoch", studyColumns("stoch", "periodK", 1)},
        {"roc", studyColumns("roc", "length", 1)},
        {"willr", studyColumns("willr", "length", 1)},
        {"tsi", studyColumns("tsi", "long", 1)},
        {"bop", studyColumns("bop", "", 1)},
        {"ichimoku", studyColumns("ichimoku", "conversion", 1)},
    };
    ColumnPool& pool = ColumnPool::local();
    for (const auto& [name, compute] : cases) {
        for (const int n : {-1, 0, 1, 2, 3, 20, 40, 300, 2999, 3000, 3001}) {
            SCOPED_TRACE(::testing::Message() << name << " length " << n);
            pool.clear();
            const Columns fresh = compute(n);
            for (int k = 0; k < 8; ++k) {
                pool.give(std::vector<double>(3100, 12345.0));
            }
            const Columns reused = compute(n);
            ASSERT_EQ(reused.size(), fresh.size());
            for (std::size_t k = 0; k < fresh.size(); ++k) {
                EXPECT_TRUE(sameBits(reused[k], fresh[k])) << k;
            }
        }
    }
    pool.clear();
}
