/*
 * Pins down how saved JSON settings become the typed inputs of a study, and how colours, bar
 * sources and a one-line study behave. A StudyMeta declares the inputs; StudyArgs lays the saved
 * values over its defaults, and typed readers convert, clamp or refuse them when they are read.
 * The stored JSON and the value read can therefore differ, and some tests check both. The last
 * tests turn bars into source values and run a study built from a lambda on the same meta.
 */
#include <gtest/gtest.h>

#include "market/bar_series.h"
#include "market/studies/study.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;

namespace {

StudyMeta lengthAndSourceMeta() {
    return {.id = "t",
            .name = "Test",
            .shortName = "T",
            .inputs = {StudyInput::integer("length", "Length", 9, 1, 5000),
                       StudyInput::source("source", "Source")},
            .plots = {{.key = "ma", .label = "MA"}}};
}

}  // namespace

TEST(StudyArgs, ResolvesSavedInputsAgainstTheMeta) {
    // The stored number is left alone and only integer() converts it, so 20.0 is written back as
    // 20.0. The undeclared foo is dropped, and the absent source appears with its default.
    const StudyArgs args(lengthAndSourceMeta(), Json::parse(R"({"length": 20.0, "foo": 1})"));
    EXPECT_EQ(args.toJson().dump(), R"({"length":20.0,"source":"close"})");
    EXPECT_EQ(args.integer("length"), 20);
    EXPECT_EQ(args.source("source"), StudySource::close);

    // A saved null counts as absent, so the default of 9 applies.
    const StudyArgs nulls(lengthAndSourceMeta(), Json::parse(R"({"length": null})"));
    EXPECT_EQ(nulls.integer("length"), 9);
    EXPECT_EQ(StudyArgs(lengthAndSourceMeta()).toJson().dump(), R"({"length":9,"source":"close"})");
}

TEST(StudyArgs, SourceReaderFallsBackToClose) {
    // Names match by exact case, so HL2 is as unknown as the number 5; both read as close instead
    // of throwing.
    const struct {
        const char* saved;
        StudySource expected;
    } cases[] = {
        {R"({"source": "HL2"})", StudySource::close},
        {R"({"source": 5})", StudySource::close},
        {R"({"source": "hlc3"})", StudySource::hlc3},
        {R"({"source": "hlcc4"})", StudySource::hlcc4},
    };
    for (const auto& c : cases) {
        const StudyArgs args(lengthAndSourceMeta(), Json::parse(c.saved));
        EXPECT_EQ(args.source("source"), c.expected) << c.saved;
        // A key the meta does not declare also reads as close, whereas integer() throws for one.
        EXPECT_EQ(args.source("missing"), StudySource::close);
    }
}

TEST(StudyArgs, TypedReadersCheckTypes) {
    const StudyMeta meta{
        .id = "t",
        .inputs = {StudyInput::integer("n", "N", 1, 1, 10),
                   StudyInput::decimal("d", "D", 2.5, 0, 9), StudyInput::boolean("b", "B", true),
                   StudyInput::choice("c", "C", "EMA", {"SMA", "EMA"}),
                   StudyInput::symbol("s", "S")}};
    StudyArgs args(meta);
    EXPECT_EQ(args.integer("n"), 1);
    EXPECT_EQ(args.decimal("d"), 2.5);
    EXPECT_EQ(args.decimal("n"), 1.0);  // an int widens
    EXPECT_TRUE(args.boolean("b"));
    EXPECT_EQ(args.choice("c"), "EMA");
    EXPECT_EQ(args.symbol("s"), "");

    // Truncated, not rounded: 8 would lie within the range of 1 to 10 too, so the 7 shows which
    // rule applies.
    args.set("n", 7.9);
    EXPECT_EQ(args.integer("n"), 7);

    // A choice is text, and a boolean is not taken as 0 or 1, so the numeric readers refuse both.
    EXPECT_THROW(args.integer("c"), StudyArgError);
    EXPECT_THROW(args.integer("b"), StudyArgError);
    EXPECT_THROW(args.decimal("c"), StudyArgError);
    EXPECT_THROW(args.boolean("n"), StudyArgError);
    EXPECT_THROW(args.choice("n"), StudyArgError);
    EXPECT_THROW(args.integer("nope"), StudyArgError);
    // Unlike a null given to the constructor, one put in through set() is not replaced by the
    // default of 2.5, so the read throws.
    args.set("d", Json());
    EXPECT_THROW(args.decimal("d"), StudyArgError);
}

