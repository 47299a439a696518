#pragma once

// A study of the study registry as an indicator of the chart, with the user's style overrides,
// its saved params and the texts of its legend row.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chart/indicators_plugin.h"
#include "core/ordered_map.h"

namespace pm::chart {

class ChartFormat;
// Refuses an indicator's parameter that is not of the expected JSON type.
[[noreturn]] void throwWrongParamType(std::string_view key, const char* expected);
class ChartStrings;

// The user's changes to one plot; unset fields keep the study's own.
struct PlotStyleOverride {
    std::optional<Argb> color;
    std::optional<Argb> color2;  // replaces palette entry 1
    std::optional<double> width;
    std::optional<bool> visible;
    std::optional<market::PlotStyle> style;

    // Throws core::JsonFormatError for a value of the wrong type; an unknown style name or a
    // non-string style leaves the style unset.
    static PlotStyleOverride fromJson(const core::Json& json);
    // Only the fields that are set, in field order.
    core::Json toJson() const;

    friend bool operator==(const PlotStyleOverride&, const PlotStyleOverride&) = default;
};

// The user's changes to one band level.
struct BandStyleOverride {
    std::optional<double> value;
    std::optional<Argb> color;
    std::optional<bool> visible;

    static BandStyleOverride fromJson(const core::Json& json);
    core::Json toJson() const;

    friend bool operator==(const BandStyleOverride&, const BandStyleOverride&) = default;
};

using PlotStyles = core::InsertionOrderedMap<std::string, PlotStyleOverride>;
using BandStyles = core::InsertionOrderedMap<std::string, BandStyleOverride>;

class StudyIndicator;
using StudyIndicatorPtr = std::shared_ptr<StudyIndicator>;

class StudyIndicator final : public Indicator {
  public:
    struct Options {
        BandStyles bandStyles;
        bool hidden = false;
        core::Json inputs = core::Json::object();
        PlotStyles plotStyles;
        double stripFraction = kDefaultStripFraction;
    };

    // A strip request is kept only for a study that can sit in the strip.
    StudyIndicator(market::StudyPtr study, bool strip, QString uid, Options options);
    StudyIndicator(market::StudyPtr study, bool strip, QString uid);

    // The default volume indicator "vol#1" in its own pane.
    static StudyIndicatorPtr volume();
    // Only the volume study can sit in the price pane's strip.
    static bool canStrip(const market::Study& study);
    static bool hasVolume(const std::vector<IndicatorPtr>& indicators);

    // Null for an unknown study. Throws core::JsonFormatError for a value of the wrong type.
    // A missing "uid", or one among `options.idsInUse`, becomes nextStudyUid.
    static StudyIndicatorPtr fromParams(const core::Json& params,
                                        const IndicatorBuildOptions& options = {});

    const market::StudyPtr& study() const { return study_; }
    const market::StudyMeta& meta() const { return study_->meta(); }
    bool strip() const { return strip_; }
    const QString& uid() const { return uid_; }
    const core::Json& inputs() const { return *inputs_; }
    const PlotStyles& plotStyles() const { return *plotStyles_; }
    const BandStyles& bandStyles() const { return *bandStyles_; }

    QString id() const override { return uid_; }
    QString label() const override;  // the study's short name
    // The study's name through the strings' studyName.
    QString title(const ChartStrings& strings) const override;
    IndicatorPlacement placement() const override;
    core::Json params() const override;
    double stripFraction() const override { return stripFraction_; }

    bool canChangePane() const { return canStrip(*study_); }
    // The volume study without user colours on its plot: painted in the theme's volume colours.
    bool themedVolume() const;

    struct Changes {
        std::optional<core::Json> inputs;
        std::optional<PlotStyles> plotStyles;
        std::optional<BandStyles> bandStyles;
        std::optional<double> stripFraction;
    };
    // Same study, uid and hidden flag; the maps not given are shared, not copied.
    StudyIndicatorPtr copyWith(bool strip, Changes changes) const;
    StudyIndicatorPtr copyWith(bool strip) const;

    std::optional<IndicatorNote> legendNote() const;
    // The input values of the legend row, joined with spaces.
    QString legendInputs(const ChartFormat& format, const ChartStrings& strings) const;

    // Studies are always computed over the whole series; these two give the frame's plots.
    std::vector<LinePlot> compute(const market::BarSeries& series) const override;
    std::vector<LinePlot> update(const market::BarSeries& series, const std::vector<LinePlot>&,
                                 int) const override;
    // Throws what the study's compute throws.
    IndicatorFramePtr computeFrame(const market::BarSeries& series, int from,
                                   const IndicatorFramePtr& previous,
                                   std::optional<int> visibleFrom,
                                   std::optional<int> visibleTo) const override;

    // Per-bar colours from palette indexes: an index beyond the palette gives 0; index 0 takes
    // `first` and index 1 `second` when given.
    static std::vector<Argb> paint(const std::vector<std::uint8_t>& indices,
                                   const std::vector<Argb>& palette, std::optional<Argb> first,
                                   std::optional<Argb> second);

  private:
    StudyIndicator(market::StudyPtr study, bool strip, QString uid, bool hidden,
                   std::shared_ptr<const core::Json> inputs,
                   std::shared_ptr<const PlotStyles> plotStyles,
                   std::shared_ptr<const BandStyles> bandStyles, double stripFraction);

    market::StudyPtr study_;
    bool strip_;
    double stripFraction_;
    QString uid_;
    std::shared_ptr<const core::Json> inputs_;
    std::shared_ptr<const PlotStyles> plotStyles_;
    std::shared_ptr<const BandStyles> bandStyles_;
};

}  // namespace pm::chart
