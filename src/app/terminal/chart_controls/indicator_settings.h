#pragma once

// The state behind the study settings dialog and the pure rules of its controls: the number
// field's text and commit, the strip heights, the colour palette and the style row's layout.
// Free of widgets; the dialog's views read the state and change it only through set().

#include <QPointer>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "core/json.h"
#include "core/observable.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::chart {

class ChartFormat;
class ChartTheme;
}  // namespace pm::chart

namespace pm::app::terminal::chart_controls {

// --- The number field ---

struct NumberFieldLimits {
    bool decimals = false;  // whole numbers only when false
    double min = 0;
    double max = 0;
};

// The field's text of a value: a decimal field writes a whole value with one decimal ("2.0")
// and any other in its shortest exact form, a whole-number field the integer part; then
// localised with the chart format.
QString numberFieldText(double value, bool decimals, const chart::ChartFormat& format);

// What a commit of typed text makes of it: none for empty text or text that is no number;
// otherwise the number held to the limits and then, for a whole-number field, its integer part.
// Clamping comes first, so a huge typed number never reaches an integer conversion.
std::optional<double> committedNumber(QStringView typed, const NumberFieldLimits& limits,
                                      const i18n::Fmt& fmt);

// The stored form of an integer input's committed number: its integer part, saturated to the
// 64-bit range (never an undefined conversion).
core::Json integerInputValue(double value);

// The number a numeric input starts from: its stored value when that is a number, else its
// default.
double inputNumber(const core::Json& inputs, const market::StudyInput& input);

// --- The style tab's choices ---

inline constexpr std::array<double, 5> kStripHeights = {0.10, 0.15, 0.18, 0.25, 0.33};
// The five heights, and the current fraction last when it is none of them.
std::vector<double> stripHeightChoices(double current);

inline constexpr std::array<int, 4> kPlotWidths = {1, 2, 3, 4};
inline constexpr std::array<market::PlotStyle, 7> kPlotStyles = {
    market::PlotStyle::line,    market::PlotStyle::stepLine, market::PlotStyle::histogram,
    market::PlotStyle::columns, market::PlotStyle::circles,  market::PlotStyle::cross,
    market::PlotStyle::area};

// Rows narrower than this put their trailing controls on a second line.
inline constexpr double kStyleRowOneLineWidth = 380;
bool styleRowOnTwoLines(double width, bool hasTrailing);

// --- The colour palette ---

// 40 opaque colours in display order, ten to a row.
extern const std::array<chart::Argb, 40> kSwatchPalette;
// A palette pick keeps the current colour's alpha and takes the square's red, green and blue.
constexpr chart::Argb pickedColour(chart::Argb current, chart::Argb square) {
    return (current & 0xFF000000u) | (square & 0x00FFFFFFu);
}
// The square whose red, green and blue equal the colour's (alpha ignored), if any.
std::optional<int> paletteIndexOf(chart::Argb colour);

// --- The dialog's state ---

// One opening of the settings dialog: the indicator as it was when the dialog opened (what
// Cancel puts back) and the edited inputs, overrides and strip settings. Every change goes
// through set(), which tells the views and then shows the result on the chart at once.
class IndicatorSettingsState : public core::ChangeNotifier {
    Q_OBJECT

  public:
    struct Draft {
        core::Json inputs = core::Json::object();  // input key to value, in input order
        chart::PlotStyles plots;
        chart::BandStyles bands;
        bool strip = false;
        double stripFraction = chart::Indicator::kDefaultStripFraction;
    };

    // The controller may go while the state lives: the state then changes nothing on it.
    IndicatorSettingsState(chart::ChartController* controller, chart::StudyIndicatorPtr unedited);

    const chart::StudyIndicatorPtr& unedited() const { return unedited_; }
    const market::StudyMeta& meta() const { return unedited_->meta(); }
    const Draft& draft() const { return draft_; }
    chart::ChartController* controller() const { return controller_.data(); }

    // Applies the change, tells the listeners (the views rebuild) and then applies the state
    // to the chart.
    void set(const std::function<void(Draft&)>& change);
    // Replaces the indicator on the chart by the unedited one with the state's strip flag,
    // inputs, overrides and strip fraction (same study, uid and hidden flag).
    void apply();
    // Every input back to its default and no overrides; the volume study also leaves the
    // strip for its own pane at the default height.
    void defaults();

    void setInput(const std::string& key, core::Json value);
    // Merges a change of some fields into the plot's or band's override.
    void setPlot(const std::string& key, const chart::PlotStyleOverride& change);
    void setBand(const std::string& key, const chart::BandStyleOverride& change);
    void setStrip(bool strip);
    void setStripFraction(double fraction);

    // The fields set in `change` take its values, the others come from the previous override
    // (none without one): a change never clears a field.
    static chart::PlotStyleOverride merge(const std::optional<chart::PlotStyleOverride>& previous,
                                          const chart::PlotStyleOverride& change);
    static chart::BandStyleOverride merge(const std::optional<chart::BandStyleOverride>& previous,
                                          const chart::BandStyleOverride& change);

    // The colours a plot row shows: the volume study's "vol" plot follows the theme's volume
    // colours and always has a second one; other plots have a second only with a palette of
    // two or more.
    struct ShownColors {
        chart::Argb first = 0;
        std::optional<chart::Argb> second;
        friend bool operator==(const ShownColors&, const ShownColors&) = default;
    };
    ShownColors shownColors(const market::StudyPlot& plot, const chart::ChartTheme& theme) const;

    // What the style rows show, override first, else the study's own.
    std::optional<chart::PlotStyleOverride> plotOverride(const std::string& key) const;
    std::optional<chart::BandStyleOverride> bandOverride(const std::string& key) const;
    bool plotVisible(const market::StudyPlot& plot) const;
    double plotWidth(const market::StudyPlot& plot) const;
    market::PlotStyle plotStyle(const market::StudyPlot& plot) const;
    // A band counts as shown until the user hides it.
    bool bandVisible(const market::StudyBand& band) const;
    chart::Argb bandColour(const market::StudyBand& band) const;
    double bandValue(const market::StudyBand& band) const;

  private:
    QPointer<chart::ChartController> controller_;
    chart::StudyIndicatorPtr unedited_;
    Draft draft_;
};

}  // namespace pm::app::terminal::chart_controls
