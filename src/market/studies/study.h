#pragma once

// The study library: technical studies drawn on the chart.
//
// How the pieces fit
// ------------------
// - `Study` is the one contract: `meta()` describes the study (inputs, plots, bands, fills) and
//   `compute(bars, args)` turns the bars and the resolved inputs into a `StudyOutput` with one
//   value array per plot, as long as the series (NaN = no value at that bar). Studies are
//   stateless and compute every bar afresh on each call.
// - `StudyArgs` resolves a saved indicator's inputs against the meta (defaults fill the gaps) and
//   offers typed readers (`integer`, `decimal`, `boolean`, `choice`, `symbol`, `source`).
// - `BarColumns` is a read-only view of a bar series' columns; `compute` is written against it so
//   studies and their tests need nothing but spans. `columnsOf(BarSeries)` makes one.
// - The numeric toolkit shared by every study is `ta.h` (`pm::market::ta`). Extend it there
//   rather than writing private copies of shared functions. `ta::SeededAverage` steps an EMA or
//   RMA one bar at a time, for studies that chain averages or run several in one pass.
// - `ColumnPool` (column_pool.h) keeps spare value arrays per thread: the toolkit's columns come
//   from it, and whoever drops a `StudyOutput` may give its arrays back (the chart does), so a
//   recomputed study fills its last run's arrays instead of fresh ones.
//
// How to add a study
// ------------------
// Studies live in one .cpp file per family (`ma_studies.cpp`, `volume_studies.cpp`,
// `oscillator_studies.cpp`, ...). Each family file defines the list function declared for it in
// `study_families.h` (for example `maStudies()`), which builds the family's studies once, at
// first use, in the family's display order. The registry joins the family lists and sorts them
// by name, so adding a study means editing only its family file:
//
//     const StudyList& volumeStudies() {
//         static const StudyList list = {
//             lineStudy({.id = "pvt", .name = "Price Volume Trend", ...},
//                       [](const BarColumns& bars, const StudyArgs& args) { ... }),
//             std::make_shared<MyOwnStudyClass>(),
//         };
//         return list;
//     }
//
// A study with one plot whose value array is all it returns is a `lineStudy`; one returning
// several plots, colours or offsets is an `fnStudy`; anything else derives from `Study` (add
// `using Study::compute;` so that the BarSeries overload stays visible). A meta that holds a
// `withAlpha` colour is built once, when the study is made; callers compare metas by id.
// Tests: tests/market/studies/study_test_support.h builds bars from plain columns, and
// bad_input_test.cpp runs every family list on hostile bars and inputs.
// Input readers throw `StudyArgError` on a missing or mistyped value; the caller of `compute`
// handles it. Nothing else in a study throws: bad numbers (NaN, infinity, a zero division) give
// NaN values.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"

namespace pm::market {

class BarSeries;

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

// The colour with the alpha of `opacity` (0..1, rounded half away from zero, clamped; NaN is 0).
Argb withAlpha(Argb color, double opacity);

// A read-only view of the columns of a bar series; every span has `size()` elements.
struct BarColumns {
    std::span<const double> times;  // open times in epoch milliseconds
    std::span<const double> open;
    std::span<const double> high;
    std::span<const double> low;
    std::span<const double> close;
    std::span<const double> volume;

