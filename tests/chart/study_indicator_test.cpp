/*
 * Checks how study indicators are saved, restored, computed into frames and described in the
 * legend. Saved forms are compared as exact JSON text, so a changed key order or number format
 * fails as surely as a lost field. Restoring goes either through fromParams, which returns null
 * for an unknown study, or through the registry's builder, which throws. The frame tests use a
 * small made-up study whose outputs are fixed numbers, so that each expected colour, width and
 * offset can be traced by hand. The tests share no state: each one makes its own indicators and
 * bars.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "chart/chart_format.h"
#include "chart/chart_strings.h"
#include "chart/chart_theme.h"
#include "chart/study_indicator.h"
#include "core/errors.h"
#include "market/bar_series.h"
#include "market/studies/study_registry.h"

using namespace pm::chart;
using pm::core::Json;
using pm::core::parseJson;
using pm::core::writeJson;
using pm::market::BarSeries;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace study_indicator_test {

namespace {

// Comparing the written text instead of two Json values also pins key order and number form, such
// as 30.0 against 30.
std::string text(const Json& json) {
    return writeJson(json);
}

// A rising wave without randomness, so each run sees the same prices. Bar 0 closes at 100 and has
// open 99.5, high 101, low 99 and volume 10; high and low lie one either side of the close, so
// they enclose the open too.
BarSeries bars(int count) {
    BarSeries s;
    for (int i = 0; i < count; ++i) {
        const double c = 100 + std::sin(i * 0.3) * 5 + i * 0.1;
        s.append(1'700'000'000'000 + i * 60'000,
                 {.open = c - 0.5, .high = c + 1, .low = c - 1, .close = c, .volume = 10.0 + i});
    }
    return s;
}

// A study with three plots (one of them never computed), a band and a fill, for exact frames.
pm::market::StudyPtr testStudy() {
    using namespace pm::market;
    // Holds one input of each kind the legend and params tests need. Plot "b" is hidden by the
    // study itself, so tests can tell the study's default from a user's override, and "missing" is
    // declared here but gets no values below.
    StudyMeta meta{.id = "probe",
                   .name = "Probe Study",
                   .shortName = "PRB",
                   .inputs = {StudyInput::integer("length", "Length", 14, 1, 100),
                              StudyInput::decimal("mult", "Mult", 0.5, 0, 10),
                              StudyInput::boolean("flag", "Flag", true),
                              StudyInput::source("source", "Source", StudySource::hl2),
                              StudyInput::choice("mode", "Mode", "Fast", {"Fast", "Slow"}),
                              StudyInput::symbol("symbol", "Symbol")},
                   .plots = {{.key = "a", .label = "A", .color = 0xFF0000FF, .palette = {1, 2, 3}},
                             {.key = "missing", .label = "M"},
                             {.key = "b", .label = "B", .visible = false, .color = 0xFF00FF00}},
                   .bands = {{.key = "top", .label = "Top", .value = 70, .color = 0xFF111111}},
                   .fills = {{.from = "a", .to = "b", .color = 0x33000000, .palette = {7, 8}}},
                   .range = std::make_pair(0.0, 100.0)};
    // The values fill one entry per bar, but the colour indices are fixed at four, which is why
    // the frame tests use bars(4). Index 5 lies beyond the three palette entries of "a" on
    // purpose. The fill's colours are keyed "a|b", its from and to plots joined by a bar.
    return fnStudy(std::move(meta), [](const BarColumns& b, const StudyArgs&) {
        StudyOutput out;
        out.values["a"] = std::vector<double>(b.size(), 1.0);
        out.values["b"] = std::vector<double>(b.size(), 2.0);
        out.colors["a"] = std::vector<std::uint8_t>{0, 1, 2, 5};
        out.offsets["b"] = 3;
        out.fillColors["a|b"] = std::vector<std::uint8_t>{1, 0};
        out.segments.push_back({.fromIndex = 1, .toIndex = 2, .text = "POC"});
        return out;
    });
}

// Makes a new study and indicator on each call, so an override given in one test cannot reach
// another. The uid is fixed because the saved text includes it.
StudyIndicatorPtr probe(StudyIndicator::Options options = {}) {
    return std::make_shared<StudyIndicator>(testStudy(), false, QStringLiteral("probe#1"),
                                            std::move(options));
}

// PlotStyles is filled entry by entry; if a key is listed twice, the later entry wins.
PlotStyles plots(std::initializer_list<std::pair<std::string, PlotStyleOverride>> entries) {
    PlotStyles map;
    for (const auto& [key, value] : entries) {
        map.insertOrAssign(key, value);
    }
    return map;
}

}  // namespace

// --- Params ---

TEST(StudyIndicatorParams, SavedFormsAreExact) {
    // The inputs were never set here, yet they are written with their declared defaults. "hidden"
    // is left out while false, whereas "strip" is written for volume even when false.
    const auto volume = StudyIndicator::volume();
    EXPECT_EQ(text(volume->params()),
              R"({"type":"study","study":"vol","uid":"vol#1","inputs":{"maLength":20,)"
              R"("prevClose":false},"strip":false})");

    // Works on a copy: the check after this one copies from `volume` again and finds neither
    // "hidden" nor "stripPct", so hiding the copy left the source alone.
    auto strip = volume->copyWith(true, {.stripFraction = 0.25});
    strip->setHidden(true);
    EXPECT_EQ(text(strip->params()),
              R"({"type":"study","study":"vol","uid":"vol#1","inputs":{"maLength":20,)"
              R"("prevClose":false},"hidden":true,"strip":true,"stripPct":0.25})");
    EXPECT_EQ(text(volume->copyWith(true)->params()),
              R"({"type":"study","study":"vol","uid":"vol#1","inputs":{"maLength":20,)"
              R"("prevClose":false},"strip":true})");

    // Another study never writes "strip"; an undeclared input is kept but not written.
    const auto other = probe({.inputs = parseJson(R"({"length":9,"extra":1})")});
    // The extra key survives in inputs() but not in params(), which writes the declared inputs in
    // their declared order and fills those not given, such as "mult", from the defaults.
    EXPECT_EQ(other->inputs()["extra"], 1);
    EXPECT_EQ(text(other->params()),
              R"({"type":"study","study":"probe","uid":"probe#1","inputs":{"length":9,)"
              R"("mult":0.5,"flag":true,"source":"hl2","mode":"Fast","symbol":""}})");
}

TEST(StudyIndicatorParams, OverridesWriteOnlyWhatIsSet) {
    // Unset and false are different states: an explicit false has to be written, or the plot would
    // go back to the study's default on loading.
    EXPECT_EQ(text(PlotStyleOverride{.visible = false}.toJson()), R"({"visible":false})");
    // Colours are saved as unsigned decimal numbers: 0xFF2962FF becomes 4280902399. Read as a
    // signed 32-bit value it would come out negative.
    EXPECT_EQ(text(PlotStyleOverride{.color = 0xFF2962FF,
                                     .color2 = 1,
                                     .width = 2.5,
                                     .visible = true,
                                     .style = pm::market::PlotStyle::stepLine}
                       .toJson()),
              R"({"color":4280902399,"color2":1,"width":2.5,"visible":true,"style":"stepLine"})");
    EXPECT_EQ(text(BandStyleOverride{.value = 30, .color = 0x80FFFFFF, .visible = false}.toJson()),
              R"({"value":30.0,"color":2164260863,"visible":false})");

    // A style that is unknown or not a string is read as unset instead of failing, unlike a colour
    // or width of the wrong type, which throws.
    const auto unknown = PlotStyleOverride::fromJson(parseJson(R"({"style":"zigzag"})"));
    EXPECT_FALSE(unknown.style);
    EXPECT_FALSE(PlotStyleOverride::fromJson(parseJson(R"({"style":3})")).style);
    // The fraction is cut off, not rounded: 4280902399.7 gives 0xFF2962FF, where rounding up would
    // give 0xFF296300.
    EXPECT_EQ(PlotStyleOverride::fromJson(parseJson(R"({"color":4280902399.7})")).color,
              0xFF2962FFu);
}

TEST(StudyIndicatorParams, RoundTripKeepsEverything) {
    BandStyles bands;
    bands.insertOrAssign("x", {.color = 0xFF000000});
    // The strip flag has to be true here, since the fraction 0.3 is not written for a volume study
    // outside the strip.
    const auto original = std::make_shared<StudyIndicator>(
        pm::market::studyById("vol"), true, "vol#2",
        StudyIndicator::Options{.bandStyles = bands,
                                .hidden = true,
                                .inputs = parseJson(R"({"maLength":9})"),
                                .plotStyles = plots({{"vol", {.color2 = 5}}, {"ma", {.width = 2}}}),
                                .stripFraction = 0.3});
    const auto back = StudyIndicator::fromParams(original->params());
    ASSERT_TRUE(back);
    // Saving the restored indicator must reproduce the text character for character, so loading
    // and saving again leaves a stored layout unchanged.
    EXPECT_EQ(text(back->params()), text(original->params()));
    EXPECT_TRUE(back->hidden());

    // "stripPct" with "strip" false is read but not written again.
    const auto volume = StudyIndicator::fromParams(
        parseJson(R"({"type":"study","study":"vol","uid":"vol#4","strip":false,"stripPct":0.3})"));
    // The fraction stays available on the indicator while it sits in its own pane; params() omits
    // it because it applies only to the strip.
    EXPECT_DOUBLE_EQ(volume->stripFraction(), 0.3);
    EXPECT_FALSE(volume->params().contains("stripPct"));
    // A strip request of another study is dropped.
    const auto rsi = StudyIndicator::fromParams(
        parseJson(R"({"type":"study","study":"rsi","uid":"rsi#1","strip":true})"));
    ASSERT_TRUE(rsi);
    // Dropping the flag, not rejecting the params, lets the study still load; it then takes its
    // usual subpane.
    EXPECT_FALSE(rsi->strip());
    EXPECT_EQ(rsi->placement(), IndicatorPlacement::subpane);
}

TEST(StudyIndicatorParams, WrongTypesFailWithNothingBuilt) {
    // Each entry has a single fault. Numbers do not pass for booleans ("strip":1, "visible":0),
    // nor numeric strings for numbers ("period":"20"), and a moving average without its period
    // fails as well.
    const char* cases[] = {
        R"({"type":"study","study":5})",
        R"({"type":"study","study":"vol","uid":7})",
        R"({"type":"study","study":"vol","hidden":"yes"})",
        R"({"type":"study","study":"vol","strip":1})",
        R"({"type":"study","study":"vol","stripPct":"0.2"})",
        R"({"type":"study","study":"vol","plots":{"vol":{"color":"red"}}})",
        R"({"type":"study","study":"vol","plots":{"vol":{"color2":true}}})",
        R"({"type":"study","study":"vol","plots":{"vol":{"width":"2"}}})",
        R"({"type":"study","study":"vol","plots":{"vol":{"visible":0}}})",
        R"({"type":"study","study":"vol","bands":{"x":{"value":"1"}}})",
        R"({"type":"study","study":"vol","bands":{"x":{"color":[]}}})",
        R"({"type":"study","study":"vol","bands":{"x":{"visible":"no"}}})",
        R"({"type":"sma","period":"20"})",
        R"({"type":"ema"})",
        R"({"type":"rsi","period":14,"hidden":1})",
    };
    // The builder is chosen by "type" alone, so it is found even though the params are bad; the
    // error comes when it runs. The assertion stops the test before a null builder is
    // dereferenced.
    for (const char* params : cases) {
        const Json json = parseJson(params);
        const auto* builder = IndicatorRegistry::builderFor(json);
        ASSERT_NE(builder, nullptr) << params;
        EXPECT_THROW((*builder)(json, {}), pm::core::JsonFormatError) << params;
    }
}

TEST(StudyIndicatorParams, BuildersAndUids) {
    const Json unknown = parseJson(R"({"type":"study","study":"nope"})");
    EXPECT_EQ(StudyIndicator::fromParams(unknown), nullptr);
    // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
    // study that was not found. FAIL() is reached only if the builder returns normally.
    try {
        (*IndicatorRegistry::builderFor(unknown))(unknown, {});
        FAIL() << "expected an argument error";
    } catch (const pm::core::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "unknown study: nope");
    }
    // "macd" is a study's id, not an indicator type, so it has no builder of its own; it would be
    // saved as type "study". Params that are not an object also give null instead of an error.
    EXPECT_EQ(IndicatorRegistry::builderFor(parseJson(R"({"type":"macd"})")), nullptr);
    EXPECT_EQ(IndicatorRegistry::builderFor(parseJson(R"([1])")), nullptr);

    // Without a saved uid the first free number is taken: vol#1, or vol#2 when vol#1 is in use. A
    // saved uid that is already in use is replaced in the same way, so two indicators never share
    // one after loading.
    const Json noUid = parseJson(R"({"type":"study","study":"vol"})");
    EXPECT_EQ(StudyIndicator::fromParams(noUid)->uid(), "vol#1");
    EXPECT_EQ(StudyIndicator::fromParams(noUid, {.idsInUse = {"vol#1"}})->uid(), "vol#2");
    const Json taken = parseJson(R"({"type":"study","study":"vol","uid":"vol#1"})");
    EXPECT_EQ(StudyIndicator::fromParams(taken, {.idsInUse = {"vol#1", "vol#2"}})->uid(), "vol#3");

    const auto macd = pm::market::studyById("macd");
    ASSERT_TRUE(macd);
    // Numbering fills gaps and counts per study: with macd#1 and macd#3 taken the result is
    // macd#2, and vol#1 plays no part.
    EXPECT_EQ(nextStudyUid(*macd, {"vol#1", "macd#1", "macd#3"}), "macd#2");

    SmaIndicator sma(20);
    sma.setHidden(true);
    EXPECT_EQ(text(sma.params()), R"({"type":"sma","period":20,"hidden":true})");
    const auto back = (*IndicatorRegistry::builderFor(sma.params()))(sma.params(), {});
    EXPECT_EQ(back->id(), "sma(20)");
    EXPECT_TRUE(back->hidden());
    // A fractional period is cut to a whole number, 9.9 to 9, which also shows in the id.
    const Json fractional = parseJson(R"({"type":"ema","period":9.9})");
    EXPECT_EQ((*IndicatorRegistry::builderFor(fractional))(fractional, {})->id(), "ema(9)");
}

TEST(BuiltInIndicators, NamesAndPlots) {
    // Pairs an indicator with what its one plot must carry; the label is expected on both the
    // indicator and the plot.
    struct Case {
        std::shared_ptr<Indicator> indicator;
        const char* id;
        const char* label;
        IndicatorPlacement placement;
        PlotColorRole role;
    };
    const Case cases[] = {
        {std::make_shared<SmaIndicator>(20), "sma(20)", "SMA 20", IndicatorPlacement::overlay,
         PlotColorRole::maFast},
        {std::make_shared<EmaIndicator>(50), "ema(50)", "EMA 50", IndicatorPlacement::overlay,
         PlotColorRole::maSlow},
        {std::make_shared<RsiIndicator>(14), "rsi(14)", "RSI 14", IndicatorPlacement::subpane,
         PlotColorRole::rsi},
    };
    const BarSeries series = bars(30);
    for (const Case& c : cases) {
        EXPECT_EQ(c.indicator->id(), c.id);
        EXPECT_EQ(c.indicator->label(), c.label);
        EXPECT_EQ(c.indicator->placement(), c.placement);
        const auto frame = c.indicator->computeFrame(series, 0, nullptr, {}, {});
        // Asserted, not expected, because plots[0] below would be out of bounds on an empty frame.
        ASSERT_EQ(frame->plots.size(), 1u);
        const LinePlot& plot = frame->plots[0];
        EXPECT_EQ(plot.role, c.role);
        EXPECT_EQ(plot.width, 1.4);
        EXPECT_EQ(plot.key, "");
        EXPECT_EQ(plot.label, c.label);
        // No colour of its own: the role stands in for it, so the line follows the theme when that
        // changes.
        EXPECT_FALSE(plot.color);
        EXPECT_TRUE(plot.visible);
        // One value per bar, including the bars before the period is full, so an index into the
        // values is also a bar index.
        EXPECT_EQ(plot.values->size(), 30u);
        EXPECT_TRUE(frame->bands.empty() && frame->fills.empty() && !frame->range);
    }
}

// An update may continue from the previous plot, but here that plot holds moving average values.
// Continuing from them would give wrong numbers, so the update at bar 39 has to match a full
// computation on each of the 40 bars.
TEST(BuiltInIndicators, RsiRestartsWhenThePreviousPlotIsNotRsi) {
    const BarSeries series = bars(40);
    RsiIndicator rsi(14);
    const auto sma = SmaIndicator(5).compute(series);
    const auto fresh = rsi.update(series, sma, 39);
    const auto full = rsi.compute(series);
    ASSERT_TRUE(fresh[0].carry);
    for (int i = 0; i < 40; ++i) {
        const double a = (*fresh[0].values)[i], b = (*full[0].values)[i];
        // NaN never equals itself, so bars without a value need their own test; the others must
        // match exactly, with no tolerance.
        EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << i;
    }
}

// --- Frames ---

TEST(StudyIndicatorFrame, PlotsBandsFillsAndVisibility) {
    const BarSeries series = bars(4);
    const auto frame =
        probe({.plotStyles =
                   plots({{"a", {.color = 0x00FF0000, .visible = true}}, {"b", {.width = 3}}})})
            ->computeFrame(series, 0, nullptr, {}, {});
    ASSERT_EQ(frame->plots.size(), 2u);  // "missing" has no values
    const LinePlot& a = frame->plots[0];
    EXPECT_EQ(a.key, "a");
    EXPECT_EQ(a.color, 0x00FF0000u);
    EXPECT_FALSE(a.visible);  // alpha 0 hides despite visible
    EXPECT_EQ(a.role, PlotColorRole::custom);
    const LinePlot& b = frame->plots[1];
    EXPECT_FALSE(b.visible);  // the study's own plot is hidden
    // The width comes from the user's override, while the offset of 3 comes from the study's
    // output.
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.offset, 3);
    ASSERT_EQ(frame->bands.size(), 1u);
    EXPECT_EQ(frame->bands[0].value, 70);
    EXPECT_TRUE(frame->bands[0].visible);
    ASSERT_EQ(frame->fills.size(), 1u);
    // Indices {1, 0} into the fill's palette {7, 8} give {8, 7}.
    EXPECT_EQ(*frame->fills[0].colors, (std::vector<Argb>{8, 7}));
    EXPECT_EQ(frame->segments.size(), 1u);
    EXPECT_EQ(frame->range, std::make_pair(0.0, 100.0));

    // The user's visible flag wins over the study's hidden default for "b", while "a", without an
    // override, keeps the visible default.
    const auto shown = probe({.plotStyles = plots({{"b", {.visible = true}}})})
                           ->computeFrame(series, 0, nullptr, {}, {});
    EXPECT_TRUE(shown->plots[0].visible);
    EXPECT_TRUE(shown->plots[1].visible);
    BandStyles bandStyles;
    // A hidden band stays in the frame with its flag off, so its overridden value can still be
    // read there.
    bandStyles.insertOrAssign("top", {.value = 80, .visible = false});
    const auto banded = probe({.bandStyles = bandStyles})->computeFrame(series, 0, nullptr, {}, {});
    EXPECT_EQ(banded->bands[0].value, 80);
    EXPECT_FALSE(banded->bands[0].visible);
}

TEST(StudyIndicatorFrame, PaletteColours) {
    const std::vector<Argb> palette{0xA, 0xB, 0xC};
    const std::vector<std::uint8_t> indices{0, 1, 2, 5};
    // The two colours replace entries 0 and 1, entry 2 still comes from the palette, and index 5,
    // beyond its end, becomes 0. Without the colours, below, the palette is used as it is.
    EXPECT_EQ(StudyIndicator::paint(indices, palette, 0xF1, 0xF2),
              (std::vector<Argb>{0xF1, 0xF2, 0xC, 0}));
    EXPECT_EQ(StudyIndicator::paint(indices, palette, {}, {}),
              (std::vector<Argb>{0xA, 0xB, 0xC, 0}));

    // In a frame the user's colour replaces entry 0 only when set.
    const BarSeries series = bars(4);
    // The study's own colour for "a", 0xFF0000FF, does not replace palette entry 0; that is left
    // to a colour set by the user.
    const auto plain = probe()->computeFrame(series, 0, nullptr, {}, {});
    EXPECT_EQ(*plain->plots[0].colors, (std::vector<Argb>{1, 2, 3, 0}));
    const auto user = probe({.plotStyles = plots({{"a", {.color = 0xFF000001, .color2 = 9}}})})
                          ->computeFrame(series, 0, nullptr, {}, {});
    EXPECT_EQ(*user->plots[0].colors, (std::vector<Argb>{0xFF000001, 9, 3, 0}));

    const ChartTheme& theme = *ChartTheme::defaults();
    const LinePlot& p = plain->plots[0];
    EXPECT_EQ(p.colorAt(3, theme), std::nullopt);  // 0: not drawn
    EXPECT_EQ(p.colorAt(9, theme), 0xFF0000FFu);   // outside: the plot colour
    // A label needs some colour even where the line is not drawn, so the 0 at bar 3 falls back to
    // the plot's colour.
    EXPECT_EQ(p.labelColorAt(3, theme), 0xFF0000FFu);
    LinePlot roleOnly{.role = PlotColorRole::rsi};
    EXPECT_EQ(roleOnly.colorAt(0, theme), theme.plotRsi);
    // Label colours follow the same rule: 5 is used as given, while 0 falls back, here to the
    // theme's colour for the role.
    roleOnly.labelColors = std::make_shared<const std::vector<Argb>>(std::vector<Argb>{0, 5});
    EXPECT_EQ(roleOnly.labelColorAt(1, theme), 5u);
    EXPECT_EQ(roleOnly.labelColorAt(0, theme), theme.plotRsi);
}

TEST(StudyIndicatorLegend, InputsAndNotes) {
    auto commaFormat = std::make_shared<ChartFormat>();
    commaFormat->decimal = QStringLiteral(",");
    commaFormat->group = QStringLiteral(".");
    const auto& strings = *ChartStrings::defaults();
    // The boolean and the empty symbol are left out of the legend. The decimal sign comes from the
    // format, so 0.5 becomes 0,5 with the second one.
    EXPECT_EQ(probe()->legendInputs(*ChartFormat::defaults(), strings), "14 0.5 hl2 Fast");
    EXPECT_EQ(probe()->legendInputs(*commaFormat, strings), "14 0,5 hl2 Fast");
    const auto saved = probe(
        {.inputs = parseJson(R"({"length":14.0,"mult":14.0,"source":"weird","symbol":"ABC"})")});
    // The whole-number input shows its saved form, 14.0, while the decimal one is formatted to 14.
    // An unknown source reads as close, not as the declared default hl2, and the missing mode
    // takes its default.
    EXPECT_EQ(saved->legendInputs(*ChartFormat::defaults(), strings), "14.0 14 close Fast ABC");

    EXPECT_EQ(probe()->legendNote(), std::nullopt);
    // Picked by need, not by id, so the test does not depend on a particular study; the first
    // match is kept.
    pm::market::StudyPtr pair;
    for (const auto& study : pm::market::allStudies()) {
        if (study->meta().needs == pm::market::StudyNeeds::secondSymbol && !pair) {
            pair = study;
        }
    }
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->meta().needs, pm::market::StudyNeeds::secondSymbol);
    StudyIndicator none(pair, false, "corrcoef#1");
    // The note has two stages: without a symbol the user must choose one, and with a symbol but no
    // bars for it yet the note says it is loading.
    EXPECT_EQ(none.legendNote(), (IndicatorNote{IndicatorNoteKind::chooseSymbol, {}}));
    StudyIndicator chosen(pair, false, "corrcoef#1", {.inputs = parseJson(R"({"symbol":"ABC"})")});
    EXPECT_EQ(chosen.legendNote(), (IndicatorNote{IndicatorNoteKind::loadingSymbol, "ABC"}));
    // With the second symbol's bars absent the frame has no plots but keeps the study's range.
    const auto frame = chosen.computeFrame(bars(10), 0, nullptr, {}, {});
    EXPECT_TRUE(frame->plots.empty());
    EXPECT_EQ(frame->range, pair->meta().range);
    EXPECT_EQ(strings.indicatorNote(*chosen.legendNote()), QString::fromUtf8("loading ABC…"));

    for (const auto& study : pm::market::allStudies()) {
        if (study->meta().needs == pm::market::StudyNeeds::breadth) {
            StudyIndicator breadth(study, false, "b#1");
            EXPECT_EQ(breadth.legendNote(), (IndicatorNote{IndicatorNoteKind::needsBreadth, {}}));
            EXPECT_EQ(strings.indicatorNote(*breadth.legendNote()), strings.needsBreadth);
            break;
        }
    }
}

TEST(StudyIndicatorLegend, NamesAndEditTexts) {
    const auto& strings = *ChartStrings::defaults();
    EXPECT_EQ(strings.indicatorName(*StudyIndicator::volume()), "Volume");
    EXPECT_EQ(strings.indicatorName(SmaIndicator(20)), "SMA 20");
    auto sma = std::make_shared<SmaIndicator>(20);
    EXPECT_EQ(strings.describe({.kind = ChartEditKind::hideIndicator, .indicator = sma}),
              "Hide SMA 20");
    // An edit without an indicator gives an empty name, not a null access, which leaves the
    // trailing space.
    EXPECT_EQ(strings.describe({.kind = ChartEditKind::addIndicator}), "Add ");
    EXPECT_EQ(
        strings.describe({.kind = ChartEditKind::changeChartType, .chartType = ChartType::renko}),
        "Change chart type to Renko");
    EXPECT_EQ(strings.describe({.kind = ChartEditKind::resizePanes}), "Resize panes");
}

TEST(StudyIndicatorModel, PanesAndVolume) {
    const auto volume = StudyIndicator::volume();
    EXPECT_EQ(volume->placement(), IndicatorPlacement::subpane);
    EXPECT_TRUE(volume->canChangePane());
    EXPECT_TRUE(volume->themedVolume());
    EXPECT_EQ(volume->copyWith(true)->placement(), IndicatorPlacement::strip);
    // A changed width keeps the theme's volume colours in use; a changed second colour, below,
    // ends that.
    EXPECT_TRUE(
        volume->copyWith(true, {.plotStyles = plots({{"vol", {.width = 2}}})})->themedVolume());
    EXPECT_FALSE(
        volume->copyWith(false, {.plotStyles = plots({{"vol", {.color2 = 1}}})})->themedVolume());
    // copyWith shares the maps it is not given.
    EXPECT_EQ(&volume->copyWith(true)->inputs(), &volume->inputs());

    const std::vector<IndicatorPtr> list{std::make_shared<SmaIndicator>(5), volume};
    EXPECT_TRUE(StudyIndicator::hasVolume(list));
    EXPECT_FALSE(StudyIndicator::hasVolume({list[0]}));
    EXPECT_FALSE(probe()->canChangePane());
}

}  // namespace study_indicator_test
