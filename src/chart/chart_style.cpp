#include "chart/chart_style.h"

#include <algorithm>
#include <functional>

#include "chart/style_json.h"

namespace pm::chart {

using core::Json;
using namespace style_json;

namespace {

constexpr std::array kRowsLayouts{ProfileRowsLayout::numberOfRows, ProfileRowsLayout::ticksPerRow};
constexpr std::array kVolumes{ProfileVolume::upDown, ProfileVolume::total, ProfileVolume::delta};
constexpr std::array kPlacements{ProfilePlacement::left, ProfilePlacement::right};
constexpr std::array kSizings{market::BoxSizing::atr, market::BoxSizing::traditional,
                              market::BoxSizing::percentage};
constexpr std::array kBoxSources{market::BoxSource::close, market::BoxSource::highLow};

std::string_view sizingName(market::BoxSizing sizing) {
    constexpr std::array<std::string_view, 3> names{"atr", "traditional", "percentage"};
    return names[static_cast<std::size_t>(sizing)];
}

std::string_view boxSourceName(market::BoxSource source) {
    return source == market::BoxSource::close ? "close" : "highLow";
}

const auto kNameOf = [](auto value) { return nameOf(value); };

Json tpoJson(const VolumeAtPriceStyle& s) {
    Json gradient = Json::array();
    for (const auto color : s.gradient) {
        gradient.push_back(colorJson(color));
    }
    Json tpo = Json::object();
    tpo["blockMinutes"] = s.blockMinutes;
    tpo["rowTicks"] = s.rowTicks;
    tpo["valueArea"] = doubleJson(s.tpoValueArea);
    tpo["showBlocks"] = s.showBlocks;
    tpo["showLetters"] = s.showLetters;
    tpo["split"] = s.split;
    tpo["gradient"] = gradient;
    tpo["outsideVaOpacity"] = doubleJson(s.outsideVaOpacity);
    tpo["showPoc"] = s.tpoShowPoc;
    tpo["pocColor"] = colorJson(s.tpoPocColor);
    tpo["showVaLines"] = s.showVaLines;
    tpo["vaColor"] = colorJson(s.vaColor);
    tpo["showSinglePrints"] = s.showSinglePrints;
    tpo["singlePrintColor"] = colorJson(s.singlePrintColor);
    tpo["showPoorHighLow"] = s.showPoorHighLow;
    tpo["showMidpoint"] = s.showMidpoint;
    tpo["showOpenClose"] = s.showOpenClose;
    tpo["showInitialBalance"] = s.showInitialBalance;
    tpo["ibBlocks"] = s.ibBlocks;
    tpo["ibColor"] = colorJson(s.ibColor);
    tpo["showVolumeProfile"] = s.showVolumeProfile;
    tpo["volumeColor"] = colorJson(s.volumeColor);
    tpo["showPriceLine"] = s.showPriceLine;
    return tpo;
}

Json svpJson(const VolumeAtPriceStyle& s) {
    Json svp = Json::object();
    svp["rowsLayout"] = std::string(nameOf(s.rowsLayout));
    svp["rowSize"] = s.rowSize;
    svp["volume"] = std::string(nameOf(s.volume));
    svp["valueArea"] = doubleJson(s.svpValueArea);
    svp["width"] = doubleJson(s.width);
    svp["placement"] = std::string(nameOf(s.placement));
    svp["upColor"] = colorJson(s.upColor);
    svp["downColor"] = colorJson(s.downColor);
    svp["vaUpColor"] = colorJson(s.vaUpColor);
    svp["vaDownColor"] = colorJson(s.vaDownColor);
    svp["showBox"] = s.showBox;
    svp["boxColor"] = colorJson(s.boxColor);
    svp["showValues"] = s.showValues;
    svp["showPoc"] = s.svpShowPoc;
    svp["pocColor"] = colorJson(s.svpPocColor);
    svp["showVah"] = s.showVah;
    svp["showVal"] = s.showVal;
    svp["vaLineColor"] = colorJson(s.vaLineColor);
    svp["extendLines"] = s.extendLines;
    return svp;
}

VolumeAtPriceStyle::Gradient readGradient(const Json* raw) {
    if (raw == nullptr || !raw->is_array() || raw->size() != 4) {
        return VolumeAtPriceStyle::kDefaultGradient;
    }
    VolumeAtPriceStyle::Gradient gradient{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& entry = (*raw)[i];
        if (!entry.is_number()) {
            return VolumeAtPriceStyle::kDefaultGradient;
        }
        gradient[i] = static_cast<std::uint32_t>(saturate(entry, 0, kColorMax));
    }
    return gradient;
}

void readTpo(const Json& t, VolumeAtPriceStyle& s) {
    const VolumeAtPriceStyle d;
    if (const Json* raw = member(t, "blockMinutes"); raw != nullptr && raw->is_number()) {
        s.blockMinutes = static_cast<int>(saturate(*raw, 1, 1440));
    }
    s.rowTicks = lenientInt(t, "rowTicks", d.rowTicks);
    s.tpoValueArea = lenientDouble(t, "valueArea", d.tpoValueArea);
    s.showBlocks = lenientBool(t, "showBlocks", d.showBlocks);
    s.showLetters = lenientBool(t, "showLetters", d.showLetters);
    s.split = lenientBool(t, "split", d.split);
    s.gradient = readGradient(member(t, "gradient"));
    s.outsideVaOpacity = lenientDouble(t, "outsideVaOpacity", d.outsideVaOpacity);
    s.tpoShowPoc = lenientBool(t, "showPoc", d.tpoShowPoc);
    s.tpoPocColor = lenientColor(t, "pocColor", d.tpoPocColor);
    s.showVaLines = lenientBool(t, "showVaLines", d.showVaLines);
    s.vaColor = lenientColor(t, "vaColor", d.vaColor);
    s.showSinglePrints = lenientBool(t, "showSinglePrints", d.showSinglePrints);
    s.singlePrintColor = lenientColor(t, "singlePrintColor", d.singlePrintColor);
    s.showPoorHighLow = lenientBool(t, "showPoorHighLow", d.showPoorHighLow);
    s.showMidpoint = lenientBool(t, "showMidpoint", d.showMidpoint);
    s.showOpenClose = lenientBool(t, "showOpenClose", d.showOpenClose);
    s.showInitialBalance = lenientBool(t, "showInitialBalance", d.showInitialBalance);
    s.ibBlocks = lenientInt(t, "ibBlocks", d.ibBlocks);
    s.ibColor = lenientColor(t, "ibColor", d.ibColor);
    s.showVolumeProfile = lenientBool(t, "showVolumeProfile", d.showVolumeProfile);
    s.volumeColor = lenientColor(t, "volumeColor", d.volumeColor);
    s.showPriceLine = lenientBool(t, "showPriceLine", d.showPriceLine);
}

void readSvp(const Json& v, VolumeAtPriceStyle& s) {
    const VolumeAtPriceStyle d;
    s.rowsLayout = pick(kRowsLayouts, kNameOf, member(v, "rowsLayout"), d.rowsLayout);
    if (const Json* raw = member(v, "rowSize"); raw != nullptr && raw->is_number()) {
        s.rowSize = static_cast<int>(saturate(*raw, 1, 5000));
    }
    s.volume = pick(kVolumes, kNameOf, member(v, "volume"), d.volume);
    s.svpValueArea = lenientDouble(v, "valueArea", d.svpValueArea);
    s.width = lenientDouble(v, "width", d.width);
    s.placement = pick(kPlacements, kNameOf, member(v, "placement"), d.placement);
    s.upColor = lenientColor(v, "upColor", d.upColor);
    s.downColor = lenientColor(v, "downColor", d.downColor);
    s.vaUpColor = lenientColor(v, "vaUpColor", d.vaUpColor);
    s.vaDownColor = lenientColor(v, "vaDownColor", d.vaDownColor);
    s.showBox = lenientBool(v, "showBox", d.showBox);
    s.boxColor = lenientColor(v, "boxColor", d.boxColor);
    s.showValues = lenientBool(v, "showValues", d.showValues);
    s.svpShowPoc = lenientBool(v, "showPoc", d.svpShowPoc);
    s.svpPocColor = lenientColor(v, "pocColor", d.svpPocColor);
    s.showVah = lenientBool(v, "showVah", d.showVah);
    s.showVal = lenientBool(v, "showVal", d.showVal);
    s.vaLineColor = lenientColor(v, "vaLineColor", d.vaLineColor);
    s.extendLines = lenientBool(v, "extendLines", d.extendLines);
}

std::shared_ptr<const market::RenkoTransform> readRenko(const Json& r) {
    const market::RenkoParams d;
    return std::make_shared<const market::RenkoTransform>(market::RenkoParams{
        .sizing = pick(kSizings, sizingName, member(r, "sizing"), d.sizing),
        .boxSize = strictDouble(r, "boxSize", d.boxSize),
        .atrLength = strictInt(r, "atrLength", d.atrLength),
        .source = pick(kBoxSources, boxSourceName, member(r, "source"), d.source),
        .wicks = strictBool(r, "wicks", d.wicks),
    });
}

std::shared_ptr<const market::KagiTransform> readKagi(const Json& k) {
    const market::KagiParams d;
    return std::make_shared<const market::KagiTransform>(market::KagiParams{
        .sizing = pick(kSizings, sizingName, member(k, "sizing"), d.sizing),
        .reversal = strictDouble(k, "reversal", d.reversal),
        .atrLength = strictInt(k, "atrLength", d.atrLength),
    });
}

std::shared_ptr<const market::PointFigureTransform> readPointFigure(const Json& p) {
    const market::PointFigureParams d;
    return std::make_shared<const market::PointFigureTransform>(market::PointFigureParams{
        .sizing = pick(kSizings, sizingName, member(p, "sizing"), d.sizing),
        .boxSize = strictDouble(p, "boxSize", d.boxSize),
        .atrLength = strictInt(p, "atrLength", d.atrLength),
        .reversal = strictInt(p, "reversal", d.reversal),
        .source = pick(kBoxSources, boxSourceName, member(p, "source"), d.source),
    });
}

template <typename Value>
void putOptional(Json& json, const char* key, const std::optional<Value>& color) {
    if (color.has_value()) {
        json[key] = colorJson(*color);
    }
}

}  // namespace

std::string_view nameOf(ProfileRowsLayout layout) {
    return layout == ProfileRowsLayout::numberOfRows ? "numberOfRows" : "ticksPerRow";
}

std::string_view nameOf(ProfileVolume volume) {
    constexpr std::array<std::string_view, 3> names{"upDown", "total", "delta"};
    return names[static_cast<std::size_t>(volume)];
}

std::string_view nameOf(ProfilePlacement placement) {
    return placement == ProfilePlacement::left ? "left" : "right";
}

// --- VolumeAtPriceStyle ---

const std::shared_ptr<const VolumeAtPriceStyle>& VolumeAtPriceStyle::defaults() {
    static const auto style = std::make_shared<const VolumeAtPriceStyle>();
    return style;
}

Json VolumeAtPriceStyle::toJson() const {
    Json json = Json::object();
    json["tpo"] = tpoJson(*this);
    json["svp"] = svpJson(*this);
    json["footprint"] = footprint.is_object() ? footprint : Json::object();
    return json;
}

std::shared_ptr<const VolumeAtPriceStyle> VolumeAtPriceStyle::fromJson(const Json& json) {
    auto style = std::make_shared<VolumeAtPriceStyle>();
    readTpo(objectOr(member(json, "tpo")), *style);
    readSvp(objectOr(member(json, "svp")), *style);
    style->footprint = objectOr(member(json, "footprint"));
    return style;
}

namespace {

// Objects compare as maps (key order does not matter), arrays element by element, numbers
// numerically.
bool deepEqual(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !deepEqual(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const Json& x, const Json& y) { return deepEqual(x, y); });
    }
    return a == b;
}

}  // namespace