    std::size_t size() const { return close.size(); }
    bool empty() const { return close.empty(); }
    // The open time of bar i as an integer (truncated; 0 for a non-finite stored time).
    std::int64_t timeMs(std::size_t i) const;
};

// The first `length` rows of every column of the series, without copying.
BarColumns columnsOf(const BarSeries& series);

enum class StudySource { close, open, high, low, hl2, hlc3, ohlc4, hlcc4 };

inline constexpr StudySource kAllStudySources[] = {
    StudySource::close, StudySource::open, StudySource::high,  StudySource::low,
    StudySource::hl2,   StudySource::hlc3, StudySource::ohlc4, StudySource::hlcc4};

// The enum name, as stored in saved inputs ("close", "hlc3").
std::string_view sourceName(StudySource source);
// The display text for when the text tables hold none ("Close", "HLC3").
std::string_view sourceLabel(StudySource source);
// The source with this exact enum name, if any.
std::optional<StudySource> sourceFromName(std::string_view name);

// The source's values for the bars. The four plain columns are views of `bars` (no copy); the
// derived sources are computed into `storage`, which must outlive the returned span.
std::span<const double> sourceOf(StudySource source, const BarColumns& bars,
                                 std::vector<double>& storage);
// The source's values as a new array.
std::vector<double> sourceValues(StudySource source, const BarColumns& bars);

enum class StudyInputKind { integer, decimal, boolean, source, choice, symbol };
enum class PlotStyle { line, stepLine, histogram, columns, circles, cross, area };
enum class StudyNeeds { bars, secondSymbol, breadth };

// One input value: an integer, a decimal, a boolean, a source, or a text (choice and symbol).
using StudyValue = std::variant<std::int64_t, double, bool, StudySource, std::string>;

struct StudyInput {
    std::string key;
    std::string label;
    StudyInputKind kind = StudyInputKind::integer;
    StudyValue defaultValue = std::int64_t{0};
    double min = 0;
    double max = 0;
    std::vector<std::string> choices;

    static StudyInput integer(std::string key, std::string label, std::int64_t defaultValue,
                              double min, double max);
    static StudyInput decimal(std::string key, std::string label, double defaultValue, double min,
                              double max);
    static StudyInput boolean(std::string key, std::string label, bool defaultValue);
    static StudyInput source(std::string key, std::string label,
                             StudySource defaultValue = StudySource::close);
    static StudyInput choice(std::string key, std::string label, std::string defaultValue,
                             std::vector<std::string> choices);
    static StudyInput symbol(std::string key, std::string label);

    bool operator==(const StudyInput&) const = default;
};

struct StudyPlot {
    std::string key;
    std::string label;
    bool visible = true;
    Argb color = 0xFF2962FF;
    PlotStyle style = PlotStyle::line;
    double width = 1.0;
    std::vector<Argb> palette;  // picked per bar by StudyOutput::colors; empty = one colour

    bool operator==(const StudyPlot&) const = default;
};

struct StudyBand {
    std::string key;
    std::string label;
    double value = 0;
    Argb color = 0xFF787B86;
    bool visible = true;

    bool operator==(const StudyBand&) const = default;
};

struct StudyFill {
    std::string from;  // plot or band key
    std::string to;
    Argb color = 0;
    std::vector<Argb> palette;  // picked per bar by StudyOutput::fillColors

    // The key of this fill in StudyOutput::fillColors ("from|to").
    std::string key() const { return from + "|" + to; }
    bool operator==(const StudyFill&) const = default;
};

struct StudySegment {
    double fromIndex = 0;  // bar position, fractions allowed
    double fromValue = 0;
    double toIndex = 0;
    double toValue = 0;
    Argb color = 0;
    std::optional<std::string> text;  // drawn just right of the second point

    bool operator==(const StudySegment&) const = default;
};

struct StudyBox {
    double fromIndex = 0;
    double toIndex = 0;
    double low = 0;
    double high = 0;
    Argb color = 0;

    bool operator==(const StudyBox&) const = default;
};

struct StudyMeta {
    std::string id;
    std::string name;
    std::string shortName;
    bool overlay = false;
    std::vector<StudyInput> inputs;
    std::vector<StudyPlot> plots;
    std::vector<StudyBand> bands;
    std::vector<StudyFill> fills;
    std::optional<std::pair<double, double>> range;
    std::optional<int> precision;
    StudyNeeds needs = StudyNeeds::bars;

