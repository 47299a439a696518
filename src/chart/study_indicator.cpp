/*
 * Wraps a study of the study library as a chart indicator: it restores one from stored params and
 * writes them back, lays the user's overrides over the study's own styles, and turns the study's
 * output into the frame that is drawn. Inputs are kept as given and resolved through
 * market::StudyArgs whenever they are computed, stored or shown. Overrides are optional field by
 * field, and an unset field falls back to the study's definition at the time a frame is built.
 * Inputs and both override maps sit behind shared pointers to const, so copies made by copyWith
 * share whatever did not change.
 */
#include "chart/study_indicator.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

#include "chart/chart_format.h"
#include "chart/chart_strings.h"
#include "chart/style_json.h"
#include "core/number_text.h"
#include "market/bar_series.h"
#include "market/studies/column_pool.h"
#include "market/studies/study_registry.h"

namespace pm::chart {

// Gives all type errors in the params one wording, for example: indicator params: "width" must be
// a number. It never returns, so the readers below go straight on to use the value after their
// check.
[[noreturn]] void throwWrongParamType(std::string_view key, const char* expected) {
    throw core::JsonFormatError("indicator params: \"" + std::string(key) + "\" must be " +
                                expected);
}

namespace {

using core::Json;
using style_json::member;

// The styles that can be read back by name. One missing here would still be written by toJson but
// come back unset.
constexpr std::array<market::PlotStyle, 7> kPlotStyles{
    market::PlotStyle::line,    market::PlotStyle::stepLine, market::PlotStyle::histogram,
    market::PlotStyle::columns, market::PlotStyle::circles,  market::PlotStyle::cross,
    market::PlotStyle::area};

// The enum's number indexes the table, so the names must stand in the order of PlotStyle's
// enumerators, and a new style needs its entry here. The names are also the stored form, so
// changing one makes params already saved lose that style.
std::string_view plotStyleName(market::PlotStyle style) {
    constexpr std::array<std::string_view, 7> names{"line",    "stepLine", "histogram", "columns",
                                                    "circles", "cross",    "area"};
    return names[static_cast<std::size_t>(style)];
}

// An absent key leaves the colour unset, which is different from a colour of 0. A number is passed
// through saturate with the bounds 0 and kColorMax before it is narrowed to Argb.
std::optional<Argb> readColor(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throwWrongParamType(key, "a number");
    }
    return static_cast<Argb>(style_json::saturate(*value, 0, style_json::kColorMax));
}

// Integers are accepted as well as fractions, since is_number covers both. No range is applied
// here.
std::optional<double> readNumber(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throwWrongParamType(key, "a number");
    }
    return value->get<double>();
}

std::optional<bool> readFlag(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throwWrongParamType(key, "a boolean");
    }
    return value->get<bool>();
}

std::optional<std::string> readText(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throwWrongParamType(key, "a string");
    }
    return value->get<std::string>();
}

// Lenient about the map but strict about its fields: "plots": 5 gives an empty map, while a width
// of "2" inside an entry throws from Override::fromJson and fails the whole read.
template <typename Override>
core::InsertionOrderedMap<std::string, Override> readOverrides(const Json& params,
                                                               std::string_view key) {
    core::InsertionOrderedMap<std::string, Override> map;
    const Json* raw = member(params, key);
    if (raw == nullptr || !raw->is_object()) {
        return map;
    }
    for (const auto& [name, value] : raw->items()) {
        map.insertOrAssign(name, Override::fromJson(style_json::objectOr(&value)));
    }
    return map;
}

template <typename Map>
Json overridesJson(const Map& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) {
        out[key] = value.toJson();
    }
    return out;
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A decimal input as the legend shows it: whole values without decimals, others in the
// shortest form that reads back the same.
std::string decimalText(double value) {
    // Infinity equals its own trunc, so the finite test is what keeps it from the fixed form. 14.0
    // gives "14" and 0.5 gives "0.5".
    if (std::isfinite(value) && value == std::trunc(value)) {
        return core::doubleToFixedString(value, 0);
    }
    return core::doubleToShortestString(value);
}