bool operator==(const VolumeAtPriceStyle& a, const VolumeAtPriceStyle& b) {
    return deepEqual(a.toJson(), b.toJson());
}

std::size_t VolumeAtPriceStyle::hash() const {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<int>{}(blockMinutes));
    mix(std::hash<int>{}(rowTicks));
    mix(std::hash<double>{}(tpoValueArea));
    mix(std::hash<bool>{}(split));
    mix(static_cast<std::size_t>(rowsLayout));
    mix(std::hash<int>{}(rowSize));
    mix(static_cast<std::size_t>(volume));
    mix(std::hash<double>{}(width));
    mix(static_cast<std::size_t>(placement));
    return seed;
}

// --- ChartStyle ---

const ChartStylePtr& ChartStyle::defaults() {
    static const ChartStylePtr style = std::make_shared<const ChartStyle>();
    return style;
}

const std::shared_ptr<const market::HeikinAshiTransform>& ChartStyle::heikinAshi() {
    static const auto transform = std::make_shared<const market::HeikinAshiTransform>();
    return transform;
}

const std::shared_ptr<const market::RenkoTransform>& ChartStyle::defaultRenko() {
    static const auto transform = std::make_shared<const market::RenkoTransform>();
    return transform;
}

const std::shared_ptr<const market::LineBreakTransform>& ChartStyle::defaultLineBreak() {
    static const auto transform = std::make_shared<const market::LineBreakTransform>();
    return transform;
}

