#pragma once

// What the chart computes from its bars besides the chart type: the indicator interface, its
// computed frames, the three built-in averages and the registry that rebuilds indicators from
// their saved params.

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "market/studies/incremental.h"
#include "market/studies/study.h"

namespace pm::market {
class BarSeries;
}

namespace pm::chart {

class ChartStrings;
class ChartTheme;

using Argb = std::uint32_t;

enum class IndicatorPlacement { overlay, subpane, strip };

// Chooses the theme colour of a plot without a colour of its own.
enum class PlotColorRole { maFast, maSlow, rsi, custom };

// plotFast, plotSlow, plotRsi; custom takes plotFast.
Argb roleColor(PlotColorRole role, const ChartTheme& theme);

// One line of an indicator frame. The value and colour lists are shared, so copying a plot
// (and a frame) is cheap; the built-in averages write into their values list in place on a
// live update of the last bar.
struct LinePlot {
    std::shared_ptr<std::vector<double>> values = std::make_shared<std::vector<double>>();
    PlotColorRole role = PlotColorRole::custom;
    std::optional<Argb> color;
    double width = 1.0;
    QString label;
    QString key;
    market::PlotStyle style = market::PlotStyle::line;
    // Per entry of `values`; 0 means the point has no colour and is not drawn.
    std::shared_ptr<const std::vector<Argb>> colors;
    // Entry j belongs to bar j + offset.
    int offset = 0;
    bool visible = true;
    // Colours of the value label per entry; only the themed volume study sets them.
    std::shared_ptr<const std::vector<Argb>> labelColors;
    // Set only on the built-in RSI's plot: the state it resumes from.
    std::shared_ptr<market::incremental::RsiCarry> carry;

    // The value at bar i (entry i - offset), NaN outside the list. Inline, as the painters
    // read it for every bar of every frame.
    double valueAt(int bar) const {
        const long long entry = static_cast<long long>(bar) - offset;
        return entry >= 0 && entry < std::ssize(*values)
                   ? (*values)[static_cast<std::size_t>(entry)]
                   : std::numeric_limits<double>::quiet_NaN();
    }
    // The colour of entry i: the per-point colour (none for a 0 entry) inside the per-point
    // list, else the plot colour, else the role's theme colour. Inline as valueAt().
    std::optional<Argb> colorAt(int i, const ChartTheme& theme) const {
        if (!colors || i < 0 || i >= std::ssize(*colors)) {
            return color ? *color : roleColor(role, theme);
        }
        const Argb entry = (*colors)[static_cast<std::size_t>(i)];
        return entry != 0 ? std::optional<Argb>(entry) : std::nullopt;
    }
    // The colour of entry i's value label; never empty.
    Argb labelColorAt(int i, const ChartTheme& theme) const;
};

struct IndicatorBand {
    QString key;
    double value = 0;
    Argb color = 0;
    bool dashed = false;  // the study's own setting
    bool visible = true;  // the user's setting
};

struct PlotFill {
    QString from;  // plot or band keys of the two edges
    QString to;
    Argb color = 0;
    std::shared_ptr<const std::vector<Argb>> colors;
};

// One computation of one indicator. Immutable once handed out; held by shared pointer so
// caches keyed by identity stay valid.
struct IndicatorFrame {
    std::vector<LinePlot> plots;
    std::vector<IndicatorBand> bands;
    std::vector<PlotFill> fills;
    std::vector<market::StudySegment> segments;
    std::vector<market::StudyBox> boxes;
    std::optional<std::pair<double, double>> range;
};

using IndicatorFramePtr = std::shared_ptr<const IndicatorFrame>;

enum class IndicatorNoteKind { needsBreadth, chooseSymbol, loadingSymbol };

// What a study's legend row shows instead of values when it cannot draw.
struct IndicatorNote {
    IndicatorNoteKind kind = IndicatorNoteKind::chooseSymbol;
    QString symbol;  // the second symbol of loadingSymbol, else empty