// A fraction stored for an integer input is shown as it is, not rounded: 2.5 reads "2.5".
std::string integerText(const Json& value) {
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number()) {
        return core::doubleToShortestString(value.get<double>());
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// dump() would put JSON quotes round a string, so a string is taken out raw; other values appear
// as their JSON text.
std::string valueText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

// --- Overrides ---

PlotStyleOverride PlotStyleOverride::fromJson(const Json& json) {
    PlotStyleOverride o;
    o.color = readColor(json, "color");
    o.color2 = readColor(json, "color2");
    o.width = readNumber(json, "width");
    o.visible = readFlag(json, "visible");
    const Json* style = member(json, "style");
    // Unlike the fields above, a style of the wrong type or with an unknown name does not throw;
    // it leaves the style unset, so the study's own style is used.
    if (style != nullptr && style->is_string()) {
        const auto& name = style->get_ref<const std::string&>();
        for (const market::PlotStyle candidate : kPlotStyles) {
            if (plotStyleName(candidate) == name) {
                o.style = candidate;
            }
        }
    }
    return o;
}

// Writes only the fields that are set, so that an unset one reads back as unset and goes on
// following the study's definition. With nothing set the result is an empty object, not null.
Json PlotStyleOverride::toJson() const {
    Json out = Json::object();
    if (color) {
        out["color"] = style_json::colorJson(*color);
    }
    if (color2) {
        out["color2"] = style_json::colorJson(*color2);
    }
    if (width) {
        out["width"] = *width;
    }
    if (visible) {
        out["visible"] = *visible;
    }
    if (style) {
        out["style"] = std::string(plotStyleName(*style));
    }
    return out;
}

BandStyleOverride BandStyleOverride::fromJson(const Json& json) {
    return {.value = readNumber(json, "value"),
            .color = readColor(json, "color"),
            .visible = readFlag(json, "visible")};
}

// A visible of false is written too: the test asks whether the flag is set, not what it holds.
Json BandStyleOverride::toJson() const {
    Json out = Json::object();
    if (value) {
        out["value"] = *value;
    }
    if (color) {
        out["color"] = style_json::colorJson(*color);
    }
    if (visible) {
        out["visible"] = *visible;
    }
    return out;
}

// --- StudyIndicator ---

StudyIndicator::StudyIndicator(market::StudyPtr study, bool strip, QString uid, Options options)
    : StudyIndicator(std::move(study), strip, std::move(uid), options.hidden,
                     std::make_shared<const Json>(options.inputs.is_object() ? options.inputs
                                                                             : Json::object()),
                     std::make_shared<const PlotStyles>(std::move(options.plotStyles)),
                     std::make_shared<const BandStyles>(std::move(options.bandStyles)),
                     options.stripFraction) {}

StudyIndicator::StudyIndicator(market::StudyPtr study, bool strip, QString uid)
    : StudyIndicator(std::move(study), strip, std::move(uid), Options{}) {}

// The constructors above end here, and copyWith calls it directly to share the maps. A strip asked
// for on a study that cannot be one is dropped without an error. The initialiser of strip_ reads
// the member study_, because the parameter has been moved from by then, so study_ must stay
// declared before strip_. A null study is refused only in the body, which is why that initialiser
// tests study_ before using it.
StudyIndicator::StudyIndicator(market::StudyPtr study, bool strip, QString uid, bool hidden,
                               std::shared_ptr<const Json> inputs,
                               std::shared_ptr<const PlotStyles> plotStyles,
                               std::shared_ptr<const BandStyles> bandStyles, double stripFraction)
    : study_(std::move(study)),
      strip_(strip && study_ && canStrip(*study_)),
      stripFraction_(stripFraction),
      uid_(std::move(uid)),
      inputs_(std::move(inputs)),
      plotStyles_(std::move(plotStyles)),
      bandStyles_(std::move(bandStyles)) {
    if (!study_) {
        throw core::ArgumentError("a study indicator needs a study");
    }
    setHidden(hidden);
}

// The uid is fixed, so two indicators made here have the same one. A registry without the study is
// an error here, whereas fromParams returns null for an unknown id.
StudyIndicatorPtr StudyIndicator::volume() {
    auto study = market::studyById("vol");
    if (!study) {
        throw core::StateError("the study registry has no volume study");
    }
    return std::make_shared<StudyIndicator>(std::move(study), false, QStringLiteral("vol#1"));
}

bool StudyIndicator::canStrip(const market::Study& study) {
    return study.meta().id == "vol";
}

// Null entries and indicators of other classes come out of the cast as null and are passed over.
// Hidden volume counts too.
bool StudyIndicator::hasVolume(const std::vector<IndicatorPtr>& indicators) {
    return std::any_of(indicators.begin(), indicators.end(), [](const IndicatorPtr& indicator) {
        const auto* study = dynamic_cast<const StudyIndicator*>(indicator.get());
        return study != nullptr && study->meta().id == "vol";
    });
}

// Has three outcomes: an indicator, null when the registry does not know the study, or a
// JsonFormatError for params of the wrong type. Callers have to handle null apart from the
// exception.
StudyIndicatorPtr StudyIndicator::fromParams(const Json& params,
                                             const IndicatorBuildOptions& options) {
    if (!params.is_object()) {
        throw core::JsonFormatError("indicator params must be an object");
    }
    // Every key is read before anything is built, so a wrong type anywhere fails the entry.
    const std::string studyId = readText(params, "study").value_or(std::string());
    const std::optional<std::string> storedUid = readText(params, "uid");
    // Points into params and is copied only when the options are filled below. Inputs that are not
    // an object count as empty instead of failing the entry.
    const Json* inputs = member(params, "inputs");
    auto plotStyles = readOverrides<PlotStyleOverride>(params, "plots");
    auto bandStyles = readOverrides<BandStyleOverride>(params, "bands");
    const bool hidden = readFlag(params, "hidden").value_or(false);
    const bool strip = readFlag(params, "strip").value_or(false);
    const double stripFraction = readNumber(params, "stripPct").value_or(kDefaultStripFraction);

    auto study = market::studyById(studyId);
    if (!study) {
        return nullptr;
    }
    QString uid = storedUid ? q(*storedUid) : QString();
    const auto& used = options.idsInUse;
    // A stored uid is kept so that the indicator stays the same one across a save, but only while
    // it is free. If "vol#1" is stored and already in idsInUse, the entry gets a new uid from
    // nextStudyUid.
    if (!storedUid || std::find(used.begin(), used.end(), uid) != used.end()) {
        uid = nextStudyUid(*study, used);
    }
    return std::make_shared<StudyIndicator>(
        std::move(study), strip, std::move(uid),
        Options{.bandStyles = std::move(bandStyles),
                .hidden = hidden,
                .inputs = inputs != nullptr && inputs->is_object() ? *inputs : Json::object(),
                .plotStyles = std::move(plotStyles),
                .stripFraction = stripFraction});
}

QString StudyIndicator::title(const ChartStrings& strings) const {
    return strings.studyName(meta());
}

QString StudyIndicator::label() const {
    return q(meta().shortName);
}

// Overlay is decided first, so the strip flag matters only for a study that is not drawn over the
// main pane.
IndicatorPlacement StudyIndicator::placement() const {
    if (meta().overlay) {
        return IndicatorPlacement::overlay;
    }
    return strip_ ? IndicatorPlacement::strip : IndicatorPlacement::subpane;
}

// Writes the keys fromParams reads. Defaults are mostly left out: empty override maps, a hidden of
// false, and a strip fraction equal to the default. The inputs are written as StudyArgs resolves
// them, not as they were given.
Json StudyIndicator::params() const {
    Json out = {{"type", "study"}, {"study", meta().id}, {"uid", uid_.toStdString()}};
    out["inputs"] = market::StudyArgs(meta(), *inputs_).toJson();
    if (!plotStyles_->empty()) {
        out["plots"] = overridesJson(*plotStyles_);
    }
    if (!bandStyles_->empty()) {
        out["bands"] = overridesJson(*bandStyles_);
    }
    if (hidden()) {
        out["hidden"] = true;
    }
    // Written even when false, for a study whose pane can change.
    if (canChangePane()) {
        out["strip"] = strip_;
    }
    if (strip_ && stripFraction_ != kDefaultStripFraction) {
        out["stripPct"] = stripFraction_;
    }
    return out;
}

// True as long as the user has set neither colour of the volume plot. An override of the width
// alone keeps it true, while setting just color2 ends it.
bool StudyIndicator::themedVolume() const {
    if (meta().id != "vol") {
        return false;
    }
    const PlotStyleOverride* o = plotStyles_->find("vol");
    return o == nullptr || (!o->color && !o->color2);
}

StudyIndicatorPtr StudyIndicator::copyWith(bool strip) const {
    return copyWith(strip, Changes{});
}

// The copy keeps the study, the uid and the hidden flag, so it stands for the same indicator with
// other settings. This object is left unchanged. An unset change means keep; an override map that
// is set but empty clears the overrides.
StudyIndicatorPtr StudyIndicator::copyWith(bool strip, Changes changes) const {
    auto share = [](auto& given, const auto& current) {
        using Value = std::decay_t<decltype(*current)>;
        // A given value is moved into a new allocation; otherwise only the pointer is copied, so
        // both indicators hold the same constant object.
        return given ? std::make_shared<const Value>(std::move(*given)) : current;
    };
    // Keeps inputs_ an object, as the constructor taking Options does, since both compute and
    // params hand it to StudyArgs.
    auto inputs = changes.inputs && !changes.inputs->is_object()
                      ? std::make_shared<const Json>(Json::object())
                      : share(changes.inputs, inputs_);
    return StudyIndicatorPtr(new StudyIndicator(
        study_, strip, uid_, hidden(), std::move(inputs), share(changes.plotStyles, plotStyles_),
        share(changes.bandStyles, bandStyles_), changes.stripFraction.value_or(stripFraction_)));
}

// Covers the studies that need breadth or a second symbol, for which computeFrame returns a frame
// without plots. The note tells the user why nothing is drawn.
std::optional<IndicatorNote> StudyIndicator::legendNote() const {
    if (meta().needs == market::StudyNeeds::breadth) {
        return IndicatorNote{.kind = IndicatorNoteKind::needsBreadth};
    }
    if (meta().needs != market::StudyNeeds::secondSymbol) {
        return std::nullopt;
    }
    const auto& inputs = meta().inputs;
    const auto it = std::find_if(inputs.begin(), inputs.end(), [](const market::StudyInput& i) {
        return i.kind == market::StudyInputKind::symbol;
    });
    if (it == inputs.end()) {
        return IndicatorNote{.kind = IndicatorNoteKind::chooseSymbol};
    }
    // Read through StudyArgs and not from inputs_ directly, so the symbol is the resolved one.
    // Only the study's first symbol input is looked at.
    const market::StudyArgs args(meta(), *inputs_);
    const Json& value = args.values()[it->key];
    const std::string symbol = value.is_string() ? value.get<std::string>() : std::string();
    if (symbol.empty()) {
        return IndicatorNote{.kind = IndicatorNoteKind::chooseSymbol};
    }
    return IndicatorNote{.kind = IndicatorNoteKind::loadingSymbol, .symbol = q(symbol)};
}

// Joins the inputs with spaces in the order the study declares them. Booleans and empty symbols
// add no text and no extra space: 14, true and 2.0 read "14 2" before localizing.
QString StudyIndicator::legendInputs(const ChartFormat& format, const ChartStrings& strings) const {
    const Json resolved = market::StudyArgs(meta(), *inputs_).toJson();
    QStringList texts;
    for (const market::StudyInput& input : meta().inputs) {
        const Json& v = resolved[input.key];
        switch (input.kind) {
            case market::StudyInputKind::integer:
                texts.append(format.localize(q(integerText(v))));
                break;
            case market::StudyInputKind::decimal:
                texts.append(format.localize(
                    q(v.is_number() ? decimalText(v.get<double>()) : valueText(v))));
                break;
            case market::StudyInputKind::boolean:
                break;
            // A value that is not a string, or names no known source, is shown as close.
            case market::StudyInputKind::source: {
                const auto source =
                    v.is_string() ? market::sourceFromName(v.get<std::string>()) : std::nullopt;
                texts.append(q(
                    std::string(market::sourceName(source.value_or(market::StudySource::close)))));
                break;
            }
            case market::StudyInputKind::choice:
                texts.append(strings.studyChoice(meta(), input, q(valueText(v))));
                break;
            case market::StudyInputKind::symbol:
                if (v.is_string() && !v.get_ref<const std::string&>().empty()) {
                    texts.append(q(v.get<std::string>()));
                }
                break;
        }
    }
    return texts.join(QLatin1Char(' '));
}

// Needs no visible range and takes only the plots; bands, fills, segments and boxes of the frame
// are dropped.
std::vector<LinePlot> StudyIndicator::compute(const market::BarSeries& series) const {
    return computeFrame(series, 0, nullptr, std::nullopt, std::nullopt)->plots;
}

// The earlier plots are ignored and the whole series is computed again, so the cost does not
// shrink when only the last bar changed.
std::vector<LinePlot> StudyIndicator::update(const market::BarSeries& series,
                                             const std::vector<LinePlot>&, int) const {
    return compute(series);
}

// Turns one palette index per point into one colour per point. first replaces palette entry 0 and
// second entry 1; later entries cannot be overridden. With a palette of three colours and only
// first set, the indices 0, 1, 2, 9 give first, palette[1], palette[2] and 0.
std::vector<Argb> StudyIndicator::paint(const std::vector<std::uint8_t>& indices,
                                        const std::vector<Argb>& palette, std::optional<Argb> first,
                                        std::optional<Argb> second) {
    std::vector<Argb> out(indices.size(), 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::size_t k = indices[i];
        // An index beyond the palette keeps the 0 it started with, which is fully transparent. The
        // test comes before the overrides, so with a palette of one colour second is never used.
        if (k >= palette.size()) {
            continue;
        }
        if (k == 0 && first) {
            out[i] = *first;
        } else if (k == 1 && second) {
            out[i] = *second;
        } else {
            out[i] = palette[k];
        }
    }
    return out;
}

namespace {

// The plot's values, given back to the study library's pool of this thread when the last frame
// holding them goes, so that the next computation of the study fills them instead of new arrays.
std::shared_ptr<std::vector<double>> pooledValues(std::vector<double> values) {
    // The deleter runs on the thread that lets go of the last reference, which need not be the one
    // that computed the values, and the array goes to that thread's pool. The vector object itself
    // is still deleted, after its storage has been moved out.
    return {new std::vector<double>(std::move(values)), [](std::vector<double>* v) {
                market::ColumnPool::giveToLocal(std::move(*v));
                delete v;
            }};
}

// Merges one plot's definition, its override if there is one, and the study's output. The values
// come separately because the caller has already moved them out of output, of which only the
// colours and offsets are read here.
LinePlot plotOf(const market::StudyPlot& p, const PlotStyleOverride* o,
                const market::StudyOutput& output, std::vector<double> values) {
    const Argb c = o != nullptr && o->color ? *o->color : p.color;
    LinePlot plot{.values = pooledValues(std::move(values)),
                  .role = PlotColorRole::custom,
                  .color = c,
                  .width = o != nullptr && o->width ? *o->width : p.width,
                  .label = q(p.label),
                  .key = q(p.key),
                  .style = o != nullptr && o->style ? *o->style : p.style};
    // Colours per point exist only if the study gave indices and the plot has a palette. The
    // user's color then also takes the place of palette entry 0, and color2 that of entry 1.
    const auto indices = output.colors.find(p.key);
    if (indices != output.colors.end() && !p.palette.empty()) {
        plot.colors = std::make_shared<const std::vector<Argb>>(StudyIndicator::paint(
            indices->second, p.palette, o != nullptr && o->color ? o->color : std::nullopt,
            o != nullptr ? o->color2 : std::nullopt));
    }
    const auto offset = output.offsets.find(p.key);
    plot.offset = offset != output.offsets.end() ? offset->second : 0;
    // Any colour above 0x00FFFFFF has a non-zero alpha: 0x01000000 passes, 0x00FF0000 does not. A
    // base colour with zero alpha therefore hides the plot even if the user switched it on.
    if (o != nullptr && o->visible) {
        plot.visible = *o->visible && c > 0x00FFFFFFu;
    } else {
        plot.visible = p.visible && c > 0x00FFFFFFu;
    }
    return plot;
}

}  // namespace

// The unnamed parameters, a number and a frame, are ignored: each call runs the study over the
// series anew. The visible range goes to StudyArgs, so the result may depend on it, and a frame
// made for one range should not be taken for another.
IndicatorFramePtr StudyIndicator::computeFrame(const market::BarSeries& series, int,
                                               const IndicatorFramePtr&,
                                               std::optional<int> visibleFrom,
                                               std::optional<int> visibleTo) const {
    auto frame = std::make_shared<IndicatorFrame>();
    frame->range = meta().range;
    // The range is set before this return, so even an empty frame carries the study's value range.
    if (meta().needs != market::StudyNeeds::bars) {
        return frame;  // cannot draw here; the legend shows a note
    }
    // Not const, because the values, segments and boxes are moved out of it below instead of being
    // copied.
    market::StudyOutput output =
        study_->compute(series, market::StudyArgs(meta(), *inputs_, visibleFrom, visibleTo));
    for (const market::StudyPlot& p : meta().plots) {
        auto values = output.values.find(p.key);
        // A declared plot without values in the output is left out of the frame, so frame->plots
        // can be shorter than meta().plots and must be matched by key, not by position.
        if (values == output.values.end()) {
            continue;
        }
        frame->plots.push_back(
            plotOf(p, plotStyles_->find(p.key), output, std::move(values->second)));
    }
    for (const market::StudyBand& b : meta().bands) {
        // Each field falls back on its own: an override with only a value of 80 moves a level from
        // 70 to 80 and keeps the study's colour.
        const BandStyleOverride* o = bandStyles_->find(b.key);
        frame->bands.push_back({.key = q(b.key),
                                .value = o != nullptr && o->value ? *o->value : b.value,
                                .color = o != nullptr && o->color ? *o->color : b.color,
                                // The study library has no solid levels: every band is dashed.
                                .dashed = true,
                                .visible = o != nullptr && o->visible ? *o->visible : true});
    }
    for (const market::StudyFill& f : meta().fills) {
        PlotFill fill{.from = q(f.from), .to = q(f.to), .color = f.color};
        // Fill colours are looked up under the fill's own key. Fills have no user overrides, so
        // their palette is used unchanged.
        const auto indices = output.fillColors.find(f.key());
        if (indices != output.fillColors.end() && !f.palette.empty()) {
            fill.colors = std::make_shared<const std::vector<Argb>>(
                paint(indices->second, f.palette, std::nullopt, std::nullopt));
        }
        frame->fills.push_back(std::move(fill));
    }
    // These are taken as the study made them, without any override, and output is not read after
    // this.
    frame->segments = std::move(output.segments);
    frame->boxes = std::move(output.boxes);
    return frame;
}

}  // namespace pm::chart