const std::shared_ptr<const market::KagiTransform>& ChartStyle::defaultKagi() {
    static const auto transform = std::make_shared<const market::KagiTransform>();
    return transform;
}

const std::shared_ptr<const market::PointFigureTransform>& ChartStyle::defaultPointFigure() {
    static const auto transform = std::make_shared<const market::PointFigureTransform>();
    return transform;
}

std::shared_ptr<const market::BarTransform> ChartStyle::transform() const {
    switch (type) {
        case ChartType::heikinAshi:
            return heikinAshi();
        case ChartType::renko:
            return renko;
        case ChartType::lineBreak:
            return lineBreak;
        case ChartType::kagi:
            return kagi;
        case ChartType::pointAndFigure:
            return pointFigure;
        default:
            return nullptr;
    }
}

ChartStylePtr ChartStyle::copyWith(ChartType newType) const {
    auto copy = std::make_shared<ChartStyle>(*this);
    copy->type = newType;
    return copy;
}

Json ChartStyle::toJson() const {
    Json json = Json::object();
    json["type"] = std::string(nameOf(type));
    putOptional(json, "upColor", upColor);
    putOptional(json, "downColor", downColor);
    putOptional(json, "borderUp", borderUp);
    putOptional(json, "borderDown", borderDown);
    putOptional(json, "wickUp", wickUp);
    putOptional(json, "wickDown", wickDown);
    json["showBody"] = showBody;
    json["showBorders"] = showBorders;
    json["showWicks"] = showWicks;
    json["colorByPreviousClose"] = colorByPreviousClose;
    json["thinBars"] = thinBars;
    json["lineSource"] = std::string(nameOf(lineSource));
    putOptional(json, "lineColor", lineColor);
    json["lineWidth"] = doubleJson(lineWidth);
    putOptional(json, "areaTopColor", areaTopColor);
    putOptional(json, "areaBottomColor", areaBottomColor);
    json["baselineLevel"] = doubleJson(baselineLevel);
    json["highLowLabels"] = highLowLabels;
    json["realPricesOnScale"] = realPricesOnScale;

    const auto& r = renko->params();
    Json renkoJson = Json::object();
    renkoJson["sizing"] = std::string(sizingName(r.sizing));
    renkoJson["boxSize"] = doubleJson(r.boxSize);
    renkoJson["atrLength"] = r.atrLength;
    renkoJson["source"] = std::string(boxSourceName(r.source));
    renkoJson["wicks"] = r.wicks;
    json["renko"] = renkoJson;

    json["lineBreak"] = Json{{"lines", lineBreak->params().lines}};

    const auto& k = kagi->params();
    Json kagiJson = Json::object();
    kagiJson["sizing"] = std::string(sizingName(k.sizing));
    kagiJson["reversal"] = doubleJson(k.reversal);
    kagiJson["atrLength"] = k.atrLength;
    json["kagi"] = kagiJson;

    const auto& p = pointFigure->params();
    Json pfJson = Json::object();
    pfJson["sizing"] = std::string(sizingName(p.sizing));
    pfJson["boxSize"] = doubleJson(p.boxSize);
    pfJson["atrLength"] = p.atrLength;
    pfJson["reversal"] = p.reversal;
    pfJson["source"] = std::string(boxSourceName(p.source));
    json["pointFigure"] = pfJson;

    json["profile"] = profile->toJson();
    return json;
}

