/*
 * Holds the rules of the study settings controls and the editing state behind them. The free
 * functions turn typed text and stored inputs into numbers and back, and settle palette and layout
 * choices without keeping state. The state object keeps the unedited indicator beside a draft;
 * each setter changes the draft through set(), which notifies the listeners and then puts a fresh
 * copy of the indicator on the chart. The getters put the draft's overrides over the study's own
 * values, so they show an edit as soon as the draft has it.
 */
#include "app/terminal/chart_controls/indicator_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "chart/chart_controller.h"
#include "chart/chart_format.h"
#include "chart/chart_theme.h"
#include "core/number_text.h"
#include "market/studies/study.h"

namespace pm::app::terminal::chart_controls {

namespace {

// The volume study's own plot, painted in the theme's volume colours until the user picks one.
constexpr const char* kVolumePlot = "vol";

// What counts is whether the change is set, not its value: a change holding `false` or 0 still
// replaces the previous one.
template <typename Value>
std::optional<Value> firstSet(const std::optional<Value>& change,
                              const std::optional<Value>& previous) {
    return change ? change : previous;
}

// Whole and decimal defaults both come back as double; a default of any other kind gives 0.
double defaultNumber(const market::StudyValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*whole);
    }
    if (const auto* decimal = std::get_if<double>(&value)) {
        return *decimal;
    }
    return 0;
}

}  // namespace

QString numberFieldText(double value, bool decimals, const chart::ChartFormat& format) {
    QString ascii;
    if (!std::isfinite(value)) {
        ascii = core::doubleToShortestQString(value);
    } else if (decimals) {
        ascii = core::doubleToShortestQString(value);
    } else {
        // Truncating first leaves the formatter no fraction to round: 2.7 is written as 2 and -2.7
        // as -2.
        ascii = core::doubleToFixedQString(std::trunc(value), 0);
    }
    return format.localize(ascii);
}

std::optional<double> committedNumber(QStringView typed, const NumberFieldLimits& limits,
                                      const i18n::Fmt& fmt) {
    std::optional<double> number = fmt.parse(typed);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    // Nearer limit first (written so that limits the wrong way round cannot trip a clamp).
    double value = std::max(*number, limits.min);
    // The upper limit is applied last and wins if the two are reversed: with min 10 and max 5 the
    // result is 5.
    value = std::min(value, limits.max);
    if (!limits.decimals) {
        value = std::trunc(value);
    }
    return value;
}

core::Json integerInputValue(double value) {
    constexpr double kLimit = 9.2e18;  // inside the 64-bit range
    // NaN and the infinities become 0 here and do not saturate. Finite values are held to the
    // limit before the cast, since converting a double outside the 64-bit range is undefined: 1e19
    // becomes 9.2e18, while 2.9 becomes 2.
    if (!std::isfinite(value)) {
        return std::int64_t{0};
    }
    const double whole = std::trunc(std::clamp(value, -kLimit, kLimit));
    return static_cast<std::int64_t>(whole);
}

double inputNumber(const core::Json& inputs, const market::StudyInput& input) {
    if (inputs.is_object()) {
        const auto it = inputs.find(input.key);
        // Integers and decimals both pass this test and are converted to double. A missing key,
        // null, text or a boolean falls through to the default.
        if (it != inputs.end() && it->is_number()) {
            return it->get<double>();
        }
    }
    return defaultNumber(input.defaultValue);
}

std::vector<double> stripHeightChoices(double current) {
    std::vector<double> choices(kStripHeights.begin(), kStripHeights.end());
    // The comparison is exact: 0.18 matches its entry and leaves five choices, while 0.2 is added
    // as a sixth. The list thus contains the current height even when it was set to some other
    // fraction.
    if (std::find(choices.begin(), choices.end(), current) == choices.end()) {
        choices.push_back(current);
    }
    return choices;
}

bool styleRowOnTwoLines(double width, bool hasTrailing) {
    // A width of exactly 380 still fits on one line, and a row without trailing controls stays on
    // one line at any width.
    return hasTrailing && width < kStyleRowOneLineWidth;
}

