/*
 * Checks the rules behind an indicator settings dialog, from number fields and colour swatches to
 * the state that carries edits to the chart. The first tests call free functions with tables of
 * input and expected output, so they need no chart. The fixture tests put a study on a real
 * ChartController, open an IndicatorSettingsState on it and edit through that state. An edit goes
 * into the state's draft, listeners are told, and then the indicator on the chart is replaced by
 * one with the new settings. Tests therefore compare the draft with the indicator looked up afresh
 * on the chart.
 */
#include "app/terminal/chart_controls/indicator_settings.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "chart/chart_controller.h"
#include "chart/chart_format.h"
#include "chart/chart_theme.h"
#include "core/clock.h"
#include "market/studies/study_registry.h"

namespace pm::app::terminal::chart_controls {
namespace {

using chart::BandStyleOverride;
using chart::PlotStyleOverride;
using chart::StudyIndicator;
using chart::StudyIndicatorPtr;
using i18n::AppLocale;

// The default-constructed format writes a point as decimal separator and no grouping, as the row
// for 1e12 shows.
chart::ChartFormat englishFormat() {
    return chart::ChartFormat{};
}

TEST(NumberFieldText, WritesDecimalsWholeNumbersAndTheLocalesSeparator) {
    struct Row {
        double value;
        bool decimals;
        const char* text;
    };
    // With decimals on, a whole value still gets one decimal, so 2 gives "2.0", and a large one is
    // written out without an exponent. With decimals off the fraction is cut towards zero: -12.7
    // gives "-12", where rounding down would give "-13".
    const Row rows[] = {
        {2, true, "2.0"},      {1.5, true, "1.5"},
        {0.1, true, "0.1"},    {-3, true, "-3.0"},
        {12.7, false, "12"},   {-12.7, false, "-12"},
        {5000, false, "5000"}, {1e12, true, "1000000000000.0"},
    };
    const chart::ChartFormat format = englishFormat();
    for (const Row& row : rows) {
        EXPECT_EQ(numberFieldText(row.value, row.decimals, format), QString::fromLatin1(row.text))
            << row.value;
    }
    chart::ChartFormat german;
    german.group = QStringLiteral(".");
    german.decimal = QStringLiteral(",");
    // The separator must also reach the ".0" that is added to whole values, hence the second check
    // with 2.
    EXPECT_EQ(numberFieldText(1.5, true, german), QStringLiteral("1,5"));
    EXPECT_EQ(numberFieldText(2, true, german), QStringLiteral("2,0"));
}

TEST(NumberFieldCommit, ParsesClampsAndThenCutsToWholeNumbers) {
    struct Row {
        const char* typed;
        bool decimals;
        std::optional<double> committed;
    };
    const NumberFieldLimits integer{.decimals = false, .min = 1, .max = 5000};
    const NumberFieldLimits decimal{.decimals = true, .min = 0.001, .max = 50};
    // Text that is no number, including "NaN" and an empty field, gives nullopt rather than a
    // limit. Numbers outside the range are clamped: "1e30" becomes 5000 and "0" becomes 1, or
    // 0.001 in the decimal field. Surrounding blanks are ignored, and in English the comma in
    // "1,000" only groups digits.
    const Row rows[] = {
        {"0", false, 1},
        {"12.7", false, 12},
        {"1e30", false, 5000},
        {"-1e30", false, 1},
        {"  42 ", false, 42},
        {"", false, std::nullopt},
        {"abc", false, std::nullopt},
        {"NaN", false, std::nullopt},
        {"1.5", true, 1.5},
        {"100", true, 50},
        {"0", true, 0.001},
        {"1,000", false, 1000},
    };
    const i18n::Fmt& en = i18n::Fmt::forLocale(AppLocale::en);
    for (const Row& row : rows) {
        EXPECT_EQ(
            committedNumber(QString::fromLatin1(row.typed), row.decimals ? decimal : integer, en),
            row.committed)
            << row.typed;
    }
    // The comma changes its role with the locale: in German "12,7" is read as 12.7 and then cut to
    // 12, whereas reading it as grouping would give 127.
    const i18n::Fmt& de = i18n::Fmt::forLocale(AppLocale::de);
    EXPECT_EQ(committedNumber(u"1,5", decimal, de), 1.5);
    EXPECT_EQ(committedNumber(u"12,7", integer, de), 12);
}

TEST(NumberFieldCommit, IntegerValuesNeverOverflow) {
    EXPECT_EQ(integerInputValue(12.9), core::Json(12));
    EXPECT_EQ(integerInputValue(-12.9), core::Json(-12));
    // Converting a double beyond the 64-bit range to an integer is undefined behaviour in C++, so
    // the value has to be limited before the cast. The bounds of nine quintillion sit just inside
    // the type's limits of about 9.22 quintillion, which leaves room for rounding near the edge.
    EXPECT_GT(integerInputValue(1e30).get<std::int64_t>(), 9'000'000'000'000'000'000LL);
    EXPECT_LT(integerInputValue(-1e30).get<std::int64_t>(), -9'000'000'000'000'000'000LL);
    // NaN compares false with every limit, so clamping alone would not catch it; it has to end as
    // 0.
    EXPECT_EQ(integerInputValue(std::numeric_limits<double>::quiet_NaN()), core::Json(0));
}

TEST(StyleChoices, StripHeightsOfferTheCurrentFractionLast) {
    EXPECT_EQ(stripHeightChoices(0.18), (std::vector<double>{0.10, 0.15, 0.18, 0.25, 0.33}));
    // A fraction that is already offered, such as 0.18, adds nothing. Any other one is appended at
    // the end and not sorted in, so 0.2 follows 0.33.
    EXPECT_EQ(stripHeightChoices(0.2), (std::vector<double>{0.10, 0.15, 0.18, 0.25, 0.33, 0.2}));
    // The limit is exclusive: 379 still breaks into two lines and 380 does not. With the flag
    // false, even a width of 200 keeps one line.
    EXPECT_TRUE(styleRowOnTwoLines(379, true));
    EXPECT_FALSE(styleRowOnTwoLines(380, true));
    EXPECT_FALSE(styleRowOnTwoLines(200, false));
}

TEST(SwatchPalette, PicksKeepTheAlphaAndTheCurrentSquareIgnoresIt) {
    // An ASSERT, because the checks below index up to entry 39 and must not run on a shorter
    // palette.
    ASSERT_EQ(kSwatchPalette.size(), 40u);
    EXPECT_EQ(kSwatchPalette[0], 0xFFFFFFFFu);
    EXPECT_EQ(kSwatchPalette[13], 0xFF4CAF50u);
    EXPECT_EQ(kSwatchPalette[39], 0xFF880E4Fu);
    for (const chart::Argb colour : kSwatchPalette) {
        EXPECT_EQ(colour >> 24, 0xFFu);
    }
    // The alpha byte comes from the first colour and the other three bytes from the second: 0x80
    // with F23645 gives 0x80F23645. An alpha of zero is kept too, so a fully transparent colour
    // stays transparent after a pick.
    EXPECT_EQ(pickedColour(0x80123456, 0xFFF23645), 0x80F23645u);
    EXPECT_EQ(pickedColour(0x00123456, 0xFF2962FF), 0x002962FFu);
    // The lookup compares only the lower 24 bits, so 2962FF is found at index 16 although its
    // alpha is 0x33.
    EXPECT_EQ(paletteIndexOf(0x332962FF), 16);
    EXPECT_EQ(paletteIndexOf(0xFF000000), 9);
    EXPECT_EQ(paletteIndexOf(0xFF123456), std::nullopt);
}

TEST(SettingsMerge, AChangeSetsOneFieldAndNeverClearsTheOthers) {
    const PlotStyleOverride previous{.color = 0xFF112233, .width = 3.0};
    // Fields left unset in the change mean "keep the previous value". The false for visible is a
    // set value and must not be taken for a missing one.
    const PlotStyleOverride merged =
        IndicatorSettingsState::merge(previous, PlotStyleOverride{.visible = false});
    EXPECT_EQ(merged, (PlotStyleOverride{.color = 0xFF112233, .width = 3.0, .visible = false}));
    // With no previous override the change stands alone, and the fields it leaves out stay unset
    // instead of being filled with defaults.
    EXPECT_EQ(IndicatorSettingsState::merge(std::nullopt, PlotStyleOverride{.width = 2.0}),
              (PlotStyleOverride{.width = 2.0}));
    EXPECT_EQ(IndicatorSettingsState::merge(BandStyleOverride{.value = 80, .color = 0xFF000000},
                                            BandStyleOverride{.value = 75}),
              (BandStyleOverride{.value = 75, .color = 0xFF000000}));
}

class SettingsStateTest : public ::testing::Test {
  protected:
    // Returns the same object that went onto the chart, so a test can later check that edits left
    // it alone. The history is cleared afterwards so that adding the study does not count as an
    // undo step.
    StudyIndicatorPtr add(const char* study, const char* uid, bool strip = false) {
        auto indicator = std::make_shared<StudyIndicator>(market::studyById(study), strip,
                                                          QString::fromLatin1(uid));
        chart.addIndicator(indicator);
        chart.clearHistory();
        return indicator;
    }
    // Searches again on each call, because an edit swaps the indicator for another object with the
    // same id and a kept pointer would show old settings. Gives null when the id is absent or
    // belongs to an indicator that is not a study.
    std::shared_ptr<const StudyIndicator> onChart(const QString& id) const {
        for (const auto& indicator : chart.indicators()) {
            if (indicator->id() == id) {
                return std::dynamic_pointer_cast<const StudyIndicator>(indicator);
            }
        }
        return nullptr;
    }

