/*
 * Checks how an interval is read from text into a unit and a count, how it is written as a code, a
 * label and a section title, and how the interval menu groups such values. Tables of cases drive
 * the two directions, and code() has to read back through parse() to an equal value. The menu test
 * ties the grouped sections to the flat list of Timeframe::all().
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "market/timeframe.h"

using pm::market::IntervalUnit;
using pm::market::Timeframe;

namespace {

struct ParseCase {
    const char* text;
    std::optional<Timeframe> expected;
};

}  // namespace

// A bare number counts minutes and H multiplies by 60, so 4H equals 240. M means months in either
// case. The count must be above zero and fit 64 bits after the multiplication: 9223372036854775807
// passes as ticks, but with H it overflows and gives nullopt. Blanks are dropped at the ends only.
TEST(Timeframe, ParseTable) {
    using U = IntervalUnit;
    const ParseCase cases[] = {
        {"5", Timeframe{U::minute, 5}},
        {"  5\t", Timeframe{U::minute, 5}},
        {"240", Timeframe{U::minute, 240}},
        {"4H", Timeframe{U::minute, 240}},
        {"4h", Timeframe{U::minute, 240}},
        {"1w", Timeframe{U::week, 1}},
        {"15m", Timeframe{U::month, 15}},
        {"15M", Timeframe{U::month, 15}},
        {"10T", Timeframe{U::tick, 10}},
        {"30s", Timeframe{U::second, 30}},
        {"1D", Timeframe{U::day, 1}},
        {"100r", Timeframe{U::range, 100}},
        {"007", Timeframe{U::minute, 7}},
        {"9223372036854775807T", Timeframe{U::tick, 9223372036854775807LL}},
        {"0", std::nullopt},
        {"0D", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"5X", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"5 m", std::nullopt},
        {"5DD", std::nullopt},
        {"D", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"9223372036854775807H", std::nullopt},
        {"\u0665", std::nullopt},  // Arabic-Indic five: not an ASCII digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Timeframe::parse(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// A label is not for reading back: 15 minutes shows as 15m, which parse() takes as 15 months.
// Minutes become hours only in whole hours, so 90 stays 90m and 120 is 2h. A month counts 30 days
// (30 * 86400 = 2592000); ticks and ranges have no fixed time, hence 0.
TEST(Timeframe, TextForms) {
    using U = IntervalUnit;
    struct Case {
        Timeframe tf;
        const char* code;
        const char* label;
        const char* section;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {{U::tick, 10}, "10T", "10T", "Ticks", 0},
        {{U::second, 5}, "5S", "5s", "Seconds", 5},
        {{U::minute, 15}, "15", "15m", "Minutes", 900},
        {{U::minute, 90}, "90", "90m", "Minutes", 5400},
        {{U::minute, 120}, "120", "2h", "Hours", 7200},
        {{U::minute, 240}, "240", "4h", "Hours", 14400},
        {{U::day, 1}, "1D", "D", "Days", 86400},
        {{U::day, 2}, "2D", "2D", "Days", 172800},
        {{U::week, 1}, "1W", "W", "Days", 604800},
        {{U::week, 3}, "3W", "3W", "Days", 1814400},
        {{U::month, 1}, "1M", "M", "Days", 2592000},
        {{U::month, 3}, "3M", "3M", "Days", 7776000},
        {{U::range, 100}, "100R", "100R", "Ranges", 0},
        {{U::tick, 100}, "100T", "100T", "Ticks", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tf.code(), QString::fromLatin1(c.code));
        EXPECT_EQ(c.tf.label(), QString::fromLatin1(c.label));
        EXPECT_EQ(toString(c.tf), c.tf.label());
        EXPECT_EQ(c.tf.section(), QString::fromLatin1(c.section));
        EXPECT_EQ(c.tf.seconds(), c.seconds) << c.code;
        // The code is the stored form: it must read back to the same interval.
        EXPECT_EQ(Timeframe::parse(c.tf.code()), c.tf) << c.code;
    }
}

TEST(Timeframe, MenuTable) {
    const auto& sections = pm::market::intervalSections();
    // Stops on another count, since the loop indexes titles and sizes, which hold six entries.
    ASSERT_EQ(sections.size(), 6u);
    const char* titles[] = {"Ticks", "Seconds", "Minutes", "Hours", "Days", "Ranges"};
    const std::size_t sizes[] = {4, 6, 8, 4, 6, 4};
    std::size_t total = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].title, QString::fromLatin1(titles[i]));
        EXPECT_EQ(sections[i].intervals.size(), sizes[i]);
        for (const auto& tf : sections[i].intervals) {
            EXPECT_EQ(tf.section(), sections[i].title) << tf.code().toStdString();
        }
        total += sizes[i];
    }
    const auto& all = Timeframe::all();
    ASSERT_EQ(all.size(), total);
    EXPECT_EQ(all.front(), (Timeframe{IntervalUnit::tick, 1}));
    // Ticks (4) and seconds (6) come first, so index 10 is the first minute interval.
    EXPECT_EQ(all[10], (Timeframe{IntervalUnit::minute, 1}));
    EXPECT_EQ(all.back(), (Timeframe{IntervalUnit::range, 1000}));
    EXPECT_EQ(&Timeframe::all(), &all);
}

TEST(Timeframe, EqualityAndHash) {
    const Timeframe a{IntervalUnit::minute, 60};
    const Timeframe b = *Timeframe::parse(u"1h");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Timeframe>{}(a), std::hash<Timeframe>{}(b));
    EXPECT_NE(a, (Timeframe{IntervalUnit::second, 60}));
    // The two iterators come from two calls, which works because all() returns the same list; an
    // equal size means no interval is listed twice.
    std::unordered_set<Timeframe> set(Timeframe::all().begin(), Timeframe::all().end());
    EXPECT_EQ(set.size(), Timeframe::all().size());
}