// The position here is the index paletteIndexOf returns, so reordering moves squares and changes
// those indices. With ten to a row, 0xFF2962FF at index 16 sits in the second row, seventh from
// the left.
const std::array<chart::Argb, 40> kSwatchPalette = {
    0xFFFFFFFF, 0xFFD1D4DC, 0xFFB2B5BE, 0xFF9598A1, 0xFF787B86, 0xFF5D606B, 0xFF434651, 0xFF2A2E39,
    0xFF131722, 0xFF000000, 0xFFF23645, 0xFFFF9800, 0xFFFFEB3B, 0xFF4CAF50, 0xFF089981, 0xFF00BCD4,
    0xFF2962FF, 0xFF673AB7, 0xFF9C27B0, 0xFFE91E63, 0xFFFCCBCD, 0xFFFFE0B2, 0xFFFFF9C4, 0xFFC8E6C9,
    0xFFACE5DC, 0xFFB2EBF2, 0xFFBBD9FB, 0xFFD1C4E9, 0xFFE1BEE7, 0xFFF8BBD0, 0xFFB22833, 0xFFE65100,
    0xFFF57F17, 0xFF1B5E20, 0xFF056656, 0xFF006064, 0xFF0C3299, 0xFF311B92, 0xFF4A148C, 0xFF880E4F,
};