    bool operator==(const StudyMeta&) const = default;
};

// The result of one computation. Every value array has one element per bar.
struct StudyOutput {
    std::map<std::string, std::vector<double>> values;        // by plot key; missing = not drawn
    std::map<std::string, std::vector<std::uint8_t>> colors;  // palette index per bar, by plot
    std::map<std::string, int> offsets;                       // bars to shift right, by plot
    std::map<std::string, std::vector<std::uint8_t>> fillColors;  // by StudyFill::key()
    std::vector<StudySegment> segments;
    std::vector<StudyBox> boxes;
};

// A typed reader found no value under the key, or one of the wrong type.
class StudyArgError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The resolved inputs of one computation: one value per input of the meta, in the meta's order.
class StudyArgs {
  public:
    StudyArgs() = default;
    // Takes each input's saved value (a JSON object of key to value) when present and not null,
    // else its default. Unknown saved keys are ignored; nothing is validated here.
    StudyArgs(const StudyMeta& meta, const core::Json& saved,
              std::optional<int> visibleFrom = std::nullopt,
              std::optional<int> visibleTo = std::nullopt);
    // The meta's defaults.
    explicit StudyArgs(const StudyMeta& meta);

    // Values as resolved: a saved JSON value keeps its JSON form (numbers, bools, texts).
    const core::Json& values() const { return values_; }
    std::optional<int> visibleFrom() const { return visibleFrom_; }
    std::optional<int> visibleTo() const { return visibleTo_; }

    // A number truncated toward zero, held to the input's declared range (when it has one) and
    // saturated to int; throws for a non-number or non-finite.
    int integer(std::string_view key) const;
    // A number; throws for a non-number.
    double decimal(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::string choice(std::string_view key) const;
    std::string symbol(std::string_view key) const;
    // The source with the value's exact enum name; `close` for anything else. Never throws.
    StudySource source(std::string_view key) const;

    // Key to JSON value in input order (sources by enum name), as stored in saved layouts.
    core::Json toJson() const { return values_; }

    // Replaces one value (tests and callers that tweak a single input).
    StudyArgs& set(std::string_view key, core::Json value);

  private:
    static std::optional<std::pair<std::int64_t, std::int64_t>> integerRange(
        const StudyInput& input);
    const core::Json& at(std::string_view key) const;

    core::Json values_ = core::Json::object();
    std::map<std::string, std::pair<std::int64_t, std::int64_t>, std::less<>> ranges_;
    std::optional<int> visibleFrom_;
    std::optional<int> visibleTo_;
};

// The JSON form of an input value (a source by its enum name).
core::Json studyValueToJson(const StudyValue& value);

class Study {
  public:
    virtual ~Study() = default;
    // What the study is and shows. Callers compare metas by id.
    virtual const StudyMeta& meta() const = 0;
    // All bars afresh; every value array as long as `bars`.
    virtual StudyOutput compute(const BarColumns& bars, const StudyArgs& args) const = 0;

    StudyOutput compute(const BarSeries& series, const StudyArgs& args) const;
};

using StudyPtr = std::shared_ptr<const Study>;
using StudyList = std::vector<StudyPtr>;

using LineFunction = std::function<std::vector<double>(const BarColumns&, const StudyArgs&)>;
using OutputFunction = std::function<StudyOutput(const BarColumns&, const StudyArgs&)>;

// A study whose output is one array under the key of the meta's first plot.
class LineStudy final : public Study {
  public:
    LineStudy(StudyMeta meta, LineFunction line);
    const StudyMeta& meta() const override { return meta_; }
    using Study::compute;
    StudyOutput compute(const BarColumns& bars, const StudyArgs& args) const override;

  private:
    StudyMeta meta_;
    LineFunction line_;
};

// A study whose function returns the whole output.
class FnStudy final : public Study {
  public:
    FnStudy(StudyMeta meta, OutputFunction compute);
    const StudyMeta& meta() const override { return meta_; }
    using Study::compute;
    StudyOutput compute(const BarColumns& bars, const StudyArgs& args) const override;

  private:
    StudyMeta meta_;
    OutputFunction compute_;
};

StudyPtr lineStudy(StudyMeta meta, LineFunction line);
StudyPtr fnStudy(StudyMeta meta, OutputFunction compute);

}  // namespace pm::market
