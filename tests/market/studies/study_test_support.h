#pragma once

// Bars built from plain columns for study tests, and comparisons that treat NaN as "no value".

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "market/studies/study.h"

namespace pm::market::testing {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

// Owns the columns that a BarColumns view points into.
struct TestBars {
    std::vector<double> times, open, high, low, close, volume;

    std::size_t size() const { return close.size(); }
    BarColumns columns() const { return {times, open, high, low, close, volume}; }

    // One bar per close; open = high = low = close, volume 1, one minute apart.
    static TestBars fromCloses(const std::vector<double>& closes) {
        TestBars b;
        for (std::size_t i = 0; i < closes.size(); ++i) {
            b.add(closes[i], closes[i], closes[i], closes[i], 1.0);
        }
        return b;
    }

    // Appends a bar one minute after the last one.
    TestBars& add(double o, double h, double l, double c, double v) {
        times.push_back(times.empty() ? 0.0 : times.back() + 60'000.0);
        open.push_back(o);
        high.push_back(h);
        low.push_back(l);
        close.push_back(c);
        volume.push_back(v);
        return *this;
    }
};

// Equal element by element, NaN matching NaN, within a relative tolerance.
inline ::testing::AssertionResult seriesNear(const std::vector<double>& actual,
                                             const std::vector<double>& expected,
                                             double tolerance = 1e-9) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "length " << actual.size() << ", expected " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double a = actual[i];
        const double e = expected[i];
        if (std::isnan(e) || std::isnan(a)) {
            if (std::isnan(e) != std::isnan(a)) {
                return ::testing::AssertionFailure()
                       << "at " << i << ": " << a << ", expected " << e;
            }
            continue;
        }
        if (std::fabs(a - e) > tolerance * std::max(1.0, std::fabs(e))) {
            return ::testing::AssertionFailure() << "at " << i << ": " << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

// The same bits element by element (any NaN matching any NaN): for kernels that must give
// exactly the values of their definition's plain steps.
inline ::testing::AssertionResult bitIdentical(const std::vector<double>& actual,
                                               const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "length " << actual.size() << ", expected " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool bothNaN = std::isnan(actual[i]) && std::isnan(expected[i]);
        if (!bothNaN &&
            std::bit_cast<std::uint64_t>(actual[i]) != std::bit_cast<std::uint64_t>(expected[i])) {
            return ::testing::AssertionFailure()
                   << "at " << i << ": " << actual[i] << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The study with this id in a family list; fails the test when there is none.
inline const Study& studyIn(const StudyList& list, std::string_view id) {
    for (const StudyPtr& study : list) {
        if (study->meta().id == id) {
            return *study;
        }
    }
    ADD_FAILURE() << "no study " << id;
    throw std::runtime_error("no study");
}

// Runs the study over the bars with the saved inputs (defaults for the rest).
inline StudyOutput run(const Study& study, const TestBars& bars,
                       const nlohmann::ordered_json& saved = nlohmann::ordered_json::object()) {
    return study.compute(bars.columns(), StudyArgs(study.meta(), saved));
}

// Index of the first non-NaN value, or -1.
inline int firstValue(const std::vector<double>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isnan(values[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace pm::market::testing