std::optional<int> paletteIndexOf(chart::Argb colour) {
    for (std::size_t i = 0; i < kSwatchPalette.size(); ++i) {
        // Masking off the top byte drops alpha on both sides, so the half-transparent 0x802962FF
        // still finds the square at index 16.
        if ((kSwatchPalette[i] & 0x00FFFFFFu) == (colour & 0x00FFFFFFu)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

IndicatorSettingsState::IndicatorSettingsState(chart::ChartController* controller,
                                               chart::StudyIndicatorPtr unedited)
    : controller_(controller), unedited_(std::move(unedited)) {
    // The body reads unedited_ because the parameter has been moved from by now; meta() depends on
    // it too, so the indicator must not be null. The draft starts with the indicator's current
    // settings, so the first apply() carries over whatever was not edited.
    draft_.inputs = market::StudyArgs(meta(), unedited_->inputs()).toJson();
    draft_.plots = unedited_->plotStyles();
    draft_.bands = unedited_->bandStyles();
    draft_.strip = unedited_->strip();
    draft_.stripFraction = unedited_->stripFraction();
}

// The change runs exactly once and before set() returns, which lets the setters capture their
// arguments by reference and move from them. The draft must be updated first, as the listeners and
// apply() both read it.
void IndicatorSettingsState::set(const std::function<void(Draft&)>& change) {
    change(draft_);
    notifyListeners();
    apply();
}

void IndicatorSettingsState::apply() {
    // The pointer is a QPointer and turns null when the controller is destroyed; edits then still
    // reach the draft and the listeners.
    if (!controller_) {
        return;
    }
    // Each copy is made from the unedited indicator and not from the one on the chart, so the
    // draft alone carries the edits and has to be complete each time. unedited_ itself stays
    // untouched and available for Cancel.
    controller_->replaceIndicator(
        unedited_->copyWith(draft_.strip, {.inputs = draft_.inputs,
                                           .plotStyles = draft_.plots,
                                           .bandStyles = draft_.bands,
                                           .stripFraction = draft_.stripFraction}));
}

void IndicatorSettingsState::defaults() {
    const bool volume = chart::StudyIndicator::canStrip(*unedited_->study());
    // Built from the study's description alone, without the indicator's inputs, so it holds the
    // defaults.
    const core::Json inputs = market::StudyArgs(meta()).toJson();
    set([&](Draft& draft) {
        draft.inputs = inputs;
        draft.plots.clear();
        draft.bands.clear();
        if (volume) {
            draft.strip = false;
            draft.stripFraction = chart::Indicator::kDefaultStripFraction;
        }
    });
}

void IndicatorSettingsState::setInput(const std::string& key, core::Json value) {
    set([&](Draft& draft) { draft.inputs[key] = std::move(value); });
}

void IndicatorSettingsState::setPlot(const std::string& key,
                                     const chart::PlotStyleOverride& change) {
    // insertOrAssign replaces the whole override, so the change is merged with the draft's current
    // one first. After a width of 2 has been set, a later colour change keeps that width.
    const chart::PlotStyleOverride merged = merge(plotOverride(key), change);
    set([&](Draft& draft) { draft.plots.insertOrAssign(key, merged); });
}

void IndicatorSettingsState::setBand(const std::string& key,
                                     const chart::BandStyleOverride& change) {
    // Merging keeps a band's earlier edits as well: recolouring a band whose value was moved to 80
    // leaves it at 80.
    const chart::BandStyleOverride merged = merge(bandOverride(key), change);
    set([&](Draft& draft) { draft.bands.insertOrAssign(key, merged); });
}

void IndicatorSettingsState::setStrip(bool strip) {
    set([strip](Draft& draft) { draft.strip = strip; });
}

// The fraction is stored as given, not held to kStripHeights; stripHeightChoices copes with a
// value outside that list.
void IndicatorSettingsState::setStripFraction(double fraction) {
    set([fraction](Draft& draft) { draft.stripFraction = fraction; });
}

chart::PlotStyleOverride IndicatorSettingsState::merge(
    const std::optional<chart::PlotStyleOverride>& previous,
    const chart::PlotStyleOverride& change) {
    // No previous override is treated as one with no field set. With a previous width of 2 and
    // visible false, a change that sets only visible to true gives width 2 and visible true.
    const chart::PlotStyleOverride before = previous.value_or(chart::PlotStyleOverride{});
    return {.color = firstSet(change.color, before.color),
            .color2 = firstSet(change.color2, before.color2),
            .width = firstSet(change.width, before.width),
            .visible = firstSet(change.visible, before.visible),
            .style = firstSet(change.style, before.style)};
}

chart::BandStyleOverride IndicatorSettingsState::merge(
    const std::optional<chart::BandStyleOverride>& previous,
    const chart::BandStyleOverride& change) {
    const chart::BandStyleOverride before = previous.value_or(chart::BandStyleOverride{});
    return {.value = firstSet(change.value, before.value),
            .color = firstSet(change.color, before.color),
            .visible = firstSet(change.visible, before.visible)};
}

IndicatorSettingsState::ShownColors IndicatorSettingsState::shownColors(
    const market::StudyPlot& plot, const chart::ChartTheme& theme) const {
    // The volume strip shows the theme's up and down colours; another plot its own colour and,
    // with a palette, its second entry. An override replaces either.
    const bool strip =
        chart::StudyIndicator::canStrip(*unedited_->study()) && plot.key == kVolumePlot;
    // This flag guards the read of palette[1] below: a plot that is not the strip gets there only
    // with at least two entries, and otherwise takes 0 as a placeholder that is never returned.
    const bool hasSecond = strip || plot.palette.size() >= 2;
    const chart::Argb ownFirst = strip ? theme.volumeUp : plot.color;
    const chart::Argb ownSecond = strip ? theme.volumeDown : hasSecond ? plot.palette[1] : 0;
    const chart::PlotStyleOverride* over = draft_.plots.find(plot.key);
    const chart::Argb first = over != nullptr && over->color ? *over->color : ownFirst;
    const chart::Argb second = over != nullptr && over->color2 ? *over->color2 : ownSecond;
    // Without a second colour of its own, a plot reports none, even if an override has color2 set.
    return {.first = first, .second = hasSecond ? std::optional(second) : std::nullopt};
}

std::optional<chart::PlotStyleOverride> IndicatorSettingsState::plotOverride(
    const std::string& key) const {
    // The override is returned as a copy, so the caller's value does not change with later edits
    // of the draft.
    if (const chart::PlotStyleOverride* over = draft_.plots.find(key)) {
        return *over;
    }
    return std::nullopt;
}

std::optional<chart::BandStyleOverride> IndicatorSettingsState::bandOverride(
    const std::string& key) const {
    if (const chart::BandStyleOverride* over = draft_.bands.find(key)) {
        return *over;
    }
    return std::nullopt;
}

bool IndicatorSettingsState::plotVisible(const market::StudyPlot& plot) const {
    const auto over = plotOverride(plot.key);
    // An override may exist for another field only, so both it and its visible field are tested.
    // The test asks whether the field is set; a stored `false` therefore hides the plot and does
    // not fall back to the study's value.
    return over && over->visible ? *over->visible : plot.visible;
}

double IndicatorSettingsState::plotWidth(const market::StudyPlot& plot) const {
    const auto over = plotOverride(plot.key);
    return over && over->width ? *over->width : plot.width;
}

market::PlotStyle IndicatorSettingsState::plotStyle(const market::StudyPlot& plot) const {
    const auto over = plotOverride(plot.key);
    return over && over->style ? *over->style : plot.style;
}

bool IndicatorSettingsState::bandVisible(const market::StudyBand& band) const {
    const auto over = bandOverride(band.key);
    return over && over->visible ? *over->visible : true;
}

chart::Argb IndicatorSettingsState::bandColour(const market::StudyBand& band) const {
    const auto over = bandOverride(band.key);
    return over && over->color ? *over->color : band.color;
}

double IndicatorSettingsState::bandValue(const market::StudyBand& band) const {
    const auto over = bandOverride(band.key);
    // A value of 0 set by the user counts as an override, since only an unset field falls back to
    // the band's own value.
    return over && over->value ? *over->value : band.value;
}

}  // namespace pm::app::terminal::chart_controls