    friend bool operator==(const IndicatorNote&, const IndicatorNote&) = default;
};

// Anything the chart computes from its bars and draws besides the chart type. Plain values
// owned by the controller's list; they hold no reference to it and paint nothing.
class Indicator {
  public:
    static constexpr double kDefaultStripFraction = 0.18;

    virtual ~Indicator() = default;

    // A hidden indicator keeps its place, pane and legend row; its plots are not drawn.
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // Unique within one chart; computed from the indicator's own fields.
    virtual QString id() const = 0;
    virtual QString label() const = 0;
    // The name the legend and the edit history show, in the chart's language; the label
    // unless the kind has a translated name.
    virtual QString title(const ChartStrings& strings) const;
    virtual IndicatorPlacement placement() const = 0;
    // The saved form; a new object on every call.
    virtual core::Json params() const = 0;
    virtual int subpaneWeight() const { return 1; }
    virtual double stripFraction() const { return kDefaultStripFraction; }

    virtual std::vector<LinePlot> compute(const market::BarSeries& series) const = 0;
    // Recomputes from bar `from` on, resuming from the previous plots.
    virtual std::vector<LinePlot> update(const market::BarSeries& series,
                                         const std::vector<LinePlot>& previous, int from) const = 0;
    // `from` 0 or no previous frame computes everything. The visible bounds reach only the
    // studies whose output depends on them.
    virtual IndicatorFramePtr computeFrame(const market::BarSeries& series, int from,
                                           const IndicatorFramePtr& previous,
                                           std::optional<int> visibleFrom,
                                           std::optional<int> visibleTo) const;

  protected:
    Indicator() = default;
    Indicator(const Indicator&) = default;
    Indicator& operator=(const Indicator&) = default;

  private:
    bool hidden_ = false;
};

using IndicatorPtr = std::shared_ptr<Indicator>;

// The three built-in averages: one plot each, resumed from a bar index on live updates.
class BuiltInIndicator : public Indicator {
  public:
    enum class Kind { sma, ema, rsi };

    BuiltInIndicator(Kind kind, int period);

    Kind kind() const { return kind_; }
    int period() const { return period_; }

    QString id() const override;     // "sma(20)"
    QString label() const override;  // "SMA 20"
    IndicatorPlacement placement() const override;
    core::Json params() const override;
    std::vector<LinePlot> compute(const market::BarSeries& series) const override;
    std::vector<LinePlot> update(const market::BarSeries& series,
                                 const std::vector<LinePlot>& previous, int from) const override;

  private:
    LinePlot plotOf(std::shared_ptr<std::vector<double>> values,
                    std::shared_ptr<market::incremental::RsiCarry> carry) const;

    Kind kind_;
    int period_;
};

class SmaIndicator final : public BuiltInIndicator {
  public:
    explicit SmaIndicator(int period) : BuiltInIndicator(Kind::sma, period) {}
};

class EmaIndicator final : public BuiltInIndicator {
  public:
    explicit EmaIndicator(int period) : BuiltInIndicator(Kind::ema, period) {}
};

class RsiIndicator final : public BuiltInIndicator {
  public:
    explicit RsiIndicator(int period) : BuiltInIndicator(Kind::rsi, period) {}
};

// How the registry builds indicators from params.
struct IndicatorBuildOptions {
    // The ids already in the chart: a study whose "uid" is missing or among them gets a fresh
    // one, so no two indicators share an id.
    std::vector<QString> idsInUse;
};

// Rebuilds indicators from their saved params, by the params' "type".
class IndicatorRegistry {
  public:
    using Builder =
        std::function<IndicatorPtr(const core::Json& params, const IndicatorBuildOptions&)>;

    // "sma", "ema", "rsi" and "study". A builder throws core::JsonFormatError for a value of
    // the wrong type and core::ArgumentError ("unknown study: " and the id) for an unknown
    // study; nothing is built then.
    static const std::map<std::string, Builder>& builders();
    // The builder of the params' "type", or null when there is none (the caller decides).
    static const Builder* builderFor(const core::Json& params);
};

// The first "<study id>#<n>", n = 1, 2, ..., that is not among the ids.
QString nextStudyUid(const market::Study& study, const std::vector<QString>& ids);

}  // namespace pm::chart