    // Must stay declared before the chart: members are built in this order and destroyed in
    // reverse, and the chart is constructed from the clock.
    core::FakeClock clock;
    chart::ChartController chart{clock};
};

TEST_F(SettingsStateTest, StartsFromTheIndicatorAndAppliesEveryChangeAtOnce) {
    const auto bb = add("bb", "bb#1");
    IndicatorSettingsState state(&chart, bb);
    // The draft holds the full set of inputs with defaults filled in, while the indicator itself
    // stores only what was changed, here an empty object.
    EXPECT_EQ(state.draft().inputs,
              core::Json::parse(
                  R"({"length":20,"maType":"SMA","source":"close","mult":2.0,"offset":0})"));
    std::vector<core::Json> onChartAtRebuild;
    // Records what the chart holds at the moment of each notification, which makes the order of
    // steps visible. One entry with empty inputs proves that setInput notifies once, before the
    // chart is updated.
    QObject::connect(&state, &core::ChangeNotifier::changed, [&] {
        onChartAtRebuild.push_back(onChart(QStringLiteral("bb#1"))->inputs());
    });
    state.setInput("length", 30);
    EXPECT_EQ(onChartAtRebuild, std::vector<core::Json>{core::Json::object()})
        << "the views rebuild before the chart follows";
    const auto shown = onChart(QStringLiteral("bb#1"));
    EXPECT_EQ(shown->inputs()["length"], 30);
    EXPECT_EQ(shown->uid(), QStringLiteral("bb#1"));
    EXPECT_EQ(bb->inputs(), core::Json::object()) << "the unedited indicator is never changed";
    state.setPlot("basis", {.width = 3.0});
    EXPECT_EQ(*onChart(QStringLiteral("bb#1"))->plotStyles().find("basis"),
              (PlotStyleOverride{.width = 3.0}));
}

TEST_F(SettingsStateTest, DefaultsResetInputsAndOverridesAndOnlyTheVolumeStudysStrip) {
    const auto vol = add("vol", "vol#1", true);
    IndicatorSettingsState volume(&chart, vol);
    // Each setting is moved away from its default first, so that the reset has something to undo:
    // maLength from 20, the strip fraction from 0.18, and the strip flag through the last argument
    // of add.
    volume.setInput("maLength", 50);
    volume.setStripFraction(0.25);
    volume.setPlot("vol", {.color = 0xFF000000});
    volume.defaults();
    EXPECT_EQ(volume.draft().inputs["maLength"], 20);
    EXPECT_TRUE(volume.draft().plots.empty());
    EXPECT_FALSE(volume.draft().strip);
    EXPECT_DOUBLE_EQ(volume.draft().stripFraction, 0.18);
    EXPECT_FALSE(onChart(QStringLiteral("vol#1"))->strip());

    const auto rsi = add("rsi", "rsi#1");
    IndicatorSettingsState other(&chart, rsi);
    other.set([](IndicatorSettingsState::Draft& draft) { draft.stripFraction = 0.3; });
    other.setBand("overbought", {.visible = false});
    other.defaults();
    EXPECT_TRUE(other.draft().bands.empty());
    EXPECT_DOUBLE_EQ(other.draft().stripFraction, 0.3) << "other studies keep their strip settings";
}

TEST_F(SettingsStateTest, ShownColoursFollowTheThemeForVolumeAndThePaletteOtherwise) {
    const auto vol = add("vol", "vol#1");
    IndicatorSettingsState volume(&chart, vol);
    const chart::ChartTheme& theme = *chart.theme();
    const market::StudyMeta& meta = vol->meta();
    // Without an override the volume plot takes both colours from the theme. An override replaces
    // only the first, so the falling colour still follows the theme.
    EXPECT_EQ(volume.shownColors(meta.plots[0], theme),
              (IndicatorSettingsState::ShownColors{theme.volumeUp, theme.volumeDown}));
    volume.setPlot("vol", {.color = 0xFFF23645});
    EXPECT_EQ(volume.shownColors(meta.plots[0], theme),
              (IndicatorSettingsState::ShownColors{0xFFF23645, theme.volumeDown}));
    EXPECT_EQ(volume.shownColors(meta.plots[1], theme).second, std::nullopt);

    const auto macd = add("macd", "macd#1");
    IndicatorSettingsState withPalette(&chart, macd);
    for (const market::StudyPlot& plot : macd->meta().plots) {
        const auto shown = withPalette.shownColors(plot, theme);
        EXPECT_EQ(shown.first, plot.color);
        // A second colour exists only if the palette has at least two entries, and it is then
        // entry 1. The first comes from the plot's own colour.
        EXPECT_EQ(shown.second.has_value(), plot.palette.size() >= 2) << plot.key;
        if (shown.second) {
            EXPECT_EQ(*shown.second, plot.palette[1]);
        }
    }
}

TEST_F(SettingsStateTest, BandsCountAsShownAndKeepTheirDefaultsUntilChanged) {
    const auto rsi = add("rsi", "rsi#1");
    IndicatorSettingsState state(&chart, rsi);
    const market::StudyBand& band = rsi->meta().bands.front();
    EXPECT_TRUE(state.bandVisible(band));
    state.setBand(band.key, {.visible = false});
    // The override stores just the changed flag. Value and colour are not copied into it, so both
    // are still read from the band's own definition below.
    EXPECT_EQ(*state.draft().bands.find(band.key), (BandStyleOverride{.visible = false}));
    EXPECT_FALSE(state.bandVisible(band));
    EXPECT_EQ(state.bandValue(band), band.value);
    EXPECT_EQ(state.bandColour(band), band.color);
}

TEST_F(SettingsStateTest, AGoneControllerIsNotTouched) {
    // Held by a unique_ptr so that it can be destroyed while the state is still in use. The state
    // has to notice this by itself and then report a null controller, yet the draft can still be
    // edited.
    auto gone = std::make_unique<chart::ChartController>(clock);
    auto bb =
        std::make_shared<StudyIndicator>(market::studyById("bb"), false, QStringLiteral("bb#1"));
    gone->addIndicator(bb);
    IndicatorSettingsState state(gone.get(), bb);
    gone.reset();
    EXPECT_EQ(state.controller(), nullptr);
    state.setInput("length", 30);  // nothing to replace; must not crash
    EXPECT_EQ(state.draft().inputs["length"], 30);
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