TEST(StudyArgs, IntegersAreTruncatedAndHeldToTheDeclaredRange) {
    // The bounds are doubles. Those of wide reach beyond int, so its reads stop at the limits of
    // int; those of odd are fractional and leave the whole numbers 2 to 4, so 1 reads as 2 and 9
    // as 4.
    const StudyMeta meta{.id = "t",
                         .inputs = {StudyInput::integer("pct", "Percent", 50, 1, 100),
                                    StudyInput::integer("wide", "Wide", 0, -1e300, 1e300),
                                    StudyInput::integer("odd", "Odd", 3, 1.5, 4.5)}};
    const struct {
        const char* key;
        Json saved;
        int expected;
    } cases[] = {
        {"pct", 2000000000, 100},
        {"pct", 0, 1},
        {"pct", -14.7, 1},
        {"pct", 14.7, 14},
        {"pct", 1e300, 100},
        {"pct", Json::parse("18446744073709551615"), 100},
        {"pct", Json::parse("-9223372036854775808"), 1},
        {"wide", 14.7, 14},
        {"wide", -14.7, -14},
        {"wide", 1e300, std::numeric_limits<int>::max()},
        {"wide", -1e300, std::numeric_limits<int>::min()},
        {"wide", Json::parse("18446744073709551615"), std::numeric_limits<int>::max()},
        {"odd", 1, 2},
        {"odd", 9, 4},
    };
    for (const auto& c : cases) {
        const StudyArgs args(meta, Json{{c.key, c.saved}});
        EXPECT_EQ(args.integer(c.key), c.expected) << c.key << " " << c.saved.dump();
        // The saved value itself is kept as it was: layouts round-trip unchanged.
        EXPECT_EQ(args.toJson().at(c.key), c.saved) << c.key;
    }
}

TEST(StudyArgs, KeepsTheVisibleRange) {
    const StudyArgs args(lengthAndSourceMeta(), Json::object(), 3, 10);
    EXPECT_EQ(args.visibleFrom(), 3);
    EXPECT_EQ(args.visibleTo(), 10);
    // Without a range the bound is an empty optional, which can be told from bar 0.
    EXPECT_FALSE(StudyArgs(lengthAndSourceMeta()).visibleFrom().has_value());
}

TEST(WithAlpha, RoundsHalfAwayAndClamps) {
    // The new alpha replaces the colour's own: 0.05 * 255 = 12.75 gives 13, or 0x0D, and 0.1 * 255
    // = 25.5 gives 26, or 0x1A. Opacities out of range stop at 0 and 255, and NaN counts as 0.
    EXPECT_EQ(withAlpha(0xFF2196F3, 0.05), 0x0D2196F3u);
    EXPECT_EQ(withAlpha(0xFF089981, 0.5), 0x80089981u);
    EXPECT_EQ(withAlpha(0xFF089981, 0.1), 0x1A089981u);
    EXPECT_EQ(withAlpha(0x12345678, -0.2), 0x00345678u);
    EXPECT_EQ(withAlpha(0x12345678, 2.0), 0xFF345678u);
    EXPECT_EQ(withAlpha(0x12345678, NaN), 0x00345678u);
    EXPECT_EQ(withAlpha(0x12345678, 1.0 / 255 * 0.5), 0x01345678u);  // 0.5 rounds up
}

TEST(StudySource, ValuesPerBar) {
    TestBars bars;
    // With open 9, high 12, low 8 and close 11, hlcc4 counts the close twice: (12 + 8 + 11 + 11) /
    // 4 = 10.5.
    bars.add(9, 12, 8, 11, 5);
    const BarColumns cols = bars.columns();
    const struct {
        StudySource source;
        double expected;
    } cases[] = {{StudySource::close, 11}, {StudySource::open, 9},    {StudySource::high, 12},
                 {StudySource::low, 8},    {StudySource::hl2, 10},    {StudySource::hlc3, 31.0 / 3},
                 {StudySource::ohlc4, 10}, {StudySource::hlcc4, 10.5}};
    for (const auto& c : cases) {
        std::vector<double> storage;
        const auto values = sourceOf(c.source, cols, storage);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_DOUBLE_EQ(values[0], c.expected) << sourceName(c.source);
        EXPECT_EQ(sourceFromName(sourceName(c.source)), c.source);
    }
    std::vector<double> storage;
    EXPECT_EQ(sourceOf(StudySource::close, cols, storage).data(), bars.close.data());  // a view
    EXPECT_TRUE(sourceValues(StudySource::hlcc4, TestBars().columns()).empty());
    EXPECT_EQ(sourceLabel(StudySource::ohlc4), "OHLC4");
}

TEST(Study, LineStudyPutsItsLineUnderTheFirstPlot) {
    const StudyPtr study =
        lineStudy(lengthAndSourceMeta(), [](const BarColumns& bars, const StudyArgs& a) {
            // The default length of 9 becomes the value of each bar, so the two bars below give
            // {9, 9} under ma, the key of the first plot.
            return std::vector<double>(bars.size(), a.integer("length"));
        });
    BarSeries series;
    series.append(1000, {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 3});
    series.append(2000, {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 3});
    const StudyOutput out = study->compute(series, StudyArgs(study->meta()));
    ASSERT_EQ(out.values.size(), 1u);
    EXPECT_EQ(out.values.at("ma"), (std::vector<double>{9, 9}));
    EXPECT_TRUE(out.colors.empty());
    EXPECT_EQ(columnsOf(series).timeMs(1), 2000);
}