ChartStylePtr ChartStyle::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw core::JsonFormatError("chart style: the document must be an object");
    }
    const ChartStyle d;
    auto style = std::make_shared<ChartStyle>();
    style->type = pick(allChartTypes(), kNameOf, member(json, "type"), d.type);
    style->upColor = strictColor(json, "upColor");
    style->downColor = strictColor(json, "downColor");
    style->borderUp = strictColor(json, "borderUp");
    style->borderDown = strictColor(json, "borderDown");
    style->wickUp = strictColor(json, "wickUp");
    style->wickDown = strictColor(json, "wickDown");
    style->showBody = strictBool(json, "showBody", d.showBody);
    style->showBorders = strictBool(json, "showBorders", d.showBorders);
    style->showWicks = strictBool(json, "showWicks", d.showWicks);
    style->colorByPreviousClose = strictBool(json, "colorByPreviousClose", d.colorByPreviousClose);
    style->thinBars = strictBool(json, "thinBars", d.thinBars);
    style->lineSource = pick(allPriceSources(), kNameOf, member(json, "lineSource"), d.lineSource);
    style->lineColor = strictColor(json, "lineColor");
    style->lineWidth = strictDouble(json, "lineWidth", d.lineWidth);
    style->areaTopColor = strictColor(json, "areaTopColor");
    style->areaBottomColor = strictColor(json, "areaBottomColor");
    style->baselineLevel = strictDouble(json, "baselineLevel", d.baselineLevel);
    style->highLowLabels = strictBool(json, "highLowLabels", d.highLowLabels);
    style->realPricesOnScale = strictBool(json, "realPricesOnScale", d.realPricesOnScale);
    style->renko = readRenko(objectOr(member(json, "renko")));
    style->lineBreak = std::make_shared<const market::LineBreakTransform>(market::LineBreakParams{
        .lines = strictInt(objectOr(member(json, "lineBreak")), "lines", 3)});
    style->kagi = readKagi(objectOr(member(json, "kagi")));
    style->pointFigure = readPointFigure(objectOr(member(json, "pointFigure")));
    style->profile = VolumeAtPriceStyle::fromJson(objectOr(member(json, "profile")));
    return style;
}

}  // namespace pm::chart
